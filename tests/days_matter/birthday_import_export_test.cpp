// The birthday CSV flows on a real events.db: export notices and the file
// written, import through the preview, duplicates, invalid totals and limits.

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_buttons.h"
#include "days_matter/ui/birthday_import_export.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_tooltip.h"
#include "support/event_loop.h"

#include "common/ui/ui_test_support.h"
#include "special_day_store_fixture.h"
#include "wiring/reminder_follower_install.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using T = SpecialEventType;

struct UsageRecorder final : UsageReports {
  QStringList events;
  QList<Json> values;
  void reportFeatureUsage(const QString&, const Json&) override {}
  void reportEvent(const QString& name, const Json& parameters) override {
    events << name;
    values << parameters;
  }
  void reportClientAction(const QString&, const Json&) override {}
};

struct ReminderRecorder final : ServerReminderWindow {
  int reported = 0;
  void addEvent(const CalendarEvent&) override {}
  void markEventsDone() override {}
  void reportIncremental(const QList<CalendarEvent>& events) override { reported += int(events.size()); }
  void cancelClientIds(const QStringList&, int) override {}
};

struct FlowFixture : SpecialDayStoreFixture {
  QWidget host;
  std::shared_ptr<UsageRecorder> usage = std::make_shared<UsageRecorder>();
  std::shared_ptr<ReminderRecorder> reminders = std::make_shared<ReminderRecorder>();
  int saveAsked = 0;
  std::optional<QString> savePath;
  std::optional<QString> openPath;
  int previews = 0;

  QString notice() { return f.engine->get<AdaptiveOperationFeedback>().currentMessage(); }

  FlowFixture() {
    auto& ports = f.engine->get<EventStorePorts>();
    ports.usage = usage;
    ports.serverReminders = reminders;
    // The server's reminder set hears of imported birthdays from the store.
    installReminderFollower(*f.engine);
    auto& dialogs = f.engine->get<BirthdayCsvDialogs>();
    dialogs.pickSavePath = [this](QWidget*, const QString&, BirthdayCsvDialogs::PathDone done) {
      ++saveAsked;
      done(savePath);
    };
    dialogs.pickOpenPath = [this](QWidget*, BirthdayCsvDialogs::PathDone done) { done(openPath); };
    dialogs.preview = [this](QWidget*, const BirthdayCsvParseResult& result, BirthdayCsvDialogs::Chosen done) {
      ++previews;
      done(result.records);
    };
    host.resize(900, 700);
    host.show();
  }
  int birthdays() {
    int n = 0;
    for (const auto& e : events().getAllEvents())
      if (e->specialData && e->specialData->type == T::birthday) ++n;
    return n;
  }
  QString importFile(const QString& path) {
    openPath = path;
    const QString before = notice();
    BirthdayImportExport::importCsv(*f.engine, &host);
    // A file of 10 MB takes its time in a sanitizer build on a loaded machine.
    waitUntil([&] { return !notice().isEmpty() && notice() != before && !notice().startsWith(QStringLiteral("正在")); },
              120000);
    return notice();
  }
};


TEST(BirthdayExport, NoticesWithoutADialog) {
  FlowFixture x;
  BirthdayImportExport::exportCsv(*x.f.engine, &x.host);
  EXPECT_EQ(x.notice(), "暂无生日数据，无需导出。");
  x.add(birthday("Smith, Anna", d(1985, 7, 14), 1985));
  BirthdayImportExport::exportCsv(*x.f.engine, &x.host);
  EXPECT_EQ(x.notice(), "生日数据含有 Windows CSV 无法兼容的内容，请检查后重试。");
  EXPECT_EQ(x.saveAsked, 0);
}

TEST(BirthdayExport, AsksBeforeSkippingAndWritesTheFile) {
  FlowFixture x;
  x.add(birthday("张三", d(1987, 12, 25), 1987));
  for (const char* title : {"a,1", "b,2", "c,3", "d,4", "e,5"}) x.add(birthday(QString::fromUtf8(title), d(1990, 1, 1), 0));
  x.savePath = x.dir.filePath("birthdays.csv");
  BirthdayImportExport::exportCsv(*x.f.engine, &x.host);
  QLabel* text = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (text = x.host.findChild<QLabel*>("birthday-export-skip-text")) != nullptr; }));
  EXPECT_TRUE(text->text().contains("等”含有英文逗号"));
  // Three names joined by "、", plus the one in "英文逗号、换行".
  EXPECT_EQ(text->text().count(u'、'), 3);
  // "取消": nothing written, no save dialog.
  for (auto* b : x.host.findChildren<OvButton*>())
    if (b->text() == "取消" && b->isVisible()) b->click();
  drainEvents(100);
  EXPECT_EQ(x.saveAsked, 0);
  EXPECT_FALSE(QFile::exists(*x.savePath));

  BirthdayImportExport::exportCsv(*x.f.engine, &x.host);
  OvButton* go = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* b : x.host.findChildren<OvButton*>())
      if (b->text() == "继续导出" && b->isVisible()) go = b;
    return go != nullptr;
  }));
  go->click();
  ASSERT_TRUE(waitUntil([&] { return x.notice().startsWith("已导出"); }));
  EXPECT_EQ(x.notice(), "已导出 1 条；5 条不兼容记录未导出");
  QFile file(*x.savePath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QStringLiteral("张三,1987-12-25,公历\r\n").toUtf8());
  ASSERT_EQ(x.usage->events, QStringList{"export_birthday"});
  EXPECT_EQ(x.usage->values[0]["skipped_count"], "5");
  EXPECT_EQ(x.usage->values[0]["encoding"], "utf8_no_bom");
  EXPECT_TRUE(BirthdayImportExport::suggestedFileName(DateTime::local(2026, 3, 15, 14, 30, 5)).endsWith("20260315_143005.csv"));
}

