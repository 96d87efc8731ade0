#include "calendar/holiday/holiday_date_check.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/holiday/ui/holiday_edit_page.h"
#include "calendar/holiday/ui/holiday_manage_page.h"
#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_swipe_action.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/engine.h"
#include "support/event_loop.h"

#include <QComboBox>
#include <sqlite3.h>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A main window engine over a fresh holiday.db seeded with the app's default holidays.
struct HolidayFixture {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  QWidget window;

  explicit HolidayFixture(bool dark = false, bool animations = false) {
    Engine::Options o;
    o.kind = EngineKind::main;
    o.dataDir = dir.path();
    // 2026-03-10 local noon: "today" of a new holiday.
    o.clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch() * 1000);
    engine = std::make_unique<Engine>(o);
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(animations);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    EXPECT_TRUE(engine->get<HolidayManager>().init());
    window.resize(720, 640);
  }
  HolidayManager& store() { return engine->get<HolidayManager>(); }
  std::optional<HolidayItem> byName(const QString& name) {
    for (const auto& h : store().getAll())
      if (h.name == name) return h;
    return std::nullopt;
  }
};

HolidayEditPage* openEditor(HolidayManagePage& page) {
  EXPECT_NE(page.openDialog(), nullptr);
  return page.openDialog() ? page.openDialog()->findChild<HolidayEditPage*>() : nullptr;
}

