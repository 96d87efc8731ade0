#include "app/home_tabs.h"
#include "app/ui/home_page.h"
#include "app/ui/tools_popover.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/list_view/event_list_view.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/month_grid/ui/month_view.h"
#include "calendar/create_schedule_model.h"
#include "calendar/search/ui/calendar_event_search_page.h"
#include "calendar/search/ui/search_result_list.h"
#include "calendar/ui/popup_event_info.h"
#include "calendar/ui/calendar_page.h"
#include "calendar/ui/popup_event_list.h"
#include "common/ui/common_dialog.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/styled_tab_bar.h"
#include "keyboard_app.h"
#include "record/record_manager.h"
#include "settings/settings_manager.h"
#include "settings/ui/settings_page.h"
#include "todo/todo_manager.h"
#include "todo/ui/todo_row_list.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

std::string focusName() {
  QWidget* w = QApplication::focusWidget();
  if (!w) return std::string("(none), active ") + (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
  return QString(QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName()).toStdString();
}

// The visible dialog other than `besides`, once one shows.
OvModalDialog* nextDialog(KeyboardApp& f, const QList<OvModalDialog*>& besides = {}) {
  OvModalDialog* found = nullptr;
  waitUntil([&] {
    for (auto* d : f.window.findChildren<OvModalDialog*>())
      if (d->isVisible() && d->isWindow() && !besides.contains(d)) found = d;
    return found != nullptr;
  });
  return found;
}

// Answers a delete confirmation with the keys: Tab to its delete button, then Space.
bool confirmWithKeys(KeyboardApp& f, const QList<OvModalDialog*>& besides = {}) {
  OvModalDialog* dialog = nextDialog(f, besides);
  if (!dialog || !KeyboardApp::activate(dialog) || !waitUntil([&] { return QApplication::activeWindow() == dialog; }))
    return false;
  if (!f.tabUntil([&](QWidget* w) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        return b && b->window() == dialog && (b->text() == QStringLiteral("删除") || b->text() == QStringLiteral("确定"));
      }, false, 30))
    return false;
  f.press(Qt::Key_Space);
  return true;
}

EventPtr addEvent(KeyboardApp& f, const QString& id, const QString& title, const DateTime& start) {
  CalendarEventFields fields;
  fields.id = id;
  fields.title = title;
  fields.start = start;
  fields.end = start.addMinutes(30);
  auto event = std::make_shared<CalendarEvent>(fields);
  bool added = false;
  f.engine.get<EventManager>().addEvent(event, [&](const QString&) { added = true; });
  waitUntil([&] { return added; });
  return event;
}

bool eventExists(KeyboardApp& f, const QString& id) {
  for (const auto& e : f.engine.get<EventManager>().getAllEvents())
    if (e->id == id) return true;
  return false;
}

// The visible widget of class W under `root` for which `take` holds, or null.
template <class W>
W* shown(QWidget* root, const std::function<bool(W*)>& take = {}) {
  for (W* w : root->findChildren<W*>())
    if (w->isVisible() && (!take || take(w))) return w;
  return nullptr;
}

}  // namespace

// The to-do list's rows are reached with the arrows, and Space on one ticks it off
// as a click on its circle does (the list used to take the focus as a whole, and
// no key reached a row).
TEST(KeyboardLists, AToDoIsCompletedWithSpaceOnItsRow) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  for (const char* title : {"Milk", "Bread"}) {
    TodoItemFields fields;
    fields.id = QString::fromLatin1(title).toLower();
    fields.title = QString::fromLatin1(title);
    std::optional<QString> added;
    f.engine.get<TodoManager>().addTodo(TodoItem(fields), [&](const QString& error) { added = error; });
    ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
  }
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("tab_todo")))) << focusName();
  f.press(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return f.app->homePage()->selectedTab() == HomeTabs::todo; }));
  TodoRowList* list = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    list = shown<TodoRowList>(&f.window, [](TodoRowList* l) { return l->accessibleRowCount() >= 2; });
    return list != nullptr;
  }));
  ASSERT_TRUE(f.tabUntil([&](QWidget* w) { return w == list; })) << focusName();
  ItemViewKeys* keys = ItemViewKeys::of(list);
  ASSERT_NE(keys, nullptr);
  f.press(Qt::Key_End);
  EXPECT_EQ(keys->current(), list->accessibleRowCount() - 1);
  f.press(Qt::Key_Home);
  EXPECT_EQ(keys->current(), 0);
  EXPECT_TRUE(keys->markShown());
  // The current row is what a screen reader hears as focused.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(node->focusChild(), nullptr);
  EXPECT_EQ(node->focusChild()->text(QAccessible::Name), list->accessibleRowName(0));
  f.press(Qt::Key_Down);
  ASSERT_EQ(keys->current(), 1);
  const QString title = list->accessibleRowName(1);
  f.press(Qt::Key_Space);
  auto& todos = f.engine.get<TodoManager>();
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& t : todos.getAllTodos())
      if (t->title == title) return t->isCompleted;
    return false;
  })) << title.toStdString();
}

