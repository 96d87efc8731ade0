#include "app/home_tabs.h"
#include "app/shell_screens.h"
#include "app/ui/home_page.h"
#include "app/ui/tools_popover.h"
#include "calendar/calendar_view_notifiers.h"
#include "calendar/create_schedule_model.h"
#include "calendar/ui/calendar_page.h"
#include "common/ui/common_dialog.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/ov_navigator.h"
#include "keyboard_app.h"
#include "calendar/event/event_manager.h"
#include "course/course_manager.h"
#include "course/ui/course_page.h"
#include "cycle/ui/cycle_editor.h"
#include "record/ui/record_form.h"
#include "settings/ui/settings_page.h"
#include "support/screenshots.h"
#include "todo/todo_manager.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QScrollArea>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <iostream>

namespace keyboard_walk {

// A control a screen reader lets the user act on.
bool actedOn(QAccessible::Role role) {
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
    case QAccessible::ListItem:
    case QAccessible::Cell:
      return true;
    default:
      return false;
  }
}

// The roles a screen reader reads as "filler": they say nothing of what a stop does.
bool filler(QAccessible::Role role) {
  return role == QAccessible::NoRole || role == QAccessible::Client;
}

QString describe(QWidget* w) {
  return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() + QStringLiteral(" \"") +
         w->accessibleName() + QLatin1Char('"');
}

// The unnamed controls a screen reader finds showing under `node`.
void unnamedUnder(QAccessibleInterface* node, QStringList& out, int depth = 0) {
  if (!node || depth > 60 || node->state().invisible) return;
  if (actedOn(node->role()) && !node->state().disabled && node->text(QAccessible::Name).trimmed().isEmpty()) {
    QObject* o = node->object();
    out << QStringLiteral("unnamed %1 %2 %3")
               .arg(int(node->role()), 0, 16)
               .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("(part)"))
               .arg(o ? o->objectName() : QString());
  }
  for (int i = 0; i < node->childCount(); ++i) unnamedUnder(node->child(i), out, depth + 1);
}

// Whether the pixels around `w` change when Tab, rather than nothing, gives it the focus.
bool marksItsFocus(QWidget* w) {
  QWidget* window = w->window();
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(p)) scroll->ensureWidgetVisible(w);
  w->clearFocus();
  QApplication::processEvents();
  const QRect area(w->mapTo(window, QPoint(-3, -3)), w->size() + QSize(6, 6));
  const QImage before = window->grab(area).toImage();
  w->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  return window->grab(area).toImage() != before;
}

// The place open now: where its stops lie, and how it closes. In a form, Tab
// goes down the fields in the order they stand.
struct Place {
  QString name;
  QWidget* root = nullptr;
  std::function<void()> close;
  bool form = false;
};

// What the app shows: its windows and popups, the home page's tab and calendar
// view, the depth of its navigators and the page of each stack under a place. A
// key and a click that do the same leave the same scene.
struct Scene {
  QList<QPointer<QWidget>> windows;
  int tab = -1;
  int view = -1;
  QList<std::pair<QPointer<OvNavigator>, int>> navigators;
  QList<std::pair<QPointer<QStackedWidget>, int>> stacks;
  QList<std::pair<QPointer<QWidget>, int>> lists;  // a list's rows (an account folds, a group opens)

  [[nodiscard]] QStringList lines() const {
    QStringList out;
    for (const QPointer<QWidget>& w : windows)
      if (w) out << QStringLiteral("window %1 %2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    out.sort();
    out << QStringLiteral("tab %1 view %2").arg(tab).arg(view);
    for (const auto& [nav, depth] : navigators)
      if (nav) out << QStringLiteral("navigator %1 depth %2").arg(nav->objectName()).arg(depth);
    for (const auto& [stack, page] : stacks)
      if (stack) out << QStringLiteral("stack %1 page %2").arg(stack->objectName()).arg(page);
    for (const auto& [list, rows] : lists)
      if (list) out << QStringLiteral("list %1 rows %2").arg(list->objectName()).arg(rows);
    return out;
  }
};

struct Walk {
  KeyboardApp& f;
  QStringList faults;
  QStringList visited;
  int comparedRows = 0;
  int comparedChecks = 0;

