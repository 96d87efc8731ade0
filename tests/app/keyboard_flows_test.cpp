#include "app/home_tabs.h"
#include "app/ui/home_page.h"
#include "calendar/calendar_view_notifiers.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/month_grid/ui/month_view.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/create_schedule_model.h"
#include "calendar/ui/calendar_page.h"
#include "calendar/ui/week_view/week_view.h"
#include "calendar/ui/year_view/mini_calendar.h"
#include "calendar/ui/year_view/year_view.h"
#include "entry_editor/ui/create_event_widget.h"
#include "entry_editor/ui/create_schedule.h"
#include "app/theme/app_image_theme_preset.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/styled_tab_bar.h"
#include "keyboard_app.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "note/note_manager.h"
#include "todo/todo_manager.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>


namespace {

// A list in a failure message, one entry a line.
std::string lines(const QStringList& list) { return list.join(QLatin1Char('\n')).toStdString(); }

// How a focused widget reads in a message.
std::string describe(QWidget* w) {
  if (!w) return "(none)";
  const QString name = w->objectName().isEmpty() ? w->accessibleName() : w->objectName();
  return QString(QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + name).toStdString();
}

// Where the keys go now: the focused widget and the active window.
std::string where() {
  QWidget* active = QApplication::activeWindow();
  return "focus " + describe(QApplication::focusWidget()) + ", active window " + describe(active) + ", popup " +
         describe(QApplication::activePopupWidget());
}

// The Tab order of `form` from `first` on, one step at a time, until the focus
// leaves the form or comes back to where it started.
QList<QWidget*> tabChain(KeyboardApp& f, QWidget* form, QWidget* first) {
  QList<QWidget*> chain;
  first->setFocus(Qt::TabFocusReason);
  if (!waitUntil([&] { return f.focus() == first; })) return chain;
  while (f.focus() && form->isAncestorOf(f.focus()) && !chain.contains(f.focus()) && chain.size() < 80) {
    chain << f.focus();
    f.press(Qt::Key_Tab);
  }
  return chain;
}

// The create sheet opened on `tab` (0 the event, 1 the to-do) and its showing description field.
QPlainTextEdit* openSheetDescription(KeyboardApp& f, int tab) {
  f.app->homePage()->openCreateScheduleDesktop(tab);
  if (!waitUntil([&] { return f.sheet() && f.sheet()->currentIndex() == tab; })) return nullptr;
  QPlainTextEdit* description = nullptr;
  for (auto* e : f.sheet()->findChildren<QPlainTextEdit*>())
    if (e->isVisible()) description = e;
  return description;
}

}  // namespace

// The description field is one of the form's fields for the Tab key: Tab and
// Ctrl+Tab go on to the next control, Shift+Tab and Ctrl+Shift+Tab back, and no
// tab character is typed (it used to take them all, and only Shift+Tab left it).
TEST(KeyboardFlows, TabAndCtrlTabLeaveTheDescriptionOfTheEventAndToDoEditors) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  for (int tab : {0, 1}) {
    QPlainTextEdit* description = openSheetDescription(f, tab);
    ASSERT_NE(description, nullptr);
    const QList<Qt::KeyboardModifiers> modifiers = {Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier,
                                                    Qt::ControlModifier | Qt::ShiftModifier};
    for (const Qt::KeyboardModifiers mods : modifiers) {
      description->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(waitUntil([&] { return f.focus() == description; }));
      f.press(Qt::Key_Tab, mods);
      EXPECT_NE(f.focus(), description) << "tab " << tab << " modifiers " << mods.toInt();
      EXPECT_FALSE(description->toPlainText().contains(QLatin1Char('\t'))) << "modifiers " << mods.toInt();
    }
    OvModalDialog::of(f.sheet())->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.sheet(); }));
  }
}

// The Tab order of the editors runs down the form: the description comes before
// the save button, and the save button is the form's last stop; past it Tab goes
// round to the sheet's tabs, its first stop.
TEST(KeyboardFlows, TheEditorsTabOrderRunsDownTheFormWithSaveLast) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  for (int tab : {0, 1}) {
    f.app->homePage()->openCreateScheduleDesktop(tab);
    ASSERT_TRUE(waitUntil([&] { return f.sheet() && f.sheet()->currentIndex() == tab; }));
    QLineEdit* title = nullptr;
    for (auto* e : f.sheet()->findChildren<QLineEdit*>())
      if (e->isVisible() && !title) title = e;
    ASSERT_NE(title, nullptr);
    // With a title, so that the save button is enabled and takes the focus.
    title->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return f.focus() == title; })) << where();
    f.type(QStringLiteral("Plan"));
    const QList<QWidget*> chain = tabChain(f, f.sheet(), title);
    std::string names;
    for (auto* w : chain) names += describe(w) + " → ";
    QWidget* description = nullptr;
    for (auto* e : f.sheet()->findChildren<QPlainTextEdit*>())
      if (e->isVisible()) description = e;
    QWidget* save = f.sheet()->findChild<QWidget*>(tab == 0 ? QStringLiteral("event_save") : QStringLiteral("todo_send"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(chain.contains(description)) << names;
    EXPECT_LT(chain.indexOf(description), chain.indexOf(save)) << names;
    ASSERT_GE(chain.size(), 2) << names;
    EXPECT_EQ(chain.at(chain.size() - 2), save) << names;
    EXPECT_TRUE(qobject_cast<StyledTabBar*>(chain.last())) << names;
    OvModalDialog::of(f.sheet())->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.sheet(); }));
  }
}

