// The import into one calendar and the export screen: the toasts of each
// refusal, the import screen with the calendar chosen, and the range presets.

#include "accounts/ui/account_screens_fixture.h"
#include "accounts/ui/calendar_transfer_actions.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/ov_widget.h"
#include "common/ui/ui_test_support.h"
#include "picker/calendar/event_import_state.h"
#include "calendar/ui/event_import_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <gtest/gtest.h>

namespace calendar_transfer_test {

struct TransferWorld : AccountScreensWorld {
  TransferWorld() : AccountScreensWorld(false, false) {}
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  CalendarCategory work() { return *accounts().getCategory("default_category_work"); }
  QString importAndWaitForToast(const QString& path) {
    engine->get<AdaptiveOperationFeedback>().dismiss();
    CalendarTransferActions::importFile(*engine, window.get(), path, work());
    EXPECT_TRUE(waitUntil([&] { return !toast().isEmpty() || window->findChild<EventImportWidget*>(); }));
    return toast();
  }
};

TEST(CalendarImport, EachFailureHasItsToast) {
  TransferWorld w;
  const struct {
    const char* name;
    QByteArray bytes;
    QString toastStart;
  } cases[] = {
      {"gbk.csv", QByteArray("\xB1\xEA\xCC\xE2,\xBF\xAA\xCA\xBC\n", 9), QStringLiteral("文件读取失败：")},
      {"columns.csv", "地点,描述\n公司,周会\n", QStringLiteral("CSV解析失败：")},
      {"broken.ics", "BEGIN:VEVENT\r\nSUMMARY:x", QStringLiteral("日程解析失败：")},
      {"empty.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n", QStringLiteral("未从文件中找到有效的日程。")},
  };
  for (const auto& c : cases) {
    const QString shown = w.importAndWaitForToast(w.file(c.name, c.bytes));
    EXPECT_TRUE(shown.startsWith(c.toastStart)) << c.name << ": " << shown.toStdString();
  }
  EXPECT_EQ(w.importAndWaitForToast(w.dir.filePath("missing.ics")), QStringLiteral("所选文件不存在，请重新选择。"));
  EXPECT_FALSE(w.window->findChild<EventImportWidget*>()) << "no import screen after a failure";
}

TEST(CalendarImport, FoundEventsOpenTheImportScreenOnThisCalendar) {
  TransferWorld w;
  const QString path = w.file("team.csv", "\xEF\xBB\xBF标题,开始时间,结束时间\n周会,2026-03-20 10:00,2026-03-20 11:00\n");
  CalendarTransferActions::importFile(*w.engine, w.window.get(), path, w.work());
  EventImportWidget* screen = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (screen = w.window->findChild<EventImportWidget*>()) != nullptr; }));
  EXPECT_EQ(screen->state().selectCategoryId(), "default_category_work");
}

TEST(CalendarExportScreen, PresetsAndPickedDates) {
  TransferWorld w;
  // Today is 18 March 2026 on the device's wall clock, in whatever zone.
  w.clock->setMicros(DateTime::local(2026, 3, 18, 9).microsecondsSinceEpoch());
  const CalendarExport::Range bounds{DateTime::local(2025, 6, 1), DateTime::local(2031, 3, 1)};
  CalendarExportConfigForm form(*w.engine, QStringLiteral("工作"), bounds);
  form.resize(420, form.sizeHint().height());
  form.show();
  EXPECT_EQ(form.config().format, "ics");
  EXPECT_EQ(form.preset(), CalendarExport::RangePreset::all);
  EXPECT_EQ(form.startBox()->text(), "2025-06-01");
  EXPECT_EQ(form.endBox()->text(), "2031-03-01");
  form._applyPreset(CalendarExport::RangePreset::month1);
  // 30 × 86 400 s back from today's midnight; New York's clocks went forward on 8 March.
  const DateTime back = DateTime::local(2026, 3, 18).addSeconds(-30 * 86400);
  EXPECT_EQ(form.startBox()->text(), back == DateTime::local(2026, 2, 16) ? "2026-02-16" : "2026-02-15");
  EXPECT_EQ(form.endBox()->text(), "2026-03-18");
  // An end before the start moves the start to it; the chips show "自定义".
  form.pickedDate(false, DateTime::local(2026, 1, 10));
  EXPECT_EQ(form.config().start, DateTime::local(2026, 1, 10));
  EXPECT_EQ(form.config().end, DateTime::local(2026, 1, 10));
  EXPECT_EQ(form.preset(), CalendarExport::RangePreset::custom);
  form._applyPreset(CalendarExport::RangePreset::custom);
  EXPECT_EQ(form.startBox()->text(), "2026-01-10") << "custom keeps the dates";
  form.setFormat("csv");
  EXPECT_EQ(form.config().format, "csv");
  saveScreenshot(&form, "calendar/calendar_export_config", w.engine->get<ThemeProvider>().scheme().surface);
}

