#include "common/export/image_pdf_encoder.h"
#include "common/export/ui/document_output.h"
#include "common/export/ui/export_choice_cards.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_ripple.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <class T>
T* waitForChild(QWidget* parent, const QString& name) {
  T* found = nullptr;
  waitUntil([&] { return (found = parent->findChild<T*>(name)) != nullptr; }, 2000);
  return found;
}

TEST(DocumentSaver, ExtensionIsAddedUnlessPresent) {
  EXPECT_EQ(SystemExportDocumentSaver::pathWithExtension(QStringLiteral("/tmp/年历"), "pdf"), QStringLiteral("/tmp/年历.pdf"));
  EXPECT_EQ(SystemExportDocumentSaver::pathWithExtension(QStringLiteral("/tmp/年历.PDF"), "pdf"), QStringLiteral("/tmp/年历.PDF"));
  EXPECT_EQ(SystemExportDocumentSaver::pathWithExtension("/tmp/a.png", "pdf"), "/tmp/a.png.pdf");
  // Where the caller takes the extension only as written.
  EXPECT_EQ(SystemExportDocumentSaver::pathWithExtension("/tmp/a.ICS", "ics", false), "/tmp/a.ICS.ics");
  EXPECT_EQ(SystemExportDocumentSaver::pathWithExtension("/tmp/a.ics", "ics", false), "/tmp/a.ics");
  EXPECT_EQ(SystemExportDocumentSaver::pathWithExtension("/tmp/a", "ics", false), "/tmp/a.ics");
}

TEST(DocumentSaver, WritesTheChosenPathOrNothing) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{});
  engine.get<FileDialogs>().usePortal(false);
  OvWidget window(engine);
  window.show();
  const struct {
    QString chosen;
    QString written;
  } cases[] = {
      {dir.filePath(QStringLiteral("年历")), dir.filePath(QStringLiteral("年历.pdf"))},
      {dir.filePath(QStringLiteral("年历2.PDF")), dir.filePath(QStringLiteral("年历2.PDF"))},
  };
  for (const auto& c : cases) {
    std::optional<SystemExportDocumentSaver::Outcome> outcome;
    SystemExportDocumentSaver::save(&window, {"%PDF-bytes", QStringLiteral("导出 PDF"), "pdf", QStringLiteral("年历.pdf")},
                                    [&](const auto& o) { outcome = o; });
    auto* dialog = waitForChild<QFileDialog>(&window, "file_dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("导出 PDF"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->selectFile(c.chosen);
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->written);
    EXPECT_EQ(outcome->path, c.written);
    EXPECT_EQ(readFile(c.written), "%PDF-bytes");
    drainEvents();
  }

  std::optional<SystemExportDocumentSaver::Outcome> cancelled;
  SystemExportDocumentSaver::save(&window, {"x", "t", "png", "a.png"}, [&](const auto& o) { cancelled = o; });
  auto* dialog = waitForChild<QFileDialog>(&window, "file_dialog");
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }));
  EXPECT_FALSE(cancelled->written);
  EXPECT_TRUE(cancelled->error.isEmpty());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // nothing more written
}

TEST(DocumentSaver, WriteFailureIsReported) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Engine engine(Engine::Options{});
  engine.get<FileDialogs>().usePortal(false);
  OvWidget window(engine);
  std::optional<SystemExportDocumentSaver::Outcome> outcome;
  SystemExportDocumentSaver::save(&window, {"x", "t", "pdf", "a.pdf"}, [&](const auto& o) { outcome = o; });
  auto* dialog = waitForChild<QFileDialog>(&window, "file_dialog");
  ASSERT_NE(dialog, nullptr);
  dialog->selectFile(dir.filePath("file/inside.pdf"));  // a file is no folder
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_FALSE(outcome->written) << outcome->path.toStdString();
  EXPECT_FALSE(outcome->error.isEmpty());
}

class FakePrinting final : public PrintingService {
 public:
  Capabilities caps;
  QList<Printer> list;
  bool answerCapabilities = true;
  bool answerPrinters = true;
  QFuture<Capabilities> capabilities() override { return answer(caps, answerCapabilities, _capsPromise); }
  QFuture<QList<Printer>> printers() override { return answer(list, answerPrinters, _listPromise); }

 private:
  template <class T>
  QFuture<T> answer(const T& value, bool now, std::shared_ptr<QPromise<T>>& keep) {
    keep = std::make_shared<QPromise<T>>();
    keep->start();
    if (now) {
      keep->addResult(value);
      keep->finish();
    }
    return keep->future();
  }
  std::shared_ptr<QPromise<Capabilities>> _capsPromise;
  std::shared_ptr<QPromise<QList<Printer>>> _listPromise;
};