namespace {

// A control a screen reader lets the user act on.
bool interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::MenuItem:
      return true;
    default:
      return false;
  }
}

// How an accessible node reads in a failure message: "role class name in parent".
QString describe(QAccessibleInterface* node) {
  QObject* o = node->object();
  QObject* up = o ? o->parent() : nullptr;
  return QStringLiteral("%1 %2 %3 \"%4\" in %5 %6")
      .arg(int(node->role()), 0, 16)
      .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("-"))
      .arg(o ? o->objectName() : QString())
      .arg(node->text(QAccessible::Name))
      .arg(up ? QString::fromLatin1(up->metaObject()->className()) : QString())
      .arg(up ? up->objectName() : QString());
}

// The on/off value a switch or check box shows, or none for another control.
std::optional<bool> shownValue(QObject* o) {
  if (auto* c = qobject_cast<OvBoolControl*>(o)) return c->value().value_or(false);
  if (auto* t = qobject_cast<OvBoolTile*>(o)) return t->control()->value().value_or(false);
  if (auto* b = qobject_cast<QAbstractButton*>(o); b && b->isCheckable()) return b->isChecked();
  return std::nullopt;
}

// What a screen reader misses among the showing controls under `root`: an
// interactive control without a name; a switch or check box that is not a
// check box (or radio button) to it, not checkable, or whose checked state is not
// the one it shows.
QStringList accessibilityFaults(QAccessibleInterface* root, int depth = 0) {
  QStringList out;
  if (!root || depth > 60) return out;
  const QAccessible::State state = root->state();
  if (state.invisible) return out;
  if (interactive(root->role()) && !state.disabled && root->text(QAccessible::Name).trimmed().isEmpty())
    out << QStringLiteral("unnamed: ") + describe(root);
  const std::optional<bool> value = shownValue(root->object());
  if (value || root->role() == QAccessible::CheckBox) {
    // The desktop's screen readers are not told "checkable": the role tells it.
    if (root->role() != QAccessible::CheckBox && root->role() != QAccessible::RadioButton)
      out << QStringLiteral("a switch read as a plain button: ") + describe(root);
    if (!state.checkable) out << QStringLiteral("not checkable: ") + describe(root);
    else if (value && bool(state.checked) != *value) out << QStringLiteral("wrong checked state: ") + describe(root);
  }
  for (int i = 0; i < root->childCount(); ++i) out << accessibilityFaults(root->child(i), depth + 1);
  return out;
}

// The painted parts (cells, rows) of the hidden widgets under `root` that say they show.
QStringList hiddenPartsShowing(QWidget* root) {
  QStringList out;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (w->isVisible()) continue;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
    for (int i = 0; node && i < node->childCount(); ++i) {
      QAccessibleInterface* part = node->child(i);
      if (part && !part->object() && !part->state().invisible) out << describe(part) + QStringLiteral(" of a hidden ") + describe(node);
    }
  }
  return out;
}

// The showing nodes under `root` for which `take` holds.
QList<QAccessibleInterface*> showingNodes(QAccessibleInterface* root, const std::function<bool(QAccessibleInterface*)>& take,
                                          int depth = 0) {
  QList<QAccessibleInterface*> out;
  if (!root || depth > 60 || root->state().invisible) return out;
  if (take(root)) out << root;
  for (int i = 0; i < root->childCount(); ++i) out << showingNodes(root->child(i), take, depth + 1);
  return out;
}

}  // namespace