// The agenda's entries are reached with the arrows, and Delete asks and deletes as
// the entry's menu does; the day popup's entries are Tab stops that do the same.
TEST(KeyboardLists, AnEventIsDeletedWithTheDeleteKeyFromTheAgendaAndTheDayPopup) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  const QDate today = f.today();
  addEvent(f, QStringLiteral("standup"), QStringLiteral("站会"), DateTime::local(today.year(), today.month(), today.day(), 9));
  addEvent(f, QStringLiteral("review"), QStringLiteral("评审"), DateTime::local(today.year(), today.month(), today.day(), 15));
  f.app->homePage()->selectTab(HomeTabs::calendar);
  auto* page = f.app->homePage()->findChild<CalendarPage*>();
  ASSERT_NE(page, nullptr);

  // The agenda.
  page->selectView(CalendarView::list);
  EventListView* agenda = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    agenda = shown<EventListView>(page);
    return agenda && agenda->controller().groups().entryCount() >= 2 && agenda->rowRect(QStringLiteral("review"));
  }));
  ASSERT_TRUE(KeyboardApp::activate(&f.window));
  ASSERT_TRUE(f.tabUntil([&](QWidget* w) { return w == agenda; })) << focusName();
  ItemViewKeys* keys = ItemViewKeys::of(agenda);
  ASSERT_NE(keys, nullptr);
  const QAccessibleInterface* node = QAccessible::queryAccessibleInterface(agenda);
  int review = -1;
  for (int i = 0; i < node->childCount(); ++i)
    if (node->child(i)->text(QAccessible::Name).contains(QStringLiteral("评审"))) review = i;
  ASSERT_GE(review, 0) << "the agenda's rows are named by what they show";
  f.press(Qt::Key_Home);
  while (keys->current() < review) f.press(Qt::Key_Down);
  ASSERT_EQ(keys->current(), review);
  f.press(Qt::Key_Delete);
  ASSERT_TRUE(confirmWithKeys(f)) << focusName();
  EXPECT_TRUE(waitUntil([&] { return !eventExists(f, QStringLiteral("review")); }));
  // The deletion reaches the views after the store's 300 ms debounce: let it land
  // before the day popup opens, or the popup builds its rows again under the keys.
  drainEvents(450);

  // The month's day popup.
  ASSERT_TRUE(KeyboardApp::activate(&f.window));
  page->selectView(CalendarView::month);
  MonthView* grid = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    grid = shown<MonthView>(page);
    return grid && grid->monthHeight() > 0;
  }));
  grid->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return f.focus() == grid; })) << focusName();
  f.press(Qt::Key_Home);
  f.press(Qt::Key_Return);
  // The popup builds its rows again as the store answers: the row is looked up each time.
  const auto standup = [&] {
    return shown<PopupEventWidget>(&f.window, [](PopupEventWidget* r) { return r->event().id == QLatin1String("standup"); });
  };
  // Waits for the row as the popup shows it now: any turn of the loop may have built it again.
  PopupEventWidget* row = nullptr;
  const auto rowShown = [&] { return (row = standup()) != nullptr; };
  ASSERT_TRUE(waitUntil(rowShown)) << "the day popup shows the entry";
  QWidget* popup = row->window();
  ASSERT_TRUE(KeyboardApp::activate(popup));
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == popup; }));
  ASSERT_TRUE(waitUntil(rowShown));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::Button);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name).contains(QStringLiteral("站会")));
  ASSERT_TRUE(f.tabUntil([&](QWidget* w) { return w == standup(); }, false, 20)) << focusName();
  const QList<OvModalDialog*> open = f.window.findChildren<OvModalDialog*>();
  f.press(Qt::Key_Delete);
  ASSERT_TRUE(confirmWithKeys(f, open)) << focusName();
  EXPECT_TRUE(waitUntil([&] { return !eventExists(f, QStringLiteral("standup")); }));
}

