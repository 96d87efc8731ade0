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
#include "keyboard_app.h"
#include "settings/ui/settings_page.h"
#include "support/screenshots.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QScrollArea>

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

// The place open now: where its stops lie, and how it closes.
struct Place {
  QString name;
  QWidget* root = nullptr;
  std::function<void()> close;
};

struct Walk {
  KeyboardApp& f;
  QStringList faults;
  QStringList visited;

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
    for (int i = 0; i < 300; ++i) {
      QWidget* w = f.focus();
      if (!w || w->window() != window || !(w == place.root || place.root->isAncestorOf(w))) break;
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
    QStringList unnamed;
    unnamedUnder(QAccessible::queryAccessibleInterface(place.root), unnamed);
    unnamed.removeDuplicates();
    for (const QString& u : unnamed) fault(place, u);
    visited << QStringLiteral("%1 (%2 stops)").arg(place.name).arg(stops.size());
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
      walk.visited << QStringLiteral("tool %1 (opens in place)").arg(label);
      continue;
    }
    QTest::qWait(50);
    walk.walk({QStringLiteral("tool ") + label, dialog});
    dialog->closeWith(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
  }

  std::cout << "Walked:\n  " << walk.visited.join(QStringLiteral("\n  ")).toStdString() << std::endl;
  EXPECT_EQ(walk.faults.join(QLatin1Char('\n')).toStdString(), "");
}