// The event's and the to-do's description fields, typed into on the sheet: one
// line while empty, a line higher for each line of text, then 120 high where
// they scroll.
TEST(KeyboardFlows, TheDescriptionFieldsGrowLineByLineUpTo120High) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  for (int tab : {0, 1}) {
    SCOPED_TRACE(tab);
    QPlainTextEdit* description = openSheetDescription(f, tab);
    ASSERT_NE(description, nullptr);
    description->setFocus(Qt::TabFocusReason);
    drainEvents(20);
    const int one = description->height();
    QTest::keyClicks(description, QStringLiteral("first"));
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, QStringLiteral("second"));
    ASSERT_TRUE(waitUntil([&] { return description->height() > one; }));
    const int two = description->height();
    const int line = two - one;
    EXPECT_GE(line, 14);
    EXPECT_LE(line, 24);
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, QStringLiteral("third"));
    ASSERT_TRUE(waitUntil([&] { return description->height() > two; }));
    EXPECT_EQ(description->height() - two, line);
    for (int i = 0; i < 10; ++i) QTest::keyClick(description, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return description->height() == 120; })) << description->height();
    EXPECT_GT(description->verticalScrollBar()->maximum(), 0);
    OvModalDialog::of(f.sheet())->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.sheet(); }));
  }
}

// What a screen reader finds in the main window (its calendar tab too), the event
// editor, the to-do sheet, the reminder picker and the settings: every showing
// control has a name, every switch and check box is checkable and tells whether it
// is on, and the parts of what is hidden do not show.
TEST(KeyboardAccessibility, EveryShowingControlOfTheMainScreensHasANameAndItsState) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&f.window);
  EXPECT_EQ(lines(accessibilityFaults(window)), "") << "main window";
  // The calendar tab's grids are made but hidden behind the first tab.
  EXPECT_EQ(lines(hiddenPartsShowing(&f.window)), "") << "main window";
  for (int tab : {0, 1}) {
    f.app->homePage()->openCreateScheduleDesktop(tab);
    ASSERT_TRUE(waitUntil([&] { return f.sheet() && f.sheet()->currentIndex() == tab; }));
    OvModalDialog* dialog = OvModalDialog::of(f.sheet());
    EXPECT_EQ(lines(accessibilityFaults(QAccessible::queryAccessibleInterface(dialog))), "") << "sheet tab " << tab;
    if (tab == 0) {
      auto* editor = f.sheet()->findChild<CreateEventWidget*>();
      ASSERT_NE(editor, nullptr);
      editor->reminderCard()->click();
      OvModalDialog* picker = nullptr;
      ASSERT_TRUE(waitUntil([&] {
        for (auto* d : f.window.findChildren<OvModalDialog*>())
          if (d->isVisible() && d != dialog) picker = d;
        return picker != nullptr;
      }));
      EXPECT_EQ(lines(accessibilityFaults(QAccessible::queryAccessibleInterface(picker))), "") << "reminder picker";
      // The 持续提醒 switch is named by its label and linked to it.
      auto* continuous = picker->findChild<OvBoolControl*>(QStringLiteral("item_continuous_reminder"));
      ASSERT_NE(continuous, nullptr);
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(continuous);
      EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("持续提醒"));
      const auto labels = node->relations(QAccessible::Label);
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const auto& r) {
        return r.first->role() == QAccessible::StaticText && r.first->text(QAccessible::Name) == QStringLiteral("持续提醒");
      })) << "the switch's label";
      picker->closeWith(std::nullopt);
      ASSERT_TRUE(waitUntil([&] { return !picker->isVisible(); }));
    }
    dialog->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.sheet(); }));
  }

  // The calendar tab: the calendar list's check boxes, each with its state.
  f.app->homePage()->selectTab(HomeTabs::calendar);
  ASSERT_TRUE(waitUntil([&] { return f.window.findChild<QWidget*>(QStringLiteral("account_category_list")) &&
                                     f.window.findChild<QWidget*>(QStringLiteral("account_category_list"))->isVisible(); }));
  EXPECT_EQ(lines(accessibilityFaults(window)), "") << "calendar tab";
  EXPECT_EQ(lines(hiddenPartsShowing(&f.window)), "") << "calendar tab";
  const auto boxes = showingNodes(window, [](QAccessibleInterface* n) {
    QAccessibleInterface* up = n->parent();
    return n->role() == QAccessible::CheckBox && up && up->object() &&
           up->object()->objectName() == QStringLiteral("account_category_list");
  });
  EXPECT_FALSE(boxes.isEmpty()) << "the calendar list's check boxes are in the tree";

  // The settings: their switches, those that are off among them, are checkable.
  f.press(Qt::Key_Comma, Qt::ControlModifier);
  OvModalDialog* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    settings = f.window.findChild<OvModalDialog*>(QStringLiteral("settings_dialog"));
    return settings && settings->isVisible();
  })) << where();
  QAccessibleInterface* settingsNode = QAccessible::queryAccessibleInterface(settings);
  EXPECT_EQ(lines(accessibilityFaults(settingsNode)), "") << "settings";
  const auto offSwitches = showingNodes(settingsNode, [](QAccessibleInterface* n) {
    const std::optional<bool> value = shownValue(n->object());
    return value && !*value;
  });
  EXPECT_FALSE(offSwitches.isEmpty()) << "the settings show a switch that is off";
  for (QAccessibleInterface* n : offSwitches) EXPECT_TRUE(n->state().checkable) << describe(n).toStdString();
  settings->closeWith(std::nullopt);
}