TEST(BirthdayImport, SpreadsheetFileThenTheSameFileAgain) {
  FlowFixture x;
  const QString file = QStringLiteral(TEST_DATA_DIR "/birthday_csv/spreadsheet_bom.csv");
  EXPECT_EQ(x.importFile(file), "已导入 8 条，6 条无效");
  EXPECT_EQ(x.birthdays(), 8);
  EXPECT_EQ(x.reminders->reported, 8);
  ASSERT_EQ(x.usage->events, QStringList{"import_birthday"});
  EXPECT_EQ(x.usage->values[0]["invalid_count"], "6");
  // Everything is stored already; the file still has invalid lines.
  EXPECT_EQ(x.importFile(file), "所选生日没有可导入的数据。");
  EXPECT_EQ(x.birthdays(), 8);
  EXPECT_EQ(x.usage->events.size(), 1);
}

TEST(BirthdayImport, DuplicatesAndTotals) {
  FlowFixture x;
  x.add(birthday("张三", d(1987, 12, 25), 1987));
  x.add(birthday("王五", d(1990, 3, 5), 1990));
  const QString path = x.dir.filePath("five.csv");
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QStringLiteral("张三,1987-12-25,公历\r\n王五,1990-03-05\r\n甲,01-01\r\n乙,02-02\r\n丙,03-03\r\n坏行\r\n").toUtf8());
  out.close();
  EXPECT_EQ(x.importFile(path), "已导入 3 条，跳过 2 条已存在生日，1 条无效");
  const QString same = x.dir.filePath("same.csv");
  QFile again(same);
  ASSERT_TRUE(again.open(QIODevice::WriteOnly));
  again.write(QStringLiteral("张三,1987-12-25,公历\r\n甲,01-01\r\n").toUtf8());
  again.close();
  EXPECT_EQ(x.importFile(same), "所选生日均已存在，无需重复导入。");
}

TEST(BirthdayImport, SizeLimitsAndEmptyFiles) {
  FlowFixture x;
  // Exactly 10 MB is read (and then refused for holding too many birthdays); one byte more is not.
  const QByteArray line = QByteArray("name,1987-12-25\n");
  QByteArray big = line.repeated(BirthdayCsv::maxFileBytes / line.size());
  big.append(QByteArray(BirthdayCsv::maxFileBytes - big.size(), '\n'));
  ASSERT_EQ(big.size(), BirthdayCsv::maxFileBytes);
  const QString path = x.dir.filePath("big.csv");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(big);
  file.close();
  EXPECT_EQ(x.importFile(path), "一次最多导入 10000 条生日，请拆分文件后重试。");
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("\n");
  file.close();
  EXPECT_EQ(x.importFile(path), "文件过大，请选择不超过 10 MB 的 CSV 文件。");
  EXPECT_EQ(x.importFile(QStringLiteral(TEST_DATA_DIR "/birthday_csv/cr_only.csv")),
            "未找到有效生日。格式示例：\n张三,1987-12-25,公历\n李四,08-26,农历");
  EXPECT_EQ(x.importFile(x.dir.filePath("missing.csv")), "所选文件不存在，请重新选择。");
  EXPECT_EQ(x.previews, 0);
}