TEST(HolidayManagePage, ListsTabsAndFilters) {
  HolidayFixture f;
  HolidayManagePage page(*f.engine, true, &f.window);
  page.resize(720, 640);
  f.window.show();
  size_t solar = 0, lunar = 0, variation = 0, remember = 0;
  for (const auto& h : f.store().getAll()) {
    solar += h.type == HolidayType::solar;
    lunar += h.type == HolidayType::lunar;
    variation += h.type == HolidayType::variation;
    remember += h.type == HolidayType::remember;
  }
  ASSERT_GT(solar, 0u);
  EXPECT_EQ(page.holidaysByTab(0).size(), solar);
  EXPECT_EQ(page.holidaysByTab(1).size(), lunar);
  EXPECT_EQ(page.holidaysByTab(2).size(), variation);
  EXPECT_TRUE(page.holidaysByTab(3).empty());
  EXPECT_EQ(int(page.visibleCards().size()), int(solar));
  // The list keeps the store's order.
  EXPECT_EQ(page.holidaysByTab(0).front().id, [&] {
    for (const auto& h : f.store().getAll())
      if (h.type == HolidayType::solar) return h.id;
    return -1;
  }());

  // Search: trimmed, case-insensitive, name or short name.
  page.setSearching(true);
  auto* clear = page.findChild<OvAppBarActionButton*>(QStringLiteral("holiday_search_clear"));
  ASSERT_NE(clear, nullptr);
  EXPECT_FALSE(clear->isVisible()) << "nothing to clear yet";
  page.searchField()->setText(QStringLiteral("  元旦 "));
  EXPECT_EQ(page.searchQuery(), QStringLiteral("元旦"));
  // The field's clear mark shows while there is a query, and empties field and query.
  ASSERT_TRUE(clear->isVisible());
  QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
  EXPECT_TRUE(page.searchField()->text().isEmpty());
  EXPECT_TRUE(page.searchQuery().isEmpty());
  EXPECT_FALSE(clear->isVisible());
  page.searchField()->setText(QStringLiteral("  元旦 "));
  ASSERT_EQ(page.holidaysByTab(0).size(), 1u);
  EXPECT_EQ(page.holidaysByTab(0).front().name, QStringLiteral("元旦"));
  HolidayItem latin;
  latin.type = HolidayType::solar;
  latin.name = QStringLiteral("圆周率日");
  latin.shortName = QStringLiteral("Pi Day");  // found by its short name only
  latin.month = 3;
  latin.day = 14;
  latin.enable = true;
  ASSERT_TRUE(f.store().create(latin).ok);
  page.loadHolidays();
  page.searchField()->setText(QStringLiteral("pI dAY"));
  EXPECT_EQ(page.holidaysByTab(0).size(), 1u);
  page.searchField()->setText(QStringLiteral("没有这样的节日"));
  EXPECT_TRUE(page.holidaysByTab(0).empty());
  ASSERT_NE(page.emptyView(0), nullptr);
  // The empty state's tonal button: a plus icon and "添加节日".
  auto* add = page.emptyView(0)->findChild<QPushButton*>(QStringLiteral("holiday_empty_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), QStringLiteral("添加节日"));
  EXPECT_FALSE(add->icon().isNull());
  // Below the embedded form's top bar, a divider of half a pixel: half strength on a plain screen.
  auto* divider = page.findChild<QWidget*>(QStringLiteral("holiday_divider"));
  ASSERT_NE(divider, nullptr);
  EXPECT_EQ(divider->height(), 1);
  QImage line(divider->size(), QImage::Format_ARGB32_Premultiplied);
  line.fill(Qt::transparent);
  divider->render(&line, {}, {}, QWidget::DrawChildren);  // the line alone, over nothing
  const QColor drawn = line.pixelColor(line.width() / 2, 0);
  EXPECT_NEAR(drawn.alphaF(), 0.6 * 0.5, 0.08) << drawn.name(QColor::HexArgb).toStdString();
  page.setSearching(false);
  EXPECT_TRUE(page.searchQuery().isEmpty());
  EXPECT_EQ(page.holidaysByTab(0).size(), solar + 1);
}

// The full page (opened from the upcoming holidays over the window, or pushed on a
// page stack) has a back control at the left of its bar, hidden while searching;
// the settings section has none.
TEST(HolidayManagePage, TheFullPageHasABackControlThatClosesIt) {
  HolidayFixture f;
  f.window.show();
  {
    auto* page = new HolidayManagePage(*f.engine, false);
    auto* card = new OvDialogCard(*f.engine, 0);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    bool closed = false;
    auto* dialog = new OvModalDialog(*f.engine, &f.window, card, [&](std::optional<QVariant>) { closed = true; });
    dialog->fillWindow();
    dialog->open();
    auto* back = page->findChild<OvAppBarActionButton*>(QStringLiteral("holiday_back"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(waitUntil([&] { return back->isVisible(); }));
    EXPECT_EQ(back->tooltip()->text().message, QStringLiteral("返回"));
    EXPECT_LT(back->mapTo(page, QPoint(0, 0)).x(), page->width() / 4) << "at the left of the bar";
    page->setSearching(true);
    EXPECT_FALSE(back->isVisible()) << "the search row has no back control";
    // On the full page the clear mark gives the keys back to the field.
    page->searchField()->setText(QStringLiteral("春"));
    auto* clear = page->findChild<OvAppBarActionButton*>(QStringLiteral("holiday_search_clear"));
    ASSERT_TRUE(clear && clear->isVisible());
    page->setFocus();
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    EXPECT_TRUE(page->searchField()->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return page->searchField()->hasFocus(); }));
    page->setSearching(false);
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    EXPECT_TRUE(waitUntil([&] { return closed; }));
  }
  {
    auto* root = new QWidget;
    OvNavigator nav(root, &f.window);
    nav.resize(f.window.size());
    nav.show();
    auto* page = new HolidayManagePage(*f.engine, false);
    nav.push(page);
    ASSERT_EQ(nav.depth(), 2);
    auto* back = page->findChild<OvAppBarActionButton*>(QStringLiteral("holiday_back"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(waitUntil([&] { return back->isVisible(); }));
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    EXPECT_TRUE(waitUntil([&] { return nav.depth() == 1; }));
  }
  HolidayManagePage section(*f.engine, true, &f.window);
  EXPECT_EQ(section.findChild<OvAppBarActionButton*>(QStringLiteral("holiday_back")), nullptr);
  // In both forms the tab bar stands in the middle of the bar.
  section.resize(720, 640);
  section.show();
  drainEvents(30);
  auto* tabs = section.findChild<QWidget*>(QStringLiteral("holiday_tab_bar"));
  ASSERT_NE(tabs, nullptr);
  EXPECT_NEAR(tabs->mapTo(&section, tabs->rect().center()).x(), section.width() / 2.0, 2.0);
  EXPECT_EQ(tabs->width(), std::clamp(720 - 224, 240, 340));
  auto* full = new HolidayManagePage(*f.engine, false, &f.window);
  full->resize(900, 620);
  full->show();
  drainEvents(30);
  auto* fullTabs = full->findChild<QWidget*>(QStringLiteral("holiday_tab_bar"));
  EXPECT_NEAR(fullTabs->mapTo(full, fullTabs->rect().center()).x(), full->width() / 2.0, 2.0);
}

// Scrolled to its end at the window's smallest size, the full page's last card
// stops above the floating add button, so its switch can still be reached.
TEST(HolidayManagePage, TheLastCardsSwitchStaysClearOfTheAddButton) {
  HolidayFixture f;
  f.window.resize(900, 620);
  HolidayManagePage page(*f.engine, false, &f.window);
  page.resize(f.window.size());
  f.window.show();
  auto* fab = page.findChild<QWidget*>(QStringLiteral("holiday_create_fab"));
  ASSERT_NE(fab, nullptr);
  ASSERT_GT(page.holidaysByTab(0).size(), 8u) << "more cards than fit";
  auto* last = page.findChild<QWidget*>(QStringLiteral("holiday_card_%1").arg(page.holidaysByTab(0).back().id));
  ASSERT_NE(last, nullptr);
  QScrollArea* scroll = nullptr;
  for (QWidget* w = last; w && !scroll; w = w->parentWidget()) scroll = qobject_cast<QScrollArea*>(w);
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  drainEvents(5);
  auto* toggle = last->findChild<OvBoolControl*>();
  ASSERT_NE(toggle, nullptr);
  const QRect switchRect(toggle->mapTo(&page, QPoint(0, 0)), toggle->size());
  const QRect fabRect(fab->mapTo(&page, QPoint(0, 0)), fab->size());
  EXPECT_FALSE(switchRect.intersects(fabRect));
  EXPECT_LE(switchRect.bottom(), fabRect.top());
}

TEST(HolidayManagePage, RememberHolidaysAppearInNoTab) {
  HolidayFixture f;
  HolidayItem personal;
  personal.type = HolidayType::remember;
  personal.name = QStringLiteral("纪念日甲");
  personal.year = 2020;
  personal.month = 5;
  personal.day = 20;
  personal.enable = true;
  ASSERT_TRUE(f.store().create(personal).ok);
  HolidayManagePage page(*f.engine, true);
  for (int tab = 0; tab < 3; ++tab)
    for (const auto& h : page.holidaysByTab(tab)) EXPECT_NE(h.name, QStringLiteral("纪念日甲"));
  EXPECT_EQ(HolidayManagePage::holidayDateText(*f.engine, personal), QStringLiteral("2020年5月20日"));
  HolidayItem lunar;
  lunar.type = HolidayType::lunar;
  lunar.month = 1;
  lunar.day = 1;
  EXPECT_EQ(HolidayManagePage::holidayDateText(*f.engine, lunar), QStringLiteral("正月初一"));
}

TEST(HolidayManagePage, CreateThroughTheEditor) {
  HolidayFixture f;
  HolidayManagePage page(*f.engine, true, &f.window);
  page.resize(720, 640);
  f.window.show();
  const size_t before = f.store().getAll().size();
  page.addHoliday();
  HolidayEditPage* editor = openEditor(page);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->selectedType(), HolidayType::solar);
  EXPECT_EQ(editor->dateString(), QStringLiteral("3月10日"));  // today
  EXPECT_EQ(editor->priority(), 0);
  editor->nameField()->setText(QStringLiteral("  结婚纪念日 "));
  editor->setDate(6, 18);
  editor->prioritySlider()->setValue(7);
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  EXPECT_EQ(f.store().getAll().size(), before + 1);
  const auto saved = f.byName(QStringLiteral("结婚纪念日"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->shortName, QStringLiteral("结婚纪念日"));  // empty short name: the name
  EXPECT_EQ(saved->month, 6);
  EXPECT_EQ(saved->day, 18);
  EXPECT_EQ(saved->year, 0);
  EXPECT_EQ(saved->priority, 7);
  EXPECT_TRUE(saved->enable);
  EXPECT_FALSE(saved->lunar);
  EXPECT_EQ(page.openDialog(), nullptr);
  EXPECT_NE(page.cardFor(saved->id), nullptr);  // the page reloaded
  EXPECT_EQ(f.engine->get<AdaptiveOperationFeedback>().currentMessage(), QStringLiteral("节日已创建"));
  // The new holiday survives a reload from holiday.db.
  ASSERT_TRUE(f.store().reload().ok);
  EXPECT_TRUE(f.byName(QStringLiteral("结婚纪念日")));
}

TEST(HolidayManagePage, CreateLunarAndWeekdayRules) {
  HolidayFixture f;
  HolidayManagePage page(*f.engine, false, &f.window);
  page.resize(720, 640);
  f.window.show();
  page.addHoliday();
  HolidayEditPage* editor = openEditor(page);
  ASSERT_NE(editor, nullptr);
  editor->nameField()->setText(QStringLiteral("外婆生日"));
  editor->setSelectedType(HolidayType::lunar);
  editor->setDate(3, 15);
  EXPECT_EQ(editor->dateString(), QStringLiteral("三月十五"));
  editor->saveHoliday();
  auto lunar = f.byName(QStringLiteral("外婆生日"));
  ASSERT_TRUE(lunar);
  EXPECT_EQ(lunar->type, HolidayType::lunar);
  EXPECT_TRUE(lunar->lunar);

  page.addHoliday();
  editor = openEditor(page);
  ASSERT_NE(editor, nullptr);
  editor->nameField()->setText(QStringLiteral("父亲节"));
  editor->setSelectedType(HolidayType::variation);
  editor->monthBox()->setCurrentIndex(5);  // 6月
  Q_EMIT editor->monthBox()->activated(5);
  Q_EMIT editor->weekBox()->activated(2);     // 第3周
  Q_EMIT editor->weekdayBox()->activated(6);  // 星期日
  editor->saveHoliday();
  auto rule = f.byName(QStringLiteral("父亲节"));
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->type, HolidayType::variation);
  EXPECT_EQ(rule->year, 6);
  EXPECT_EQ(rule->month, 3);
  EXPECT_EQ(rule->day, 0);  // Sunday is stored as 0
}

TEST(HolidayManagePage, EditKeepsStarAndSwitchesOn) {
  HolidayFixture f;
  HolidayItem h;
  h.type = HolidayType::solar;
  h.name = QStringLiteral("旧名字");
  h.shortName = QStringLiteral("旧");
  h.month = 4;
  h.day = 2;
  h.enable = false;
  h.isStar = true;
  h.priority = 4;
  ASSERT_TRUE(f.store().create(h).ok);
  HolidayManagePage page(*f.engine, true, &f.window);
  page.resize(720, 640);
  f.window.show();
  page.editHoliday(h);
  HolidayEditPage* editor = openEditor(page);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->nameField()->text(), QStringLiteral("旧名字"));
  EXPECT_EQ(editor->priority(), 4);
  editor->nameField()->setText(QStringLiteral("新名字"));
  editor->shortNameField()->setText(QStringLiteral("新"));
  QTest::keyClick(editor->nameField(), Qt::Key_Return);  // Enter saves
  const auto saved = f.store().getHoliday(h.id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, QStringLiteral("新名字"));
  EXPECT_EQ(saved->shortName, QStringLiteral("新"));
  EXPECT_TRUE(saved->enable);
  EXPECT_TRUE(saved->isStar);  // the star is kept
  EXPECT_EQ(f.engine->get<AdaptiveOperationFeedback>().currentMessage(), QStringLiteral("节日已更新"));
  // Enabled and starred: first of the solar tab.
  EXPECT_EQ(page.holidaysByTab(0).front().id, h.id);
}

TEST(HolidayManagePage, EscapeCancelsWithoutSaving) {
  HolidayFixture f;
  HolidayManagePage page(*f.engine, true, &f.window);
  page.resize(720, 640);
  f.window.show();
  const auto before = f.store().getAll();
  page.addHoliday();
  ASSERT_NE(page.openDialog(), nullptr);
  openEditor(page)->nameField()->setText(QStringLiteral("不保存"));
  QTest::keyClick(page.openDialog(), Qt::Key_Escape);
  EXPECT_EQ(page.openDialog(), nullptr);
  EXPECT_EQ(f.store().getAll(), before);
}

TEST(HolidayManagePage, DeleteAfterConfirmation) {
  HolidayFixture f;
  HolidayManagePage page(*f.engine, true, &f.window);
  page.resize(720, 640);
  f.window.show();
  const auto target = f.byName(QStringLiteral("愚人节"));
  ASSERT_TRUE(target);
  // Cancelled: nothing changes.
  page.deleteHoliday(*target);
  ASSERT_NE(page.openDialog(), nullptr);
  auto* confirm = page.openDialog()->findChild<DeleteConfirmDialog*>();
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(f.store().getHoliday(target->id));
  // Confirmed: gone from the store and the page.
  page.deleteHoliday(*target);
  confirm = page.openDialog()->findChild<DeleteConfirmDialog*>();
  QTest::mouseClick(confirm->deleteButton(), Qt::LeftButton);
  EXPECT_FALSE(f.store().getHoliday(target->id));
  EXPECT_EQ(page.cardFor(target->id), nullptr);
  EXPECT_EQ(f.engine->get<AdaptiveOperationFeedback>().currentMessage(), QStringLiteral("节日已删除"));
  EXPECT_EQ(f.engine->get<AdaptiveOperationFeedback>().currentDurationMs(), 4000);
  ASSERT_TRUE(f.store().reload().ok);
  EXPECT_FALSE(f.store().getHoliday(target->id));
}

TEST(HolidayManagePage, ToggleShowsAtOnceThenSaves) {
  HolidayFixture f(false, true);  // with the real waits
  HolidayManagePage page(*f.engine, true, &f.window);
  page.resize(720, 640);
  f.window.show();
  const auto target = f.byName(QStringLiteral("元旦"));
  ASSERT_TRUE(target && target->enable);
  HolidayCard* card = page.cardFor(target->id);
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->toggle(), Qt::LeftButton);
  EXPECT_EQ(page.pendingEnable(target->id), std::optional<bool>(false));
  EXPECT_FALSE(card->shownEnabled());
  EXPECT_TRUE(f.store().getHoliday(target->id)->enable);  // not yet written
  EXPECT_TRUE(waitUntil([&] { return page.animatingHolidayId() == target->id; }, 1000));
  EXPECT_FALSE(card->toggle()->isInteractive());  // no switching during the leave animation
  EXPECT_TRUE(waitUntil([&] { return !f.store().getHoliday(target->id)->enable; }, 2000));
  EXPECT_FALSE(page.pendingEnable(target->id).has_value());
  // Disabled holidays come after the enabled ones.
  const auto solar = page.holidaysByTab(0);
  EXPECT_EQ(solar.back().enable, false);
  EXPECT_TRUE(waitUntil([&] { return page.cardFor(target->id) != nullptr; }, 1000));
}

// A switch whose save fails: the card shows the stored state again, says why, and
// keeps its swipe actions, which only the leave animation takes away.
TEST(HolidayManagePage, AToggleThatFailsToSaveKeepsTheCardAndItsActions) {
  HolidayFixture f(false, true);
  HolidayManagePage page(*f.engine, true, &f.window);
  page.resize(720, 640);
  f.window.show();
  const auto target = f.byName(QStringLiteral("元旦"));
  ASSERT_TRUE(target && target->enable);
  {  // Another writer makes every change of the file fail.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(HolidayManager::databasePath(f.dir.path()).toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE UPDATE ON holiday BEGIN SELECT RAISE(ABORT, '磁盘已满'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  HolidayCard* card = page.cardFor(target->id);
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->swipeCell()->actions().size(), 2);
  QTest::mouseClick(card->toggle(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page.animatingHolidayId() == target->id; }, 1000));
  EXPECT_TRUE(card->swipeCell()->actions().isEmpty());  // none while it leaves
  ASSERT_TRUE(waitUntil([&] { return !page.animatingHolidayId().has_value(); }, 2000));
  EXPECT_TRUE(f.engine->get<AdaptiveOperationFeedback>().currentMessage().startsWith(QStringLiteral("更新失败: ")));
  ASSERT_EQ(page.cardFor(target->id), card);
  EXPECT_TRUE(card->shownEnabled());
  EXPECT_TRUE(card->toggle()->isInteractive());
  EXPECT_EQ(card->leaveProgress(), 0);
  QStringList labels;
  for (const auto& action : card->swipeCell()->actions()) labels << action.label;
  EXPECT_EQ(labels, (QStringList{QStringLiteral("编辑"), QStringLiteral("删除")}));
}