// The flows of a new user with the keys alone, each ending in the store; Return on the
// focused save button of the sheet presses it.
TEST(KeyboardFlows, AnEventIsMadeAndSavedWithKeysAlone) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  f.app->homePage()->setFocus(Qt::OtherFocusReason);
  f.press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return f.sheet() && f.focus() && f.focus()->objectName() == QLatin1String("event_title"); }))
      << where();
  f.type(QStringLiteral("Checkup"));
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("event_save")))) << where();
  f.press(Qt::Key_Return);
  auto& events = f.engine.get<EventManager>();
  EventPtr made;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& e : events.getAllEvents())
      if (e->title == QLatin1String("Checkup")) made = e;
    return made != nullptr;
  }));
  EXPECT_TRUE(waitUntil([&] { return !f.sheet(); }));
}

// Lines pasted into the middle of a title become one line with the caret just
// after what was pasted, in every title field: the sheet's event, to-do and
// special-day editors and the to-do page's quick input (the caret stood one
// further on for each line break folded away, or at the end of the text).
TEST(KeyboardFlows, LinesPastedIntoATitleBecomeOneLineWithTheCaretAfterThem) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  const auto pasteInto = [&](QLineEdit* field, const char* where) {
    field->setFocus(Qt::OtherFocusReason);
    field->setText(QStringLiteral("ab cd"));
    field->setCursorPosition(3);
    QApplication::clipboard()->setText(QStringLiteral("x\n\n  y"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    drainEvents();
    EXPECT_EQ(field->text(), QStringLiteral("ab x ycd")) << where;
    EXPECT_EQ(field->cursorPosition(), 6) << where;
    // Over a selection: the pasted lines take its place.
    field->setSelection(1, 4);
    QApplication::clipboard()->setText(QStringLiteral("1\r\n2"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    drainEvents();
    EXPECT_EQ(field->text(), QStringLiteral("a1 2ycd")) << where;
    EXPECT_EQ(field->cursorPosition(), 4) << where;
    field->clear();
  };
  for (const auto& [tab, name] : {std::pair{0, "event_title"}, {1, "todo_title"}, {2, "special_event_title"}}) {
    f.app->homePage()->openCreateScheduleDesktop(tab);
    ASSERT_TRUE(waitUntil([&] { return f.sheet() != nullptr; })) << name;
    QLineEdit* field = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (auto* e : f.sheet()->findChildren<QLineEdit*>(QString::fromLatin1(name)))
        if (e->isVisible()) field = e;
      return field != nullptr;
    })) << name;
    pasteInto(field, name);
    f.press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !f.sheet(); })) << name;
  }
  f.app->homePage()->selectTab(HomeTabs::todo);
  QLineEdit* quick = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* e : f.window.findChildren<QLineEdit*>(QStringLiteral("quick_input_field")))
      if (e->isVisible()) quick = e;
    return quick != nullptr;
  }));
  pasteInto(quick, "quick_input_field");
}

TEST(KeyboardFlows, AToDoWithADescriptionIsMadeWithKeysAlone) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  f.app->homePage()->setFocus(Qt::OtherFocusReason);
  f.press(Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return f.sheet() && qobject_cast<QLineEdit*>(f.focus()); })) << where();
  f.type(QStringLiteral("Groceries"));
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("todo_description")))) << where();
  f.type(QStringLiteral("leeks"));
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("todo_send")))) << where();
  f.press(Qt::Key_Return);
  auto& todos = f.engine.get<TodoManager>();
  TodoPtr made;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& t : todos.getAllTodos())
      if (t->title == QLatin1String("Groceries")) made = t;
    return made != nullptr;
  }));
  EXPECT_EQ(std::optional<QString>(made->description), std::optional<QString>(QStringLiteral("leeks")));
}

namespace {

// The calendar tab, reached from the rail with the keys.
bool openCalendarWithKeys(KeyboardApp& f) {
  if (!f.tabUntil(KeyboardApp::named(QStringLiteral("tab_calendar")))) return false;
  f.press(Qt::Key_Space);
  return waitUntil([&] { return f.app->homePage()->selectedTab() == HomeTabs::calendar; });
}

}  // namespace