// Each arrow on 显示模式 changes the theme and builds the page again; the new
// switch takes the focus, so the next arrow changes it again with no Tab between
// (the focus used to be lost with the old switch).
TEST(KeyboardLists, TheThemeChangesTwiceWithTheArrowsAndNoTabBetween) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  auto& settings = f.engine.get<SettingsManager>();
  settings.setThemeMode(AppThemeMode::system);
  f.app->homePage()->openSettingsDialog();
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    dialog = f.window.findChild<OvModalDialog*>(QStringLiteral("settings_dialog"));
    return dialog && dialog->isVisible() && QApplication::activeWindow() == dialog;
  }));
  // The sections are one group: Tab stops on the chosen one, the arrows choose another.
  auto* sections = dialog->findChild<SettingsPage*>();
  ASSERT_NE(sections, nullptr);
  ASSERT_TRUE(f.tabUntil([&](QWidget* w) { return sections->sidebarRows().contains(qobject_cast<QAbstractButton*>(w)); }))
      << focusName();
  for (int i = 0; i < 12 && sections->sections().value(sections->currentIndex()) != QStringLiteral("外观设置"); ++i)
    f.press(Qt::Key_Down);
  ASSERT_EQ(sections->sections().value(sections->currentIndex()), QStringLiteral("外观设置"));
  ASSERT_TRUE(waitUntil([&] { return sections->currentSection() && sections->currentSection()->isVisible(); }));
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("appearance_theme_mode")))) << focusName();
  for (const AppThemeMode wanted : {AppThemeMode::light, AppThemeMode::dark}) {
    const QPointer<QWidget> before = f.focus();
    f.press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return settings.themeMode() == wanted; })) << int(wanted) << " " << focusName();
    // The switch built in the old one's place has the focus.
    EXPECT_TRUE(waitUntil([&] {
      return f.focus() && f.focus() != before && f.focus()->objectName() == QLatin1String("appearance_theme_mode") &&
             f.focus()->isVisible();
    })) << focusName();
  }
  dialog->closeWith(std::nullopt);
}

// A search typed on the calendar tab, its hit reached with Tab and opened with
// Return, as a click opens it (the hits took the focus as a whole, and no key
// reached one).
TEST(KeyboardLists, ASearchHitOpensWithReturn) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  const QDate today = f.today();
  addEvent(f, QStringLiteral("standup"), QStringLiteral("Standup"), DateTime::local(today.year(), today.month(), today.day(), 9));
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("tab_calendar")))) << focusName();
  f.press(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return f.app->homePage()->selectedTab() == HomeTabs::calendar; }));
  f.press(Qt::Key_F, Qt::ControlModifier);
  CalendarEventSearchPage* search = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    search = shown<CalendarEventSearchPage>(&f.window);
    return search && QApplication::activeWindow() == search->window() && f.focus() == search->searchField();
  })) << focusName();
  f.type(QStringLiteral("Standup"));
  f.press(Qt::Key_Return);
  SearchResultList* hits = search->resultList();
  ASSERT_TRUE(waitUntil([&] { return hits->isVisible() && ItemViewKeys::of(hits)->rows().count() > 0; }));
  ASSERT_TRUE(f.tabUntil([&](QWidget* w) { return w == hits; }, false, 30)) << focusName();
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(hits);
  ASSERT_NE(node->focusChild(), nullptr) << "the hit is the accessible focus";
  EXPECT_TRUE(node->focusChild()->text(QAccessible::Name).contains(QStringLiteral("Standup")));
  f.press(Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] {
    auto* info = shown<PopupEventInfo>(&f.window);
    return info != nullptr;
  })) << "the hit's popover opens";
}

// A birthday made in the creation sheet with the keys alone: Tab reaches the
// date row, Space opens its picker, 确定 takes the day, and the save stores the
// birthday with it (the row was no Tab stop, so saving said 请选择日期).
TEST(KeyboardLists, ABirthdayIsSavedWithItsDateByKeysAlone) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  const int tab = int(CreateScheduleRules::tabTitles(true).indexOf(QStringLiteral("生日")));
  ASSERT_GE(tab, 0);
  f.app->homePage()->openCreateScheduleDesktop(tab);
  ASSERT_TRUE(waitUntil([&] { return f.sheet() && f.sheet()->currentIndex() == tab && qobject_cast<QLineEdit*>(f.focus()); }))
      << focusName();
  f.type(QStringLiteral("Ming"));
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("special_event_date_row")))) << focusName();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(f.focus())->role(), QAccessible::Button);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(f.focus())->text(QAccessible::Name).isEmpty());
  OvModalDialog* sheet = OvModalDialog::of(f.sheet());
  f.press(Qt::Key_Space);
  const QPointer<OvModalDialog> picker = nextDialog(f, {sheet});
  ASSERT_NE(picker, nullptr) << "the date picker opens";
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == picker; })) << focusName();
  ASSERT_TRUE(f.tabUntil([&](QWidget* w) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b && b->window() == picker && b->text() == QStringLiteral("确定");
  }, false, 40)) << focusName();
  f.press(Qt::Key_Space);
  // It goes once it answers; the sheet, brought forward as the window manager
  // does, has the keys again on the row they left.
  ASSERT_TRUE(waitUntil([&] { return !picker || !picker->isVisible(); }));
  ASSERT_TRUE(KeyboardApp::activate(sheet));
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet; })) << focusName();
  EXPECT_TRUE(waitUntil([&] { return f.focus() && f.focus()->objectName() == QLatin1String("special_event_date_row"); }))
      << focusName();
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("special_event_save")))) << focusName();
  f.press(Qt::Key_Space);
  EventPtr saved;
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& e : f.engine.get<EventManager>().getAllEvents())
      if (e->title == QLatin1String("Ming") && e->specialData) saved = e;
    return saved != nullptr;
  })) << "the birthday is stored; " << f.toast().toStdString();
}