  Scene scene(const Place& place) const {
    Scene s;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowType() != Qt::ToolTip) s.windows << w;
    if (HomePage* home = f.app->homePage()) {
      s.tab = home->selectedTab();
      if (auto* page = home->findChild<CalendarPage*>(); page && page->isVisible()) s.view = int(page->currentView());
    }
    for (const QPointer<QWidget>& w : s.windows)
      for (auto* nav : w->findChildren<OvNavigator*>())
        if (nav->isVisible()) s.navigators << std::pair{QPointer(nav), nav->depth()};
    for (auto* stack : place.root->findChildren<QStackedWidget*>())
      if (stack->isVisible()) s.stacks << std::pair{QPointer(stack), stack->currentIndex()};
    for (auto* view : place.root->findChildren<QAbstractScrollArea*>())
      if (ItemViewKeys* keys = ItemViewKeys::of(view); keys && view->isVisible())
        s.lists << std::pair{QPointer<QWidget>(view), keys->rows().count()};
    return s;
  }

  // Waits for the scene to leave `from` (or to reach `to`), then for it to settle.
  QStringList settle(const Place& place, const QStringList& from, const std::optional<QStringList>& to = {}) const {
    waitUntil([&] {
      const QStringList now = scene(place).lines();
      return to ? now == *to : now != from;
    }, 800);
    drainEvents(120);
    return scene(place).lines();
  }