// The view switch keeps the focus while its arrows move the view, one view per press
// (the toolbar built again for the new view used to drop it after the first).
TEST(KeyboardFlows, TheViewSwitchKeepsTheFocusWhileItsArrowsChangeTheView) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  ASSERT_TRUE(openCalendarWithKeys(f)) << where();
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("view_mode_segments")))) << where();
  auto& views = CalendarViewNotifiers::of(f.engine.get<EventManager>());
  const QList<CalendarView> order = {CalendarView::day, CalendarView::days3, CalendarView::week,
                                     CalendarView::month, CalendarView::year, CalendarView::list};
  const int start = order.indexOf(views.calendarView());
  ASSERT_GE(start, 0);
  for (int step = 1; step <= 2; ++step) {
    const int key = start + 2 < order.size() ? Qt::Key_Right : Qt::Key_Left;
    const CalendarView wanted = order[key == Qt::Key_Right ? start + step : start - step];
    f.press(key);
    ASSERT_TRUE(waitUntil([&] { return views.calendarView() == wanted; })) << "step " << step;
    ASSERT_TRUE(waitUntil([&] { return f.focus() && f.focus()->objectName() == QLatin1String("view_mode_segments"); }))
        << where();
  }
}

// The month grid's keys, each from 10 March 2026 (a Tuesday); Home goes to today.
TEST(KeyboardFlows, TheMonthGridMovesItsDayWithTheArrowsPagesAndHome) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  f.app->homePage()->selectTab(HomeTabs::calendar);
  auto* page = f.app->homePage()->findChild<CalendarPage*>();
  ASSERT_NE(page, nullptr);
  page->selectView(CalendarView::month);
  MonthView* grid = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    grid = page->findChild<MonthView*>();
    return grid && grid->isVisible() && grid->monthHeight() > 0;
  }));
  auto& notifiers = f.engine.get<MonthGridNotifiers>();
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QDate day;
  };
  const QList<Case> cases = {
      {Qt::Key_Right, Qt::NoModifier, QDate(2026, 3, 11)},  {Qt::Key_Left, Qt::NoModifier, QDate(2026, 3, 9)},
      {Qt::Key_Down, Qt::NoModifier, QDate(2026, 3, 17)},   {Qt::Key_Up, Qt::NoModifier, QDate(2026, 3, 3)},
      {Qt::Key_PageDown, Qt::NoModifier, QDate(2026, 4, 10)}, {Qt::Key_PageUp, Qt::NoModifier, QDate(2026, 2, 10)},
      {Qt::Key_Up, Qt::NoModifier, QDate(2026, 3, 3)}};
  for (const Case& c : cases) {
    notifiers.setSelectedDay(DateTime::local(2026, 3, 10));
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return f.focus() == grid; })) << where();
    f.press(c.key, c.mods);
    const DateTime got = notifiers.selectedDay();
    EXPECT_EQ(QDate(got.year(), got.month(), got.day()).toString(Qt::ISODate).toStdString(),
              c.day.toString(Qt::ISODate).toStdString())
        << "key " << c.key << ", " << where();
  }
  // Home comes back to today from a month away, which then shows.
  f.press(Qt::Key_PageDown);
  f.press(Qt::Key_PageDown);
  f.press(Qt::Key_Home);
  const DateTime home = notifiers.selectedDay();
  EXPECT_EQ(QDate(home.year(), home.month(), home.day()), f.today());
  // Return opens the day, Shift+Return a new event on it.
  QSignalSpy opened(grid, &MonthView::dayPopupRequested);
  QSignalSpy created(grid, &MonthView::createEventRequested);
  f.press(Qt::Key_Return);
  ASSERT_EQ(opened.size(), 1);
  const DateTime openedDay = opened.first().first().value<DateTime>();
  EXPECT_EQ(QDate(openedDay.year(), openedDay.month(), openedDay.day()), f.today());
  f.press(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_TRUE(created.wait());
}

namespace {

QDate dateOf(const DateTime& d) { return QDate(d.year(), d.month(), d.day()); }

// Whether `w`'s picture changes when Tab, rather than another way, brings it the focus.
bool showsAKeyboardFocusMark(QWidget* w, QWidget* elsewhere) {
  elsewhere->setFocus(Qt::OtherFocusReason);
  w->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  const QImage other = w->grab().toImage();
  elsewhere->setFocus(Qt::OtherFocusReason);
  w->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  return w->grab().toImage() != other;
}

}  // namespace