TEST(PrintAdapter, PrinterAvailability) {
  const struct {
    PrintingService::Capabilities caps;
    QList<PrintingService::Printer> printers;
    bool answerCaps, answerList;
    bool available;
    bool timeout;
  } cases[] = {
      {{true, false}, {}, true, true, true, false},                           // cannot list, can print
      {{true, true}, {{"a", false}, {"b", false}}, true, true, false, false},  // only unavailable printers
      {{true, true}, {{"a", false}, {"b", true}}, true, true, true, false},
      {{true, true}, {}, true, true, false, false},
      {{false, true}, {{"a", true}}, true, true, false, false},  // printing impossible
      {{true, true}, {}, false, true, false, true},              // no answer at all
      {{true, true}, {}, true, false, false, true},              // list never comes
  };
  QObject context;
  for (const auto& c : cases) {
    auto service = std::make_shared<FakePrinting>();
    service->caps = c.caps;
    service->list = c.printers;
    service->answerCapabilities = c.answerCaps;
    service->answerPrinters = c.answerList;
    SystemDocumentPrintAdapter adapter(service, 100);
    std::optional<SystemDocumentPrintAdapter::PrinterAnswer> answer;
    adapter.hasAvailablePrinter(&context, [&](const auto& a) { answer = a; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 2000));
    EXPECT_EQ(answer->available, c.available);
    EXPECT_EQ(!answer->error.isEmpty(), c.timeout);
  }
}

TEST(PrintAdapter, PrintsThePdfPagesAsTheyAre) {
  QTemporaryDir dir;
  QByteArray rgba;
  for (int i = 0; i < 4; ++i) rgba.append(QByteArray("\xFF\x00\x00\xFF", 4));
  const auto pdf = ImagePdfEncoder::encodeRgba(rgba, 2, 2);
  ASSERT_TRUE(pdf.ok());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(150);
  printer.setOutputFileName(dir.filePath("printed.pdf"));
  printer.setPageSize(QPageSize(QPageSize::A4));
  EXPECT_EQ(printPdfPages(printer, pdf.bytes), QString());
  QProcess render;
  render.start("pdftoppm", {"-r", "36", "-png", "-singlefile", dir.filePath("printed.pdf"), dir.filePath("printed")});
  ASSERT_TRUE(render.waitForFinished(20000));
  QImage image(dir.filePath("printed.png"));
  ASSERT_FALSE(image.isNull());
  const QColor middle(image.pixel(image.width() / 2, image.height() / 2));
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.green(), 60);
  EXPECT_EQ(printPdfPages(printer, "not a pdf"), QStringLiteral("PDF 文件无法读取"));
}

TEST(PrintAdapter, CancelledPrintDialogIsNoError) {
  QWidget window;
  SystemDocumentPrintAdapter adapter(std::make_shared<FakePrinting>());
  std::optional<QString> result;
  adapter.layoutPdf(&window, "%PDF", "job", {}, [&](const QString& error) { result = error; });
  auto* dialog = waitForChild<QDialog>(&window, "printDialog");
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, QString());
}

// The app's own dialog over the screen: "导出 PDF" (the filled, default button)
// answers true; "取消", Escape and a click outside answer false.
TEST(NoPrinterDialog, AnswersWhichButtonWasChosen) {
  Engine engine(Engine::Options{});
  OvWidget window(engine);
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  enum class Way { exportPdf, cancel, escape, outside };
  for (const Way way : {Way::exportPdf, Way::cancel, Way::escape, Way::outside}) {
    std::optional<bool> answer;
    showNoPrinterPdfDialog(&window, [&](bool exportPdf) { answer = exportPdf; });
    auto* dialog = waitForChild<QDialog>(&window, "noPrinterDialog");
    ASSERT_NE(dialog, nullptr);
    auto labels = dialog->findChildren<QLabel*>();
    const bool hasText = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
      return l->text() == QStringLiteral("当前设备没有可用打印机。可以先导出 PDF，再通过系统“预览”或其他 PDF 工具打印。");
    });
    EXPECT_TRUE(hasText);
    auto* exportPdf = qobject_cast<OvButton*>(dialog->findChild<QPushButton*>("exportPdfButton"));
    ASSERT_NE(exportPdf, nullptr);
    EXPECT_TRUE(exportPdf->isDefault());
    switch (way) {
      case Way::exportPdf:
        saveScreenshot(dialog->grab(), "no_printer_dialog");
        exportPdf->click();
        break;
      case Way::cancel: dialog->findChild<QPushButton*>("cancelButton")->click(); break;
      case Way::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
      case Way::outside: QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3)); break;
    }
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, way == Way::exportPdf) << int(way);
    drainEvents();
  }
}