TEST(BirthdayImportPreview, SelectionAndSummary) {
  FlowFixture x;
  QFile gbk(QStringLiteral(TEST_DATA_DIR "/birthday_csv/gbk.csv"));
  ASSERT_TRUE(gbk.open(QIODevice::ReadOnly));
  auto result = BirthdayCsv::parseBytes(gbk.readAll() + "bad line\n");
  BirthdayImportPreview preview(*x.f.engine, result);
  EXPECT_EQ(preview.summaryText(), "3 条可导入，1 条无效 · 已兼容读取 GBK 编码");
  EXPECT_TRUE(preview.allSelected());
  EXPECT_EQ(preview.importButton()->text(), "导入所选（3）");
  EXPECT_EQ(preview.toggleAllButton()->text(), "取消全选");
  preview.toggleAllButton()->click();
  EXPECT_FALSE(preview.importButton()->isEnabled());
  EXPECT_EQ(preview.toggleAllButton()->text(), "全选");
  preview.list()->item(2)->setCheckState(Qt::Checked);
  preview.list()->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(preview.importButton()->text(), "导入所选（2）");
  const auto chosen = preview.selectedRecords();
  ASSERT_EQ(chosen.size(), 2);
  EXPECT_EQ(chosen[0].name, "张三");  // file order, whatever the ticking order
  EXPECT_EQ(chosen[1].name, "李四");
  EXPECT_TRUE(preview.list()->item(1)->text().contains("公历 1990-01-02"));
  EXPECT_TRUE(preview.list()->item(2)->text().endsWith(" · 无年份"));
  preview.resize(560, 620);
  preview.show();
  saveScreenshot(&preview, "birthday_import_preview_light", x.f.engine->get<ThemeProvider>().scheme().surface);
  // A click anywhere on a row ticks or unticks it; Space does the same for the current row.
  QListWidget* list = preview.list();
  const QRect row1 = list->visualItemRect(list->item(1));
  EXPECT_GE(row1.height(), 48);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row1.center());
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(preview.importButton()->text(), "导入所选（3）");
  list->setFocus();
  list->setCurrentRow(1);
  QTest::keyClick(list->viewport(), Qt::Key_Space);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(preview.importButton()->text(), "导入所选（2）");
}

// The preview's header: "生日导入预览" at 20, bold, and a close button ("关闭")
// that ends the preview with nothing (the dialog draws no title of its own);
// dividers above and below the list.
TEST(BirthdayImportPreview, TheHeaderHasItsTitleAndAClose) {
  FlowFixture x;
  auto result = BirthdayCsv::parseBytes("张三,1987-12-25,公历\n");
  BirthdayImportPreview preview(*x.f.engine, result);
  auto* title = preview.findChild<QLabel*>(QStringLiteral("birthday-preview-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("生日导入预览"));
  EXPECT_EQ(title->font().pointSizeF(), x.f.engine->get<ThemeProvider>().font(20, 700).pointSizeF());
  EXPECT_EQ(title->font().weight(), QFont::Bold);
  // Hairlines part the summary, the list and the footer.
  for (const char* name : {"birthday-preview-divider-top", "birthday-preview-divider-bottom"}) {
    auto* line = preview.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(line, nullptr) << name;
    EXPECT_EQ(line->maximumHeight(), 1) << name;
  }
  ASSERT_NE(preview.closeButton(), nullptr);
  auto* close = qobject_cast<OvAppBarActionButton*>(preview.closeButton());
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->tooltip()->text().message, QStringLiteral("关闭"));
  std::optional<std::optional<QList<BirthdayCsvRecord>>> ended;
  QObject::connect(&preview, &BirthdayImportPreview::finished, [&](std::optional<QList<BirthdayCsvRecord>> r) { ended = r; });
  preview.resize(560, 620);
  preview.show();
  QTest::mouseClick(preview.closeButton(), Qt::LeftButton);
  ASSERT_TRUE(ended.has_value());
  EXPECT_FALSE(ended->has_value()) << "closing imports nothing";
}

// The rows are the app's, light and dark: the page's surface shows through the list
// (no white platform list on the dark page), and the name and the muted date are painted.
TEST(BirthdayImportPreview, TheListTakesThePagesLook) {
  for (int mode : {1, 2}) {
    FlowFixture x;
    auto& themes = x.f.engine->get<ThemeProvider>();
    themes.setChoice(mode, QStringLiteral("default"));
    QFile gbk(QStringLiteral(TEST_DATA_DIR "/birthday_csv/gbk.csv"));
    ASSERT_TRUE(gbk.open(QIODevice::ReadOnly));
    BirthdayImportPreview preview(*x.f.engine, BirthdayCsv::parseBytes(gbk.readAll()));
    QPalette palette = preview.palette();
    palette.setColor(QPalette::Window, themes.scheme().surface);
    preview.setPalette(palette);
    preview.setAutoFillBackground(true);
    preview.resize(560, 620);
    preview.show();
    QTest::qWait(20);
    const QImage shot = preview.grab().toImage();
    const QRect list = preview.list()->geometry();
    // Below the last row the list is the page's own surface.
    const QColor empty = shot.pixelColor(QPoint(list.center().x(), list.bottom() - 4) * shot.devicePixelRatio());
    EXPECT_LT(std::abs(empty.lightness() - themes.scheme().surface.lightness()), 8) << mode;
    EXPECT_FALSE(preview.list()->verticalScrollBar()->styleSheet().isEmpty());
    saveScreenshot(&preview, mode == 2 ? "birthday_import_preview_dark" : "birthday_import_preview_light_rows",
                   themes.scheme().surface);
  }
}

}  // namespace