// The sidebar's month calendar: the arrows move the day the keys act on, PageUp and
// PageDown a month, Home back to today, and Return goes to the day, as a tap does;
// each from today (10 or 11 March 2026, by the zone), in the day view.
TEST(KeyboardFlows, TheSidebarCalendarMovesItsDayWithTheArrowsPagesAndHome) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  f.app->homePage()->selectTab(HomeTabs::calendar);
  auto* page = f.app->homePage()->findChild<CalendarPage*>();
  ASSERT_NE(page, nullptr);
  page->selectView(CalendarView::day);
  MiniCalendar* mini = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    mini = page->findChild<MiniCalendar*>();
    return mini && mini->isVisible() && page->currentView() == CalendarView::day;
  }));
  EXPECT_TRUE(showsAKeyboardFocusMark(mini, page)) << "the ring around the day the keys act on";
  saveScreenshot(mini->grab(), QStringLiteral("focus_mark_sidebar_calendar"));
  struct Case {
    int key;
    QDate day;
  };
  const QDate today = f.today();
  const QList<Case> cases = {{Qt::Key_Right, today.addDays(1)},     {Qt::Key_Left, today.addDays(-1)},
                             {Qt::Key_Down, today.addDays(7)},      {Qt::Key_Up, today.addDays(-7)},
                             {Qt::Key_PageDown, today.addMonths(1)}, {Qt::Key_PageUp, today.addMonths(-1)}};
  for (const Case& c : cases) {
    mini->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return f.focus() == mini; })) << where();
    f.press(Qt::Key_Home);
    f.press(c.key);
    EXPECT_EQ(mini->month(), c.day.month()) << "key " << c.key;
    f.press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return dateOf(page->showDateChangeNotifier().value()) == c.day; }))
        << "key " << c.key << ": the day view shows "
        << dateOf(page->showDateChangeNotifier().value()).toString(Qt::ISODate).toStdString();
  }
}

// The year grid: the arrows move the month the keys act on (Up and Down a row of
// cards), PageUp and PageDown a year, Home back to this month, Return opens the
// month; each from March 2026 (the test's today).
TEST(KeyboardFlows, TheYearGridMovesItsMonthWithTheArrowsPagesAndHome) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  f.app->homePage()->selectTab(HomeTabs::calendar);
  auto* page = f.app->homePage()->findChild<CalendarPage*>();
  ASSERT_NE(page, nullptr);
  page->selectView(CalendarView::year);
  YearView* grid = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    grid = page->findChild<YearView*>();
    return grid && grid->isVisible() && grid->extent() > 0 && grid->monthRect(2026, 3);
  }));
  EXPECT_TRUE(showsAKeyboardFocusMark(grid, page)) << "the ring around the month the keys act on";
  saveScreenshot(grid->grab(), QStringLiteral("focus_mark_year_grid"));
  const int row = grid->sizing().columns;
  struct Case {
    int key;
    std::pair<int, int> month;
  };
  const QList<Case> cases = {{Qt::Key_Right, {2026, 4}},   {Qt::Key_Left, {2026, 2}},    {Qt::Key_Down, {2026, 3 + row}},
                             {Qt::Key_PageDown, {2027, 3}}, {Qt::Key_PageUp, {2025, 3}}, {Qt::Key_Home, {2026, 3}}};
  for (const Case& c : cases) {
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return f.focus() == grid; })) << where();
    f.press(Qt::Key_Home);
    f.press(c.key);
    EXPECT_EQ(grid->keyMonth(), c.month) << "key " << c.key;
  }
  f.press(Qt::Key_Right);
  f.press(Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return page->currentView() == CalendarView::month; }));
  const DateTime shown = page->showDateChangeNotifier().value();
  EXPECT_EQ(std::pair(shown.year(), shown.month()), std::pair(2026, 4));
  // The keys stay in the view (they used to go to the sidebar's fold button).
  EXPECT_TRUE(waitUntil([&] {
    auto* month = page->findChild<MonthView*>();
    return month && f.focus() && (f.focus() == month || month->parentWidget()->isAncestorOf(f.focus()));
  })) << where();
}

// Space on a focused 新建笔记 makes one note and the focus goes into its editor (it used
// to stay on the button, where each space of the text made another note).
TEST(KeyboardFlows, ANewNoteFromTheKeyboardTakesTheFocusInItsEditor) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("tab_note"))));
  f.press(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return f.app->homePage()->selectedTab() == HomeTabs::note; }));
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("note_new_button")))) << where();
  auto& notes = f.engine.get<NoteManager>();
  const int before = int(notes.notes().size());
  f.press(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return int(notes.notes().size()) == before + 1; }));
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<QTextEdit*>(f.focus()) != nullptr; })) << where();
  f.type(QStringLiteral("buy some milk"));
  QApplication::processEvents();
  EXPECT_TRUE(qobject_cast<QTextEdit*>(f.focus()) != nullptr) << where();
  EXPECT_EQ(int(notes.notes().size()), before + 1) << "the spaces of the text make no other note";
}