TEST(CaptureCanvas, RendersAtThePixelRatioOrAnswersNone) {
  QWidget window;
  window.resize(100, 50);
  auto* area = new QLabel(&window);
  area->setGeometry(0, 0, 60, 40);
  area->setAutoFillBackground(true);
  QPalette palette = area->palette();
  palette.setColor(QPalette::Window, Qt::blue);
  area->setPalette(palette);
  window.show();
  std::optional<std::optional<QImage>> result;
  captureDocumentCanvas(area, [&](std::optional<QImage> image) { result = std::move(image); }, 3.125);
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(result->has_value());
  const QImage& image = **result;
  EXPECT_EQ(image.size(), QSize(188, 125));
  EXPECT_EQ(QColor(image.pixel(90, 60)), QColor(Qt::blue));

  QLabel hidden;
  result.reset();
  captureDocumentCanvas(&hidden, [&](std::optional<QImage> image) { result = std::move(image); });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->has_value());

  auto* gone = new QLabel(&window);
  result.reset();
  captureDocumentCanvas(gone, [&](std::optional<QImage> image) { result = std::move(image); });
  delete gone;
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->has_value());
}

TEST(ExportChoiceCards, SelectionDisabledStateAndLook) {
  Engine engine(Engine::Options{});
  int taps = 0;
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  auto* png = new ExportFormatChoice(engine, QIcon(), "PNG", true, [&] { ++taps; });
  auto* pdf = new ExportFormatChoice(engine, QIcon(), "PDF", false, [&] { ++taps; });
  auto* off = new ExportFormatChoice(engine, QIcon(), QStringLiteral("打印"), false);
  auto* red = new ExportColorChoice(engine, QColor("#E53935"), QStringLiteral("中国红"), true, [&] { ++taps; });
  auto* blue = new ExportColorChoice(engine, QColor("#1E88E5"), QStringLiteral("很长很长的颜色名字"), false, [&] { ++taps; });
  for (QWidget* w : std::initializer_list<QWidget*>{png, pdf, off, red, blue}) layout->addWidget(w);
  row.resize(420, 70);
  row.show();
  drainEvents();

  EXPECT_TRUE(png->isChecked());
  EXPECT_FALSE(pdf->isChecked());
  pdf->click();
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(pdf->isChecked());  // the screen decides, not the card
  EXPECT_FALSE(off->isEnabled());
  off->click();
  EXPECT_EQ(taps, 1);
  blue->click();
  EXPECT_EQ(taps, 2);
  pdf->setSelected(true);
  EXPECT_TRUE(pdf->isChecked());

  const QPixmap shot = row.grab();
  EXPECT_FALSE(shot.isNull());
  saveScreenshot(shot, "export_choice_cards");
}

TEST(ExportChoiceCards, TapRippleGrowsFromThePressAndFades) {
  Engine engine(Engine::Options{});
  int taps = 0;
  ExportColorChoice card(engine, QColor("#1E88E5"), QStringLiteral("蓝"), false, [&] { ++taps; });
  card.resize(80, 64);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  const QImage before = card.grab().toImage();

  const QPoint at(20, 40);
  QTest::mousePress(&card, Qt::LeftButton, {}, at);
  ASSERT_TRUE(card.ripple().isActive());
  EXPECT_EQ(card.ripple().center(), QPointF(at));
  QTest::qWait(120);  // held: faded in and growing, not yet full
  EXPECT_NEAR(card.ripple().opacity(), 1.0, 1e-9);
  const double held = card.ripple().radius();
  EXPECT_GT(held, 0);
  EXPECT_LT(held, std::hypot(80 - 20, 0 - 40));
  // The splash tints the card where it was pressed.
  EXPECT_NE(card.grab().toImage().pixel(at.x() * card.devicePixelRatio(), at.y() * card.devicePixelRatio()),
            before.pixel(at.x() * card.devicePixelRatio(), at.y() * card.devicePixelRatio()));

  QTest::mouseRelease(&card, Qt::LeftButton, {}, at);
  EXPECT_EQ(taps, 1);
  ASSERT_TRUE(waitUntil([&] { return !card.ripple().isActive(); }, 2000));
  EXPECT_EQ(card.grab().toImage(), before);

  // Released outside: no tap, and the ripple cancels quickly.
  QTest::mousePress(&card, Qt::LeftButton, {}, at);
  QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(200, 200));
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(waitUntil([&] { return !card.ripple().isActive(); }, OvRipple::cancelMs + 500));

  // A card without a tap action has no ripple.
  ExportFormatChoice off(engine, QIcon(), QStringLiteral("打印"), false);
  off.resize(80, 36);
  off.show();
  QTest::mousePress(&off, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(off.ripple().isActive());
  QTest::mouseRelease(&off, Qt::LeftButton, {}, QPoint(10, 10));
}

}  // namespace
