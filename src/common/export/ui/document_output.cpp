#include "common/export/ui/document_output.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"
#include "utils/atomic_file.h"
#include "utils/log.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Waits for a future for at most `timeoutMs`; exactly one of the two callbacks runs.
template <class T>
void awaitWithTimeout(QObject* context, QFuture<T> future, int timeoutMs, std::function<void(T)> onValue,
                      std::function<void()> onTimeout) {
  auto* watcher = new QFutureWatcher<T>(context);
  auto* timer = new QTimer(watcher);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, watcher, [watcher, onTimeout] {
    watcher->disconnect();
    watcher->deleteLater();
    onTimeout();
  });
  QObject::connect(watcher, &QFutureWatcher<T>::finished, watcher, [watcher, timer, onValue] {
    timer->stop();
    watcher->deleteLater();
    onValue(watcher->result());
  });
  watcher->setFuture(future);
  timer->start(timeoutMs);
}

// A printer with a slash through it, drawn so no icon file is needed.
QPixmap noPrinterIcon(const QColor& color) {
  QPixmap pixmap(96, 96);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.drawRect(QRectF(14, 6, 20, 10));         // paper in
  p.drawRoundedRect(QRectF(6, 16, 36, 18), 4, 4);  // body
  p.drawRect(QRectF(14, 28, 20, 14));        // paper out
  p.drawLine(QPointF(6, 6), QPointF(42, 42));
  return pixmap;
}

}  // namespace

QString SystemExportDocumentSaver::pathWithExtension(const QString& chosen, const QString& extension, bool anyCase) {
  const QString suffix = QLatin1Char('.') + extension;
  if (chosen.endsWith(suffix, anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive)) return chosen;
  return chosen + suffix;
}

std::optional<QString> SystemExportDocumentSaver::startFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty() || !QDir(documents).exists()) return std::nullopt;
  return documents;
}

void SystemExportDocumentSaver::save(QWidget* parent, Request request, std::function<void(const Outcome&)> done) {
  Engine* engine = OvWidget::engineOf(parent);
  if (!engine) {
    done({false, {}, QStringLiteral("无法打开保存对话框")});
    return;
  }
  FileRequest file{.kind = FileKind::document,
                   .title = request.dialogTitle,
                   .save = true,
                   .suggestedName = request.fileName,
                   .nameFilters = {QStringLiteral("%1 (*.%1)").arg(request.extension)},
                   // The dialog adds the extension to a typed name before it asks about replacing a file.
                   .defaultSuffix = request.extension};
  engine->get<FileDialogs>().choose(parent, file, [request, done](std::optional<QString> chosen) {
    if (!chosen) {
      done({});
      return;
    }
    const QString path = pathWithExtension(*chosen, request.extension, request.extensionAnyCase);
    QString error;
    if (!writeFileAtomically(path, request.bytes, &error)) {
      done({false, path, error.isEmpty() ? QStringLiteral("无法写入文件") : error});
      return;
    }
    done({true, path, {}});
  });
}

SystemDocumentPrintAdapter::SystemDocumentPrintAdapter(std::shared_ptr<PrintingService> service, int timeoutMs)
    : _service(std::move(service)), _timeoutMs(timeoutMs) {}

QString printPdfPages(QPrinter& printer, const QByteArray& pdf) {
  QTemporaryFile file;
  if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) return QStringLiteral("无法准备打印文件");
  QPdfDocument document;
  if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() < 1) {
    return QStringLiteral("PDF 文件无法读取");
  }
  QPainter painter;
  if (!painter.begin(&printer)) return QStringLiteral("无法开始打印");
  const QRectF target = printer.pageRect(QPrinter::DevicePixel);
  const double dotsPerPoint = printer.resolution() / 72.0;
  for (int page = 0; page < document.pageCount(); ++page) {
    if (page > 0) printer.newPage();
    // Each page as it is, scaled to fit the printable area and centred.
    const QSizeF points = document.pagePointSize(page);
    const double scale = std::min(target.width() / (points.width() * dotsPerPoint),
                                  target.height() / (points.height() * dotsPerPoint));
    const QSize pixels = (points * dotsPerPoint * scale).toSize();
    const QImage image = document.render(page, pixels);
    const QPointF origin((target.width() - pixels.width()) / 2, (target.height() - pixels.height()) / 2);
    painter.drawImage(origin, image);
  }
  painter.end();
  return {};
}