  // Goes back to `before`: closes what opened, pops what was pushed, shows the
  // tab, view and pages shown before, and when that is not enough does `again`
  // (what toggled goes back with a second time); whether the scene is as it was.
  bool restore(const Place& place, const Scene& before, const std::function<void()>& again = {}) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowType() != Qt::ToolTip && !before.windows.contains(w)) {
        if (auto* dialog = qobject_cast<OvModalDialog*>(w)) dialog->closeWith(std::nullopt);
        else w->close();
      }
    for (const auto& [nav, depth] : before.navigators)
      while (nav && nav->depth() > depth) nav->pop();
    if (HomePage* home = f.app->homePage()) {
      if (home->selectedTab() != before.tab) home->selectTab(before.tab);
      if (auto* page = home->findChild<CalendarPage*>(); page && before.view >= 0 && int(page->currentView()) != before.view)
        page->selectView(CalendarView(before.view));
    }
    for (const auto& [stack, page] : before.stacks)
      if (stack && stack->currentIndex() != page) stack->setCurrentIndex(page);
    const QStringList wanted = before.lines();
    bool back = waitUntil([&] { return scene(place).lines() == wanted; }, 1000);
    if (!back && again) {
      again();
      back = waitUntil([&] { return scene(place).lines() == wanted; }, 1000);
    }
    if (place.root->window()->windowType() != Qt::Popup) KeyboardApp::activate(place.root);
    return back;
  }

  // A click where the pointer lands: on the child of `surface` under `pos`, if any.
  static void click(QWidget* surface, QPoint pos) {
    QWidget* target = surface->childAt(pos);
    if (!target || target->testAttribute(Qt::WA_TransparentForMouseEvents)) target = surface;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(surface, pos));
  }

  // Return on a row does what a click on it does: the same window, page or
  // state follows. Space on a row with a check ticks it as a click on the check
  // does, and a click on the check then takes it back.
  void compareWithClicks(const Place& place, QAbstractScrollArea* view, ItemViewKeys* keys) {
    if (!keys->rows().activate || keys->rows().count() == 0) return;
    const Scene before = scene(place);
    const QStringList start = before.lines();
    view->setFocus(Qt::TabFocusReason);
    f.press(Qt::Key_Home);
    const QRect row = keys->rows().rect(0);
    const QString name = keys->rows().name ? keys->rows().name(0) : QString();
    const auto pressReturn = [&] {
      view->setFocus(Qt::TabFocusReason);
      f.press(Qt::Key_Home);
      f.press(Qt::Key_Return);
    };
    pressReturn();
    const QStringList byKey = settle(place, start);
    if (!restore(place, before, pressReturn)) {
      visited << QStringLiteral("  (Return on %1 left a scene it could not go back from)").arg(describe(view));
      return;
    }
    click(view->viewport(), row.center());
    const QStringList byClick = settle(place, start, byKey);
    if (byClick != byKey)
      fault(place, QStringLiteral("Return on a row does not do what a click does: %1 row \"%2\"; by the key: %3; by a click: %4")
                       .arg(describe(view), name, byKey.join(QStringLiteral(", ")), byClick.join(QStringLiteral(", "))));
    ++comparedRows;
    if (!restore(place, before, [&] { click(view->viewport(), row.center()); })) return;
    if (!keys->rows().toggle) return;
    // The row's check, where the view shows one to a screen reader as a part of
    // the row (a row that is its check as a whole compared with Return above).
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(view);
    const QRect rowOnScreen(view->viewport()->mapToGlobal(row.topLeft()), row.size());
    const auto checkOfRow = [&]() -> QAccessibleInterface* {
      for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* c = node->child(i); c && c->role() == QAccessible::CheckBox &&
                                                     rowOnScreen.contains(c->rect().center()) &&
                                                     c->rect().width() < rowOnScreen.width() / 2)
          return c;
      return nullptr;
    };
    QAccessibleInterface* check = checkOfRow();
    if (!check) return;
    const bool was = check->state().checked;
    view->setFocus(Qt::TabFocusReason);
    f.press(Qt::Key_Home);
    f.press(Qt::Key_Space);
    const auto checked = [&](bool on) {
      return waitUntil([&] {
        QAccessibleInterface* c = checkOfRow();
        return c && bool(c->state().checked) == on;
      }, 1500);
    };
    if (!checked(!was))
      return fault(place, QStringLiteral("Space does not tick the row's check \"%1\": %2")
                              .arg(check->text(QAccessible::Name), describe(view)));
    // Once the change has landed: a row may wait for its store before it takes another.
    drainEvents(400);
    QAccessibleInterface* now = checkOfRow();
    if (!now) return fault(place, QStringLiteral("the row's check goes after Space: ") + describe(view));
    click(view->viewport(), view->viewport()->mapFromGlobal(now->rect().center()));
    if (!checked(was)) fault(place, QStringLiteral("a click on the check does not take back what Space ticked: ") + describe(view));
    ++comparedChecks;
    restore(place, before);
  }

  void fault(const Place& place, const QString& what) { faults << place.name + QStringLiteral(": ") + what; }

  // Tab from the place's first stop to its last and Shift+Tab back, checking each stop.
  void walk(const Place& place) {
    QWidget* window = place.root->window();
    // A popup has the keys while it is open; another window once it is active.
    const bool popup = window->windowType() == Qt::Popup;
    if (!popup && (!KeyboardApp::activate(window) || !waitUntil([&] { return QApplication::activeWindow() == window; })))
      return fault(place, QStringLiteral("its window does not come forward"));
    QApplication::processEvents();
    QWidget* first = place.root;
    do first = first->nextInFocusChain();
    while (first != place.root && !(place.root->isAncestorOf(first) && first->isVisible() && first->isEnabled() &&
                                    (first->focusPolicy() & Qt::TabFocus) && !first->focusProxy()));
    if (first == place.root) return fault(place, QStringLiteral("no Tab stop"));
    first->setFocus(Qt::TabFocusReason);
    QList<QPointer<QWidget>> stops;
    for (int i = 0, inside = 0; i < 300; ++i) {
      QWidget* w = f.focus();
      if (!w || w->window() != window || !(w == place.root || place.root->isAncestorOf(w))) break;
      // A date edit takes Tab from one of its fields to the next before it lets go.
      if (!stops.isEmpty() && stops.last() == w && ++inside < 6) {
        f.press(Qt::Key_Tab);
        continue;
      }
      inside = 0;
      if (std::any_of(stops.begin(), stops.end(), [w](const QPointer<QWidget>& s) { return s == w; })) break;
      stops << w;
      f.press(Qt::Key_Tab);
    }
    // And back: Shift+Tab reaches no stop Tab did not.
    for (int i = 0; i < stops.size(); ++i) {
      f.press(Qt::Key_Tab, Qt::ShiftModifier);
      QWidget* w = f.focus();
      if (w && w->window() == window && place.root->isAncestorOf(w) &&
          !std::any_of(stops.begin(), stops.end(), [w](const QPointer<QWidget>& s) { return s == w; }))
        fault(place, QStringLiteral("Shift+Tab reaches what Tab does not: ") + describe(w));
    }
    for (const QPointer<QWidget>& stop : stops)
      if (stop && stop->isVisible()) check(place, stop);
    if (place.form) checkFormOrder(place, stops);
    // Then the lists, which may open and close what follows their rows.
    for (const QPointer<QWidget>& stop : stops)
      if (auto* view = qobject_cast<QAbstractScrollArea*>(stop.data()); view && view->isVisible())
        if (ItemViewKeys* keys = ItemViewKeys::of(view)) compareWithClicks(place, view, keys);
    QStringList unnamed;
    unnamedUnder(QAccessible::queryAccessibleInterface(place.root), unnamed);
    unnamed.removeDuplicates();
    for (const QString& u : unnamed) fault(place, u);
    // What a click reaches a key reaches: a control that shows the pointing hand
    // is a Tab stop, lies inside one (a painted list's row), or belongs to a group
    // whose chosen member is the stop and whose arrows reach the rest (the settings
    // sections). A pointer's shortcut to what the keys reach anyway says so.
    const auto tabStop = [](const QWidget* p) {
      return (p->focusPolicy() & Qt::TabFocus) || (p->focusProxy() && (p->focusProxy()->focusPolicy() & Qt::TabFocus));
    };
    for (QWidget* w : place.root->findChildren<QWidget*>()) {
      if (w->window() != window || !w->isVisible() || !w->isEnabled() || !w->testAttribute(Qt::WA_SetCursor) ||
          w->cursor().shape() != Qt::PointingHandCursor || w->property("ovPointerOnly").toBool())
        continue;
      bool reached = false;
      for (QWidget* p = w; p && !reached; p = p == place.root ? nullptr : p->parentWidget()) reached = tabStop(p);
      if (!reached && w->parentWidget())
        for (QWidget* sibling : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
          reached = reached || (sibling != w && sibling->metaObject() == w->metaObject() && tabStop(sibling));
      if (!reached) fault(place, QStringLiteral("a click target Tab does not reach: ") + describe(w));
    }
    visited << QStringLiteral("%1 (%2 stops)").arg(place.name).arg(stops.size());
  }

  // Each stop stands below the one before it, or beside it to its right on the
  // same line (the date and time of one row).
  // Where a stop stands in the content that holds it: a scrolled form's fields
  // are compared where they lie in the form, not where the scroll left them.
  static std::pair<QWidget*, QRect> placeOf(QWidget* w) {
    QWidget* content = w->window();
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(p); scroll && scroll->widget() && scroll->widget()->isAncestorOf(w)) {
        content = scroll->widget();
        break;
      }
    return {content, QRect(w->mapTo(content, QPoint()), w->size())};
  }

  void checkFormOrder(const Place& place, const QList<QPointer<QWidget>>& stops) {
    for (int i = 1; i < stops.size(); ++i) {
      if (!stops[i - 1] || !stops[i] || !stops[i - 1]->isVisible() || !stops[i]->isVisible()) continue;
      const auto [inA, a] = placeOf(stops[i - 1]);
      const auto [inB, b] = placeOf(stops[i]);
      if (inA != inB) continue;  // a bar beside the form's content
      const bool below = b.top() >= a.center().y();
      const bool besideAfter = b.top() < a.bottom() && b.bottom() > a.top() && b.left() >= a.center().x();
      if (!below && !besideAfter)
        fault(place, QStringLiteral("Tab goes back up the form: from %1 to %2").arg(describe(stops[i - 1]), describe(stops[i])));
    }
  }

  void check(const Place& place, QWidget* w) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
    if (!node) return fault(place, QStringLiteral("no accessible interface: ") + describe(w));
    // A list is heard by its current row.
    ItemViewKeys* keys = ItemViewKeys::of(w);
    // A stop is heard as it is when it has the focus.
    w->setFocus(Qt::TabFocusReason);
    QString name = node->text(QAccessible::Name).trimmed();
    // A list or grid is heard by its focused part (its current row, its chosen day).
    if (name.isEmpty())
      if (QAccessibleInterface* part = node->focusChild(); part && part != node) name = part->text(QAccessible::Name).trimmed();
    if (name.isEmpty() && keys && keys->rows().count() == 0) name = QStringLiteral("(empty list)");
    if (name.isEmpty()) fault(place, QStringLiteral("a stop without a name: ") + describe(w));
    if (filler(node->role())) fault(place, QStringLiteral("a stop read as filler: ") + describe(w));
    if (!marksItsFocus(w)) fault(place, QStringLiteral("a stop without a focus mark: ") + describe(w));
    if (keys && keys->rows().count() >= 2) {
      f.press(Qt::Key_Home);
      f.press(Qt::Key_Down);
      // In a grid, Down goes a line of columns down.
      const int below = std::min(keys->rows().columns ? std::max(1, keys->rows().columns()) : 1, keys->rows().count() - 1);
      if (keys->current() != below) fault(place, QStringLiteral("Down does not move the current row: ") + describe(w));
      else if (!node->focusChild() || node->focusChild()->text(QAccessible::Name).trimmed().isEmpty())
        fault(place, QStringLiteral("the current row is not the named accessible focus: ") + describe(w));
      if (!keys->markShown()) fault(place, QStringLiteral("the current row shows no mark: ") + describe(w));
    }
  }
};

