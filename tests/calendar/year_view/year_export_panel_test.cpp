#include "calendar/ui/year_view/year_export_panel.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "app/theme/theme_provider.h"
#include "../calendar_world.h"

#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QImage>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPromise>
#include <QPushButton>
#include "common/ui/ov_segmented_control.h"
#include "support/segment_slide.h"

#include <gtest/gtest.h>

using calendar_test::at;
using calendar_test::CalendarWorld;

namespace {

// The printing layer: no printer, one printer, or no answer at all.
class PanelPrinting final : public PrintingService {
 public:
  enum class Kind { none, one, silent } kind = Kind::none;
  int queries = 0;
  QFuture<Capabilities> capabilities() override {
    ++queries;
    _caps = std::make_shared<QPromise<Capabilities>>();
    _caps->start();
    if (kind != Kind::silent) {
      _caps->addResult(Capabilities{true, true});
      _caps->finish();
    }
    return _caps->future();
  }
  QFuture<QList<Printer>> printers() override {
    _list = std::make_shared<QPromise<QList<Printer>>>();
    _list->start();
    _list->addResult(kind == Kind::one ? QList<Printer>{{QStringLiteral("Office"), true}} : QList<Printer>{});
    _list->finish();
    return _list->future();
  }

 private:
  std::shared_ptr<QPromise<Capabilities>> _caps;
  std::shared_ptr<QPromise<QList<Printer>>> _list;
};

struct PanelWorld : CalendarWorld {
  std::unique_ptr<QWidget> window;
  std::shared_ptr<PanelPrinting> printing = std::make_shared<PanelPrinting>();
  QList<SystemExportDocumentSaver::Request> saved;
  QList<std::pair<QByteArray, SystemDocumentPrintAdapter::PageFormat>> printed;
  std::optional<bool> exportPdfAnswer = true;
  int askedExportPdf = 0;
  // Short only where the printer never answers: a loaded machine can hold an
  // answered query past a tight limit.
  int printerQueryLimitMs = 10000;
  YearExportPanel* panel = nullptr;
  bool closed = false;
  QTemporaryDir out;

  explicit PanelWorld(bool dark = false) : CalendarWorld(at(2026, 3, 18, 9), dark) {}
  ~PanelWorld() override { window.reset(); }

  YearExportPanel& open(QSize size = {1280, 860}) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    window->show();
    YearExportPanel::Services services{SystemDocumentPrintAdapter(printing, printerQueryLimitMs)};
    services.save = [this](QWidget*, SystemExportDocumentSaver::Request request,
                           std::function<void(const SystemExportDocumentSaver::Outcome&)> done) {
      saved << request;
      done({true, out.filePath(request.fileName), {}});
    };
    services.askExportPdf = [this](QWidget*, std::function<void(bool)> done) {
      ++askedExportPdf;
      done(exportPdfAnswer.value_or(false));
    };
    // A PDF file in place of a printer, set up as the print dialog would be.
    services.print = [this](QWidget*, const QByteArray& pdf, const QString& job,
                            const SystemDocumentPrintAdapter::PageFormat& format, std::function<void(const QString&)> done) {
      printed << std::pair{pdf, format};
      QPrinter printer(QPrinter::ScreenResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(out.filePath(QStringLiteral("printed.pdf")));
      printer.setDocName(job);
      printer.setPageSize(format.size);
      printer.setPageOrientation(format.orientation);
      printer.setPageMargins(format.marginsPoints, QPageLayout::Point);
      done(printPdfPages(printer, pdf));
    };
    auto* dialog = YearExportPanel::show(*engine, window.get(), 2026, [this] { closed = true; }, services);
    EXPECT_NE(dialog, nullptr);
    panel = dialog->findChild<YearExportPanel*>();
    EXPECT_NE(panel, nullptr);
    QTest::qWait(30);
    return *panel;
  }
  QString toast() { return engine->get<AdaptiveOperationFeedback>().currentMessage(); }
};

QString pdfInfo(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {path});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(YearExportPanel, NoPrinterTurnsTheRunIntoAPdfExport) {
  PanelWorld w;
  auto& panel = w.open();
  EXPECT_EQ(panel.mode(), YearOutputMode::print);
  panel.output();
  EXPECT_TRUE(panel.busy());
  EXPECT_EQ(panel.status(), QStringLiteral("正在读取打印机…"));
  // The status line is a live region: a screen reader hears each step.
  QLabel* line = nullptr;
  for (QLabel* l : panel.findChildren<QLabel*>(QStringLiteral("year_output_status")))
    if (l->isVisibleTo(&panel)) line = l;  // (the bar of the last rebuild)
  ASSERT_NE(line, nullptr);
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(line);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
  EXPECT_EQ(spoken->text(QAccessible::Name), panel.status());
  EXPECT_FALSE(panel.status().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return panel.status() == QStringLiteral("正在生成 PDF…"); }, 10000));
  ASSERT_TRUE(waitUntil([&] { return !panel.busy(); }, 30000));
  EXPECT_EQ(w.askedExportPdf, 1);
  EXPECT_EQ(panel.mode(), YearOutputMode::pdf);  // the selector now shows PDF
  ASSERT_EQ(w.saved.size(), 1);
  EXPECT_EQ(w.saved[0].fileName, QStringLiteral("2026年日历.pdf"));
  EXPECT_EQ(w.saved[0].dialogTitle, QStringLiteral("保存年历 PDF"));
  EXPECT_TRUE(w.saved[0].bytes.startsWith("%PDF"));
  EXPECT_EQ(w.toast(), QStringLiteral("年历已保存"));
  EXPECT_EQ(panel.status(), QString());
}