TEST(CalendarExportScreen, EmptyRangeSaysSo) {
  TransferWorld w;
  CalendarTransferActions::exportCategory(*w.engine, w.window.get(), w.events(), w.work());
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = w.dialog()) != nullptr; }));
  auto* form = dialog->findChild<CalendarExportConfigForm*>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->startBox()->text(), form->endBox()->text()) << "a calendar without events spans today";
  QTest::mouseClick(form->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !w.toast().isEmpty(); }));
  EXPECT_EQ(w.toast(), QStringLiteral("该日历在所选时间范围内暂无日程。"));
}

// The save dialog's name keeps its own extension only as written: "日历.ICS"
// gets ".ics" added, "日历.ics" is written as it is; the file is the calendar
// and the toast says so.
TEST(CalendarExportScreen, SavedNameGetsTheExtensionUnlessWrittenSo) {
  TransferWorld w;
  w.engine->get<FileDialogs>().usePortal(false);
  // The sidebar that asks, as the save dialog finds its window's engine through it.
  auto* sidebar = new OvWidget(*w.engine, w.window.get());
  sidebar->show();
  auto meeting = std::make_shared<CalendarEvent>();
  meeting->id = QStringLiteral("e1");
  meeting->title = QStringLiteral("周会");
  meeting->categoryId = QStringLiteral("default_category_work");
  meeting->start = DateTime::local(2026, 3, 16, 10);
  meeting->end = DateTime::local(2026, 3, 16, 11);
  bool added = false;
  w.events().addEvent(meeting, [&](const QString&) { added = true; });
  ASSERT_TRUE(waitUntil([&] { return added; }));
  const struct {
    const char* chosen;
    const char* written;
  } cases[] = {{"日历.ICS", "日历.ICS.ics"}, {"日历.ics", "日历.ics"}, {"日历", "日历.ics"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    w.engine->get<AdaptiveOperationFeedback>().dismiss();
    CalendarTransferActions::exportCategory(*w.engine, sidebar, w.events(), w.work());
    OvModalDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = w.dialog()) != nullptr; }));
    auto* form = dialog->findChild<CalendarExportConfigForm*>();
    ASSERT_TRUE(form);
    QTest::mouseClick(form->exportButton(), Qt::LeftButton);
    QPointer<QFileDialog> chooser;
    ASSERT_TRUE(waitUntil([&] { return (chooser = w.engine->get<FileDialogs>().openQtDialog()) != nullptr; }));
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("导出日历 ICS"));
    chooser->selectFile(w.dir.filePath(QString::fromUtf8(c.chosen)));
    static_cast<QDialog*>(chooser.data())->accept();
    ASSERT_TRUE(waitUntil([&] { return !w.toast().isEmpty(); }));
    EXPECT_EQ(w.toast(), QStringLiteral("已保存"));
    QFile written(w.dir.filePath(QString::fromUtf8(c.written)));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavuri//EN\r\nCALSCALE:GREGORIAN\r\n"));
    EXPECT_TRUE(text.contains("SUMMARY:周会"));
    written.remove();
    drainEvents();
  }
}

}  // namespace calendar_transfer_test