// The dialog that opened since `before`, once it shows.
OvModalDialog* newDialog(KeyboardApp& f, const QList<OvModalDialog*>& before) {
  OvModalDialog* found = nullptr;
  waitUntil([&] {
    for (auto* d : f.window.findChildren<OvModalDialog*>())
      if (d->isVisible() && d->isWindow() && !before.contains(d)) found = d;
    return found != nullptr;
  }, 5000);
  return found;
}

OvModalDialog* shownDialog(KeyboardApp& f, const QString& objectName = {}) {
  OvModalDialog* found = nullptr;
  waitUntil([&] {
    for (auto* d : f.window.findChildren<OvModalDialog*>())
      if (d->isVisible() && d->isWindow() && (objectName.isEmpty() || d->objectName() == objectName)) found = d;
    return found != nullptr;
  });
  return found;
}

}  // namespace keyboard_walk

using namespace keyboard_walk;

// Walks the app with the keys: every home tab and calendar view, every settings
// section, every tab of the creation sheet, the tools popover and every tool it
// opens. On each, Tab goes from the first stop to the last and Shift+Tab back; each
// stop has a name, a role that is not filler and a focus mark on screen; each list
// moves its current row with Down and reads it as the focus; no control under it
// is unnamed. The places come from the app's own lists, so a new page, section
// or tool is walked as it is added.
TEST(KeyboardWalk, EveryStopOfEveryPageHasANameARoleAndAFocusMark) {
  KeyboardApp f;
  ASSERT_TRUE(f.up());
  // Rows for the lists to show: two events today and two to-dos tomorrow.
  const QDate today = f.today();
  for (int i = 0; i < 2; ++i) {
    CalendarEventFields event;
    event.id = QStringLiteral("walk-event-%1").arg(i);
    event.title = QStringLiteral("Meeting %1").arg(i);
    const DateTime start = DateTime::local(today.year(), today.month(), today.day(), 9 + 3 * i);
    event.start = start;
    event.end = start.addMinutes(30);
    bool added = false;
    f.engine.get<EventManager>().addEvent(std::make_shared<CalendarEvent>(event), [&](const QString&) { added = true; });
    ASSERT_TRUE(waitUntil([&] { return added; }));
    TodoItemFields todo;
    todo.id = QStringLiteral("walk-todo-%1").arg(i);
    todo.title = QStringLiteral("Errand %1").arg(i);
    const QDate tomorrow = today.addDays(1);  // ahead, so the upcoming lists show it with its check
    todo.start = DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 10 + 3 * i);
    std::optional<QString> stored;
    f.engine.get<TodoManager>().addTodo(TodoItem(todo), [&](const QString& error) { stored = error; });
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }));
  }
  drainEvents(400);
  Walk walk{f};
  HomePage* home = f.app->homePage();
  for (int tab = 0; tab < HomeTabs::count; ++tab) {
    home->selectTab(tab);
    if (!waitUntil([&] { return home->selectedTab() == tab; })) continue;
    QApplication::processEvents();
    if (tab != HomeTabs::calendar) {
      walk.walk({QStringLiteral("tab %1").arg(tab), home});
      continue;
    }
    auto* page = home->findChild<CalendarPage*>();
    ASSERT_NE(page, nullptr);
    for (const CalendarView view : {CalendarView::day, CalendarView::days3, CalendarView::week, CalendarView::month,
                                    CalendarView::year, CalendarView::list}) {
      page->selectView(view);
      ASSERT_TRUE(waitUntil([&] { return page->currentView() == view; }));
      QTest::qWait(50);
      walk.walk({QStringLiteral("calendar view %1").arg(int(view)), home});
    }
  }

  // The settings, section by section.
  home->openSettingsDialog();
  OvModalDialog* settings = shownDialog(f, QStringLiteral("settings_dialog"));
  ASSERT_NE(settings, nullptr);
  auto* sections = settings->findChild<SettingsPage*>();
  ASSERT_NE(sections, nullptr);
  for (int i = 0; i < sections->sections().size(); ++i) {
    sections->setCurrentIndex(i);
    ASSERT_TRUE(waitUntil([&] { return sections->currentSection() && sections->currentSection()->isVisible(); }));
    walk.walk({QStringLiteral("settings ") + sections->sections().at(i), settings});
  }
  settings->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return !home->settingsDialogOpen(); }));

  // The creation sheet, tab by tab.
  const int sheetTabs = int(CreateScheduleRules::tabTitles(true).size());
  for (int tab = 0; tab < sheetTabs; ++tab) {
    ASSERT_TRUE(KeyboardApp::activate(&f.window));
    home->openCreateScheduleDesktop(tab);
    ASSERT_TRUE(waitUntil([&] { return f.sheet() && f.sheet()->currentIndex() == tab; }));
    OvModalDialog* sheet = OvModalDialog::of(f.sheet());
    walk.walk({QStringLiteral("creation sheet tab %1").arg(tab), sheet});
    sheet->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !f.sheet(); }));
  }

  // The tools popover, and each tool it opens.
  QStringList tools;
  for (const ShellScreens::Tool& t : f.engine.get<ShellScreens>().tools)
    if (t.listed) tools << t.label;
  const auto openTools = [&]() -> OvAnchoredPopover* {
    KeyboardApp::activate(&f.window);
    home->railButton(QStringLiteral("tools"))->click();
    OvAnchoredPopover* popover = nullptr;
    waitUntil([&] {
      popover = OvAnchoredPopover::openOn(home);
      return popover && popover->isVisible();
    });
    return popover;
  };
  OvAnchoredPopover* popover = openTools();
  ASSERT_NE(popover, nullptr);
  walk.walk({QStringLiteral("tools popover"), popover});
  popover->close();
  for (const QString& label : tools) {
    popover = openTools();
    ASSERT_NE(popover, nullptr);
    ToolCell* cell = nullptr;
    for (auto* c : popover->findChildren<ToolCell*>())
      if (c->entry().label == label) cell = c;
    ASSERT_NE(cell, nullptr) << label.toStdString();
    const QList<OvModalDialog*> before = f.window.findChildren<OvModalDialog*>();
    cell->click();
    OvModalDialog* dialog = nullptr;
    waitUntil([&] {
      for (auto* d : f.window.findChildren<OvModalDialog*>())
        if (d->isVisible() && d->isWindow() && !before.contains(d)) dialog = d;
      return dialog != nullptr;
    });
    if (!dialog) {  // a tool that opens in place (a tab, a mode of a page)
      QTest::qWait(50);
      walk.walk({QStringLiteral("tool %1 (in place)").arg(label), home});
      continue;
    }
    QTest::qWait(50);
    walk.walk({QStringLiteral("tool ") + label, dialog});
    dialog->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
  }

  // The forms a tool's page opens: each field a click sets is a Tab stop, in
  // the form's order, the date and reminder rows with the rest.
  const auto walkForm = [&](const QString& name, const std::function<void()>& open) {
    ASSERT_TRUE(KeyboardApp::activate(&f.window));
    const QList<OvModalDialog*> before = f.window.findChildren<OvModalDialog*>();
    open();
    OvModalDialog* form = newDialog(f, before);
    if (!form) return walk.fault({name, &f.window}, QStringLiteral("the form does not open"));
    QTest::qWait(50);
    Place place{name, form};
    place.form = true;
    walk.walk(place);
    form->closeWith(std::nullopt);
    waitUntil([&] { return !form->isVisible(); });
  };
  const QDate day = f.today();
  walkForm(QStringLiteral("form cycle period"), [&] { showCyclePeriodEditor(f.engine, &f.window, day, std::nullopt, {}); });
  walkForm(QStringLiteral("form cycle day"), [&] { showCycleDayEditor(f.engine, &f.window, day, std::nullopt, {}); });
  walkForm(QStringLiteral("form record"), [&] { showRecordForm(f.engine, &f.window, std::nullopt, {}); });
  home->selectTab(HomeTabs::course);
  CoursePage* courses = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (courses = home->findChild<CoursePage*>()) != nullptr && courses->isVisible(); }));
  walkForm(QStringLiteral("form timetable"), [&] { courses->openTimetableSettings(true); });
  {
    TimetableEntity term;
    term.uuid = QStringLiteral("walk-term");
    term.name = QStringLiteral("Term");
    term.termStart = day.addDays(1 - day.dayOfWeek());
    term.totalWeeks = 16;
    term.termEnd = term.lastTeachingDay();
    term.timezone = QStringLiteral("Asia/Shanghai");
    std::optional<QString> saved;
    f.engine.get<CourseManager>().saveTimetable(term, {}, [&](std::optional<TimetableEntity>, const QString& error) { saved = error; });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    ASSERT_EQ(*saved, QString());
    ASSERT_TRUE(waitUntil([&] { return courses->shownTerm().has_value(); })) << "the page shows the new term";
  }
  walkForm(QStringLiteral("form course"), [&] { courses->createCourse(); });

  walk.visited << QStringLiteral("Return compared with a click on %1 lists, Space with the check on %2")
                      .arg(walk.comparedRows)
                      .arg(walk.comparedChecks);
  std::cout << "Walked:\n  " << walk.visited.join(QStringLiteral("\n  ")).toStdString() << std::endl;
  EXPECT_GT(walk.comparedRows, 0);
  EXPECT_EQ(walk.faults.join(QLatin1Char('\n')).toStdString(), "");
}