TEST(YearExportPanel, DecliningThePdfEndsTheRunQuietly) {
  PanelWorld w;
  w.exportPdfAnswer = false;
  auto& panel = w.open();
  panel.output();
  ASSERT_TRUE(waitUntil([&] { return !panel.busy(); }, 10000));
  EXPECT_EQ(panel.mode(), YearOutputMode::print);
  EXPECT_TRUE(w.saved.isEmpty());
}

TEST(YearExportPanel, PrinterQueryTimeOut) {
  PanelWorld w;
  w.printing->kind = PanelPrinting::Kind::silent;
  w.printerQueryLimitMs = 200;
  auto& panel = w.open();
  panel.output();
  EXPECT_EQ(panel.status(), QStringLiteral("正在读取打印机…"));
  ASSERT_TRUE(waitUntil([&] { return !panel.busy(); }, 10000));
  EXPECT_EQ(w.toast(), QStringLiteral("读取打印机状态超时，请稍后重试或导出 PDF"));
  EXPECT_TRUE(w.saved.isEmpty());
}

TEST(YearExportPanel, NoSecondRunWhileBusy) {
  PanelWorld w;
  w.printing->kind = PanelPrinting::Kind::silent;
  w.printerQueryLimitMs = 200;
  auto& panel = w.open();
  panel.output();
  panel.output();
  QPushButton* action = nullptr;
  for (auto* b : panel.findChildren<QPushButton*>(QStringLiteral("year_output_action")))
    if (b->isVisible()) action = b;  // earlier bodies wait for deletion, hidden
  ASSERT_NE(action, nullptr);
  EXPECT_FALSE(action->isEnabled());
  EXPECT_FALSE(OvModalDialog::of(&panel)->isDismissible());
  ASSERT_TRUE(waitUntil([&] { return !panel.busy(); }, 10000));
  EXPECT_EQ(w.printing->queries, 1);
  EXPECT_TRUE(OvModalDialog::of(&panel)->isDismissible());
}

TEST(YearExportPanel, PrintsOnThePaperOfTheAppearance) {
  PanelWorld w;
  w.printing->kind = PanelPrinting::Kind::one;
  auto& panel = w.open();
  YearPrintAppearance a = panel.appearance();
  a.paper = YearPaperSize::a3;
  a.portrait = true;
  panel.change(a);
  panel.output();
  ASSERT_TRUE(waitUntil([&] { return !panel.busy(); }, 30000));
  ASSERT_EQ(w.printed.size(), 1);
  EXPECT_EQ(w.printed[0].second.orientation, QPageLayout::Portrait);
  EXPECT_EQ(w.printed[0].second.size.id(), QPageSize::A3);
  const QString info = pdfInfo(w.out.filePath(QStringLiteral("printed.pdf")));
  if (info.isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
  EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("(A3)"))) << info.toStdString();
}