// Every form of the creation sheet opens with the focus in its first field, the
// record form's name included (its focus used to stay behind in the window the
// form was made in).
TEST(KeyboardFlows, EveryFormOfTheCreationSheetOpensWithTheFocusInItsFirstField) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  // The calendar's new-event button opens the sheet with every tab.
  f.app->homePage()->selectTab(HomeTabs::calendar);
  f.app->homePage()->createFab()->click();
  ASSERT_TRUE(waitUntil([&] { return f.sheet() != nullptr; }));
  CreateScheduleTabContainer* sheet = f.sheet();
  const int tabs = int(CreateScheduleRules::tabTitles(true).size());
  for (int tab = 0; tab < tabs; ++tab) {
    sheet->selectTab(tab);
    ASSERT_TRUE(waitUntil([&] { return sheet->currentIndex() == tab; }));
    auto* shown = sheet->findChild<QStackedWidget*>()->currentWidget();
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<QLineEdit*>(f.focus()) && shown->isAncestorOf(f.focus()); }))
        << "tab " << tab << ": " << where();
  }
  OvModalDialog::of(sheet)->closeWith(std::nullopt);
}

// The time grids' keys (week, 3-day and day views): Left and Right move the day the
// keys act on, PageUp and PageDown a page, Home back to today, Return opens the day
// and Shift+Return makes a new event on it.
TEST(KeyboardFlows, TheTimeGridsMoveTheirDayWithTheArrowsPagesAndHome) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  f.app->homePage()->selectTab(HomeTabs::calendar);
  auto* page = f.app->homePage()->findChild<CalendarPage*>();
  ASSERT_NE(page, nullptr);
  const QDate today = f.today();
  for (const CalendarView view : {CalendarView::week, CalendarView::days3, CalendarView::day}) {
    ASSERT_TRUE(KeyboardApp::activate(&f.window));
    page->selectView(view);
    WeekView* grid = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      grid = nullptr;
      for (auto* g : page->findChildren<WeekView*>())
        if (g->isVisible() && g->pageWidth() > 0) grid = g;
      return grid != nullptr;
    }));
    const int n = grid->dayCount();
    const auto keyDay = [&] {
      const DateTime d = grid->keyDay();
      return QDate(d.year(), d.month(), d.day());
    };
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return f.focus() == grid; })) << where();
    f.press(Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return keyDay() == today; })) << "view " << int(view);
    struct Step {
      int key;
      QDate day;
    };
    for (const Step& s : {Step{Qt::Key_Right, today.addDays(1)}, Step{Qt::Key_Left, today},
                          Step{Qt::Key_PageDown, today.addDays(n)}, Step{Qt::Key_PageUp, today},
                          Step{Qt::Key_PageUp, today.addDays(-n)}, Step{Qt::Key_Home, today}}) {
      f.press(s.key);
      EXPECT_TRUE(waitUntil([&] { return keyDay() == s.day; }))
          << "view " << int(view) << " key " << s.key << ": " << keyDay().toString(Qt::ISODate).toStdString();
    }
    QSignalSpy opened(grid, &WeekView::dayTapped);
    ASSERT_TRUE(waitUntil([&] { return f.focus() == grid; })) << where();
    f.press(Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    const DateTime day = opened.first().first().value<DateTime>();
    EXPECT_EQ(QDate(day.year(), day.month(), day.day()), today);
    QSignalSpy created(grid, &WeekView::createEventRequested);
    f.press(Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(created.size(), 1);
    const DateTime start = created.first().at(1).value<DateTime>();
    EXPECT_EQ(QDate(start.year(), start.month(), start.day()), today);
    grid->discardPendingDrafts();
    for (auto* d : f.window.findChildren<OvModalDialog*>())
      if (d->isVisible()) d->closeWith(std::nullopt);
  }
}

namespace {

// The focusable controls showing in `root`'s window, in Tab order.
QList<QWidget*> focusableControls(QWidget* root) {
  QList<QWidget*> out;
  QWidget* w = root;
  do {
    w = w->nextInFocusChain();
    if (w != root && root->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
        !w->focusProxy() && !out.contains(w))
      out << w;
  } while (w != root && out.size() < 400);
  return out;
}

// The controls of `root` whose picture does not change when Tab brings them the focus.
QStringList controlsWithoutAFocusMark(QWidget* root) {
  QStringList out;
  if (!KeyboardApp::activate(root)) return {QStringLiteral("the window did not come forward")};
  for (QWidget* w : focusableControls(root)) {
    root->setFocus(Qt::OtherFocusReason);
    // Tab scrolls a control it reaches into sight.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(p)) scroll->ensureWidgetVisible(w);
    QApplication::processEvents();
    const QRect area(w->mapTo(root->window(), QPoint(-3, -3)), w->size() + QSize(6, 6));
    const QImage before = root->window()->grab(area).toImage();
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage after = root->window()->grab(area).toImage();
    if (before == after)
      out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() + QLatin1Char(' ') +
                 w->accessibleName();
  }
  return out;
}

}  // namespace