void SystemDocumentPrintAdapter::layoutPdf(QWidget* parent, const QByteArray& pdf, const QString& jobName,
                                           const PageFormat& format, std::function<void(const QString&)> done) const {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setDocName(jobName);
  printer->setPageSize(format.size);
  printer->setPageOrientation(format.orientation);
  printer->setPageMargins(format.marginsPoints, QPageLayout::Point);
  auto* dialog = new QPrintDialog(printer.get(), parent);
  dialog->setObjectName(QStringLiteral("printDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [printer, pdf, done](int result) {
    done(result == QDialog::Accepted ? printPdfPages(*printer, pdf) : QString());
  });
  dialog->open();
}

void SystemDocumentPrintAdapter::hasAvailablePrinter(QObject* context, std::function<void(const PrinterAnswer&)> done) const {
  const auto service = _service;
  const int timeoutMs = _timeoutMs;
  const auto timedOut = [done] { done({false, QStringLiteral("查询打印机超时")}); };
  awaitWithTimeout<PrintingService::Capabilities>(
      context, service->capabilities(), timeoutMs,
      [context, service, timeoutMs, done, timedOut](PrintingService::Capabilities caps) {
        if (!caps.canPrint) return done({false, {}});
        if (!caps.canListPrinters) return done({true, {}});
        awaitWithTimeout<QList<PrintingService::Printer>>(
            context, service->printers(), timeoutMs,
            [done](const QList<PrintingService::Printer>& printers) {
              const bool any = std::any_of(printers.begin(), printers.end(), [](const auto& p) { return p.available; });
              done({any, {}});
            },
            timedOut);
      },
      timedOut);
}

void showNoPrinterPdfDialog(QWidget* parent, std::function<void(bool)> done) {
  Engine* engine = OvWidget::engineOf(parent);
  if (!engine) {  // only a screen of the app asks; without one there is nobody to ask
    logLine(QStringLiteral("showNoPrinterPdfDialog: no screen to ask over"));
    QTimer::singleShot(0, [done] { done(false); });
    return;
  }
  const ColorScheme& s = engine->get<ThemeProvider>().scheme();
  auto* card = new OvDialogCard(*engine);
  card->setMinimumWidth(340);
  card->setMaximumWidth(400);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(24, 22, 24, 18);
  layout->setSpacing(10);
  auto* icon = new QLabel(card);
  icon->setPixmap(noPrinterIcon(s.onSurfaceVariant));
  icon->setAlignment(Qt::AlignCenter);
  auto* title = new QLabel(QStringLiteral("未检测到可用打印机"), card);
  title->setFont(engine->get<ThemeProvider>().font(17, 600));
  title->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(QStringLiteral("当前设备没有可用打印机。可以先导出 PDF，再通过系统“预览”或其他 PDF 工具打印。"), card);
  text->setFont(engine->get<ThemeProvider>().font(14));
  text->setWordWrap(true);
  for (QLabel* label : {title, text}) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, label == title ? s.onSurface : s.onSurfaceVariant);
    label->setPalette(pal);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new OvButton(*engine, OvButton::Kind::text, QStringLiteral("取消"), card);
  auto* exportPdf = new OvButton(*engine, OvButton::Kind::filled, QStringLiteral("导出 PDF"), card);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  exportPdf->setObjectName(QStringLiteral("exportPdfButton"));
  exportPdf->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(exportPdf);
  layout->addWidget(icon);
  layout->addWidget(title);
  layout->addWidget(text);
  layout->addSpacing(6);
  layout->addLayout(buttons);
  // A click outside or Escape answers false, as "取消" does.
  auto* dialog = new OvModalDialog(*engine, parent, card, [done](std::optional<QVariant> r) { done(r && r->toBool()); });
  dialog->setObjectName(QStringLiteral("noPrinterDialog"));
  QObject::connect(cancel, &QPushButton::clicked, card, [card] { OvModalDialog::of(card)->closeWith(false); });
  QObject::connect(exportPdf, &QPushButton::clicked, card, [card] { OvModalDialog::of(card)->closeWith(true); });
  dialog->open();
}

void captureDocumentCanvas(QPointer<QWidget> area, std::function<void(std::optional<QImage>)> done, double pixelRatio) {
  // A zero timer lets the pending frame be drawn first; then 40 ms more.
  QTimer::singleShot(0, [area, done, pixelRatio] {
    QTimer::singleShot(40, [area, done, pixelRatio] {
      if (!area || !area->isVisible()) return done(std::nullopt);
      QImage image((QSizeF(area->size()) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(pixelRatio);
      image.fill(Qt::transparent);
      area->render(&image, {}, {}, QWidget::DrawChildren);
      done(image);
    });
  });
}