// A tracker entry made in the creation sheet with the keys alone: the arrows on
// the sheet's tabs reach 追踪, and Tab goes from the name through the value to
// the form's own 创建, which stores the entry and closes the sheet (the sheet's
// tabs took no keys, and the form showed no save control at all).
TEST(KeyboardLists, ATrackerEntryIsAddedByKeysAlone) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  f.app->homePage()->openCreateScheduleDesktop(0);
  ASSERT_TRUE(waitUntil([&] { return f.sheet() && f.sheet()->currentIndex() == 0 && f.focus(); })) << focusName();
  OvModalDialog* sheet = OvModalDialog::of(f.sheet());
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet; })) << focusName();
  ASSERT_TRUE(f.tabUntil([](QWidget* w) { return qobject_cast<StyledTabBar*>(w) != nullptr; }, /*back=*/true, 40))
      << focusName();
  QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(f.focus());
  ASSERT_EQ(tabs->childCount(), CreateScheduleRules::tabTitles(true).size());
  f.press(Qt::Key_End);
  const int record = int(CreateScheduleRules::tabTitles(true).indexOf(QStringLiteral("追踪")));
  ASSERT_TRUE(waitUntil([&] { return f.sheet()->currentIndex() == record; }));
  EXPECT_TRUE(tabs->child(record)->state().selected) << "a screen reader hears which tab is chosen";
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("recordFormName")), false, 40)) << focusName();
  f.type(QStringLiteral("Run"));
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("recordFormValue")), false, 20)) << focusName();
  f.type(QStringLiteral("5"));
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("recordFormSave")), false, 20)) << focusName();
  f.press(Qt::Key_Space);
  auto& records = f.engine.get<RecordManager>();
  EXPECT_TRUE(waitUntil([&] {
    const QList<RecordItem> stored = records.getRecordListByName(QStringLiteral("Run"));
    return stored.size() == 1 && stored.first().value == QLatin1String("5");
  })) << f.toast().toStdString();
  EXPECT_TRUE(waitUntil([&] { return !f.sheet(); })) << "the sheet closes once the entry is stored";
}

// The tools popover's tiles are a grid for the arrows: Right and Left a tile,
// Down and Up a row of four, Home and End the ends, each with the focus as Tab
// gives it; Space on a tile opens its tool as a click does.
TEST(KeyboardLists, TheToolsTilesMoveWithTheArrows) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  f.app->homePage()->railButton(QStringLiteral("tools"))->click();
  OvAnchoredPopover* popover = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    popover = OvAnchoredPopover::openOn(f.app->homePage());
    return popover && popover->isVisible();
  }));
  auto* body = popover->findChild<ToolsPopoverBody*>();
  ASSERT_NE(body, nullptr);
  const QList<ToolCell*> cells = body->cells();
  ASSERT_GE(cells.size(), 6);
  ASSERT_TRUE(f.tabUntil([&](QWidget* w) { return w == cells.first(); }, false, 30)) << focusName();
  const struct {
    Qt::Key key;
    int tile;
  } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 5}, {Qt::Key_Left, 4}, {Qt::Key_Up, 0},
               {Qt::Key_Left, 0},  {Qt::Key_End, int(cells.size()) - 1}, {Qt::Key_Home, 0}, {Qt::Key_Right, 1}};
  for (const auto& step : steps) {
    f.press(step.key);
    EXPECT_EQ(f.focus(), cells.at(step.tile)) << int(step.key) << " " << focusName();
  }
  const QString label = cells.at(1)->entry().label;
  const QList<OvModalDialog*> before = f.window.findChildren<OvModalDialog*>();
  f.press(Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] {
    for (auto* d : f.window.findChildren<OvModalDialog*>())
      if (d->isVisible() && !before.contains(d)) return true;
    return f.app->homePage()->selectedTab() != HomeTabs::calendar;
  })) << "Space on " << label.toStdString() << " opens its tool";
}