// The date input eases to the height of its new contents over 220 ms when the
// kind of date changes.
TEST(HolidayEditPage, TheDateInputResizesSmoothly) {
  HolidayFixture f(false, true);  // with the real waits
  HolidayManagePage page(*f.engine, true, &f.window);
  page.resize(720, 640);
  f.window.show();
  page.addHoliday();
  HolidayEditPage* editor = openEditor(page);
  ASSERT_NE(editor, nullptr);
  const int solar = editor->dateInputHeight();
  EXPECT_EQ(solar, editor->dateInputTargetHeight());
  editor->setSelectedType(HolidayType::variation);
  const int variation = editor->dateInputTargetHeight();
  ASSERT_NE(variation, solar);
  EXPECT_EQ(editor->dateInputHeight(), solar);  // it starts where it stood
  EXPECT_TRUE(waitUntil([&] { return editor->dateInputHeight() == variation; }, 2000));
}

TEST(HolidayEditPage, BadInputSavesNothing) {
  HolidayFixture f;
  HolidayManagePage page(*f.engine, true, &f.window);
  page.resize(720, 640);
  f.window.show();
  const auto before = f.store().getAll();
  page.addHoliday();
  HolidayEditPage* editor = openEditor(page);
  ASSERT_NE(editor, nullptr);
  // Blank name.
  editor->nameField()->setText(QStringLiteral("   "));
  editor->saveHoliday();
  EXPECT_FALSE(editor->nameError()->isHidden());
  EXPECT_EQ(editor->nameError()->text(), QStringLiteral("请输入节日名称"));
  EXPECT_EQ(f.store().getAll(), before);
  // An impossible solar date (a lunar 二月三十 carried over to the solar tab).
  editor->nameField()->setText(QStringLiteral("不存在的日子"));
  editor->setSelectedType(HolidayType::lunar);
  editor->setDate(2, 30);
  editor->setSelectedType(HolidayType::solar);
  editor->saveHoliday();
  EXPECT_TRUE(editor->nameError()->isHidden());
  EXPECT_FALSE(editor->dateError()->isHidden());
  EXPECT_EQ(editor->dateError()->text(), QStringLiteral("2月没有30日"));
  EXPECT_EQ(f.store().getAll(), before);
  // A solar 31 carried over to the lunar tab.
  editor->setDate(1, 31);
  editor->setSelectedType(HolidayType::lunar);
  editor->saveHoliday();
  EXPECT_EQ(editor->dateError()->text(), QStringLiteral("农历日期只有初一到三十"));
  EXPECT_EQ(f.store().getAll(), before);
  EXPECT_NE(page.openDialog(), nullptr);  // still open with the input
}

TEST(HolidayDateCheck, Rules) {
  EXPECT_FALSE(holidayDateError(HolidayType::solar, 2, 29));  // yearly Feb 29 is allowed
  EXPECT_EQ(holidayDateError(HolidayType::solar, 4, 31), QStringLiteral("4月没有31日"));
  EXPECT_EQ(holidayDateError(HolidayType::solar, 13, 1), QStringLiteral("请选择有效的月份"));
  // A lunar 三十 is a yearly rule whatever this year's month holds.
  EXPECT_FALSE(holidayDateError(HolidayType::lunar, 11, 30));
  EXPECT_FALSE(holidayDateError(HolidayType::lunar, 12, 30));
  EXPECT_FALSE(holidayDateError(HolidayType::lunar, 12, 29));
  EXPECT_EQ(holidayDateError(HolidayType::lunar, 1, 31), QStringLiteral("农历日期只有初一到三十"));
  EXPECT_EQ(holidayDateError(HolidayType::lunar, 0, 1), QStringLiteral("请选择有效的月份"));
  EXPECT_FALSE(holidayDateError(HolidayType::variation, 0, 0));
}

}  // namespace