// Every control Tab reaches shows it has the focus, in the light, the dark and a
// picture theme: on the main window's calendar tab, in the event editor, the
// reminder picker, the to-do sheet and the settings.
TEST(KeyboardFocusMarks, EveryControlTabReachesDrawsAFocusMarkInEveryTheme) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  auto& settings = f.engine.get<SettingsManager>();
  f.app->homePage()->selectTab(HomeTabs::calendar);
  const std::vector<std::pair<const char*, std::function<void()>>> themes = {
      {"light", [&] { settings.setThemeMode(AppThemeMode::light); }},
      {"dark", [&] { settings.setThemeMode(AppThemeMode::dark); }},
      {"picture", [&] { settings.selectImageTheme(*findImageTheme(QStringLiteral("deep_ocean_blue"))); }}};
  for (const auto& [name, apply] : themes) {
    apply();
    QApplication::processEvents();
    EXPECT_EQ(lines(controlsWithoutAFocusMark(f.app->homePage())), "") << name << ": main window";
    if (auto* sidebar = f.app->homePage()->findChild<QWidget*>(QStringLiteral("sidebar_menu_icon"))) {
      sidebar->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
      saveScreenshot(f.app->homePage()->findChild<QWidget*>(QStringLiteral("calendar_toolbar"))->grab(),
                     QStringLiteral("focus_mark_calendar_toolbar_") + QLatin1String(name));
    }
    f.app->homePage()->openCreateScheduleDesktop(0);
    ASSERT_TRUE(waitUntil([&] { return f.sheet() != nullptr; }));
    OvModalDialog* sheet = OvModalDialog::of(f.sheet());
    EXPECT_EQ(lines(controlsWithoutAFocusMark(sheet)), "") << name << ": event editor";
    f.sheet()->findChild<CreateEventWidget*>()->reminderCard()->click();
    OvModalDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (auto* d : f.window.findChildren<OvModalDialog*>())
        if (d->isVisible() && d != sheet) picker = d;
      return picker != nullptr;
    }));
    EXPECT_EQ(lines(controlsWithoutAFocusMark(picker)), "") << name << ": reminder picker";
    // For a person to look at: the picker's 确定 and the calendar's sidebar button, focused by Tab.
    for (auto* b : picker->findChildren<QAbstractButton*>())
      if (b->text() == QLatin1String("确定")) b->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    saveScreenshot(picker->card()->grab(), QStringLiteral("focus_mark_reminder_picker_") + QLatin1String(name));
    picker->closeWith(std::nullopt);
    sheet->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.sheet(); }));
    // The to-do sheet and the settings.
    f.app->homePage()->openCreateScheduleDesktop(1);
    ASSERT_TRUE(waitUntil([&] { return f.sheet() && f.sheet()->currentIndex() == 1; }));
    OvModalDialog* todo = OvModalDialog::of(f.sheet());
    EXPECT_EQ(lines(controlsWithoutAFocusMark(todo)), "") << name << ": to-do sheet";
    todo->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.sheet(); }));
    f.app->homePage()->openSettingsDialog();
    OvModalDialog* settingsDialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      settingsDialog = f.window.findChild<OvModalDialog*>(QStringLiteral("settings_dialog"));
      return settingsDialog && settingsDialog->isVisible();
    })) << where();
    EXPECT_EQ(lines(controlsWithoutAFocusMark(settingsDialog)), "") << name << ": settings";
    settingsDialog->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.app->homePage()->settingsDialogOpen(); }));
  }
}

// The settings open with Ctrl+comma, a switch in them changes with Space and is
// stored, and Escape closes them.
TEST(KeyboardFlows, TheSettingsOpenChangeASwitchAndCloseWithKeysAlone) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  f.press(Qt::Key_Comma, Qt::ControlModifier);
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    dialog = f.window.findChild<OvModalDialog*>(QStringLiteral("settings_dialog"));
    return dialog && dialog->isVisible() && QApplication::activeWindow() == dialog;
  })) << where();
  ASSERT_TRUE(f.tabUntil([&](QWidget* w) {
    return dialog->isAncestorOf(w) && (qobject_cast<OvBoolControl*>(w) || qobject_cast<OvBoolTile*>(w));
  })) << where();
  const Json before = f.store->values();
  f.press(Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return f.store->values() != before; })) << "the switch's setting is stored";
  f.press(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !f.app->homePage()->settingsDialogOpen(); })) << where();
}

// Ctrl+F on the to-do tab opens the search box with the focus in it; what is typed filters the tab.
TEST(KeyboardFlows, ASearchIsTypedWithKeysAlone) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  ASSERT_TRUE(f.tabUntil(KeyboardApp::named(QStringLiteral("tab_todo")))) << where();
  f.press(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return f.app->homePage()->selectedTab() == HomeTabs::todo; }));
  f.press(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return f.focus() == f.app->homePage()->searchField(); })) << where();
  f.type(QStringLiteral("milk"));
  EXPECT_TRUE(waitUntil([&] { return f.app->homePage()->desktopSearchText() == QStringLiteral("milk"); }));
}