TEST(YearExportPanel, ImageExportAndStoredAppearance) {
  PanelWorld w;
  auto& panel = w.open();
  YearPrintAppearance a = panel.appearance();
  a.theme = 4;
  a.fontSize = 2;
  panel.change(a);
  panel.setMode(YearOutputMode::image);
  panel.output();
  ASSERT_TRUE(waitUntil([&] { return !panel.busy(); }, 30000));
  ASSERT_EQ(w.saved.size(), 1);
  EXPECT_EQ(w.saved[0].fileName, QStringLiteral("2026年日历.png"));
  QImage image;
  ASSERT_TRUE(image.loadFromData(w.saved[0].bytes, "PNG"));
  EXPECT_EQ(image.size(), QSize(3508, 2480));
  EXPECT_EQ(YearPrintAppearance::fromJson(w.engine->get<SettingsManager>().yearPrintAppearance()), a);
  // Reopened: the look stays, the output mode starts at print again.
  OvModalDialog::of(&panel)->closeWith(std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return w.closed; }));
  auto& again = w.open();
  EXPECT_EQ(again.appearance(), a);
  EXPECT_EQ(again.mode(), YearOutputMode::print);
}

// A choice of paper or direction builds the panel again; the control built in
// place of the one clicked still slides its selection there (it showed the new
// choice at once).
TEST(YearExportPanel, AChoiceSlidesInItsControlThoughThePanelIsBuiltAgain) {
  const std::pair<const char*, int> rows[] = {{"year_export_paper", 1}, {"year_export_orientation", 1}};
  for (const auto& [key, to] : rows) {
    SCOPED_TRACE(key);
    PanelWorld w;
    w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
    auto& panel = w.open();
    QTest::qWait(30);
    const auto control = [&]() -> OvSegmentedControl* {
      for (auto* c : panel.findChildren<OvSegmentedControl*>(QString::fromLatin1(key)))
        if (c->isVisible()) return c;
      return nullptr;
    };
    expectSlideTo(control, to);
  }
}

TEST(YearExportPanel, PreviewScaling) {
  PanelWorld w;
  auto& panel = w.open();
  QTest::qWait(50);
  const double fit = panel.previewScale();
  EXPECT_GT(fit, 0.3);
  EXPECT_LT(fit, 1.0);
  panel.setZoomed(true);
  QTest::qWait(20);
  EXPECT_GE(panel.previewScale(), 1.0);
  EXPECT_EQ(panel.previewCaption(), QStringLiteral("2026 年 · A4 · 横向"));
}

// The preview's and the settings' panels are rounded surfaces of the theme with its
// outline, light and dark, wide and stacked: not the platform's square grey frame.
TEST(YearExportPanel, ThePanelsAreRoundedSurfacesOfTheTheme) {
  for (bool dark : {false, true})
    for (QSize size : {QSize(1280, 860), QSize(720, 860)}) {
      PanelWorld w(dark);
      auto& panel = w.open(size);
      QTest::qWait(50);
      const ColorScheme& s = w.engine->get<ThemeProvider>().scheme();
      for (const char* name : {"year_preview_panel", "year_settings_panel"}) {
        auto* frame = panel.findChild<QFrame*>(QString::fromLatin1(name));
        ASSERT_NE(frame, nullptr) << name;
        EXPECT_EQ(frame->frameShape(), QFrame::NoFrame) << name;
        // Drawn over a colour of its own, so the corners show what the panel leaves open.
        QImage image(frame->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        frame->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int h = image.height();
        const auto near = [](QColor a, QColor b) {
          return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        const QString where = QStringLiteral("%1 %2 %3").arg(name).arg(size.width()).arg(dark);
        // The outline along the left edge, the surface inside, and a corner left open by the radius.
        EXPECT_TRUE(near(image.pixelColor(0, h / 2), s.outlineVariant)) << where.toStdString();
        EXPECT_TRUE(near(image.pixelColor(3, h / 2), s.surface)) << where.toStdString();
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::magenta)) << where.toStdString();
      }
    }
}

TEST(YearExportPanel, Screenshots) {
  for (bool dark : {false, true}) {
    PanelWorld w(dark);
    auto& panel = w.open({1280, 860});
    QTest::qWait(50);
    saveScreenshot(OvModalDialog::of(&panel)->card(), QStringLiteral("year_export_panel_wide_%1").arg(dark ? "dark" : "light"),
                   w.surface());
  }
  PanelWorld narrow;
  auto& stacked = narrow.open({720, 860});
  QTest::qWait(50);
  saveScreenshot(OvModalDialog::of(&stacked)->card(), QStringLiteral("year_export_panel_stacked"), narrow.surface());
}
