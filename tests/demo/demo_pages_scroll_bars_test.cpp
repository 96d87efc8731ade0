// Every page, view and open note of the demo account, at the window's smallest
// size: each scroll bar that shows is the app's thin bar (a rounded handle on a
// clear track, no arrow buttons). The to-do sidebar and lists, the quadrants,
// a long note's editor and the calendar picker showed the toolkit's own bar with arrows.

#include "accounts/ui/select_account_list_widget.h"
#include "app/home_page_hooks.h"
#include "calendar/event/event_manager.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "picker/ui/calendar/event_recurrence_picker.h"
#include "picker/ui/calendar/event_reminder_picker.h"
#include "user/ui/user_info_page.h"
#include "user/ui/user_info_popover.h"
#include "app/running_app.h"
#include "app/ui/home_page.h"
#include "calendar/ui/calendar_page.h"
#include "common/ui/common_dialog.h"
#include "note/note_manager.h"
#include "note/ui/note_list_page.h"
#include "todo/ui/todo_page.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "user/user_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

namespace {

template <class T>
T* demoPagesOpen() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) return found;
  return nullptr;
}

// The visible bars drawn by the toolkit's own style, named by their owners.
QStringList plainScrollBars() {
  QStringList found;
  for (QWidget* w : QApplication::allWidgets()) {
    auto* bar = qobject_cast<QScrollBar*>(w);
    if (!bar || !bar->isVisible() || bar->styleSheet().contains(QStringLiteral("add-line"))) continue;
    QString chain;
    for (QObject* o = bar->parent(); o && chain.size() < 200; o = o->parent())
      if (qstrcmp(o->metaObject()->className(), "QWidget")) chain += QString::fromLatin1(o->metaObject()->className()) + u' ';
    found << chain;
  }
  return found;
}

// The open dialogs whose rounded card has a corner painted over by its content.
QStringList squareCornersOverRoundCards() {
  QStringList found;
  for (QWidget* w : QApplication::allWidgets()) {
    auto* dialog = qobject_cast<OvModalDialog*>(w);
    auto* card = dialog && dialog->isVisible() ? qobject_cast<OvDialogCard*>(dialog->card()) : nullptr;
    if (!card || card->radius() < 8) continue;
    QImage painted(card->size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    card->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    const int r = painted.width() - 2, b = painted.height() - 2;
    for (const QPoint corner : {QPoint(1, 1), QPoint(r, 1), QPoint(1, b), QPoint(r, b)})
      if (qAlpha(painted.pixel(corner)) != 0) {
        QString chain;
        for (QObject* o = card->childAt(corner); o && o != card; o = o->parent())
          chain += QString::fromLatin1(o->metaObject()->className()) + u' ';
        found << chain;
        break;
      }
  }
  return found;
}

}  // namespace

TEST(DemoPages, EveryScrollBarThatShowsIsTheAppsThinBar) {
  RunningApp f;
  f.clock->setMicros(DateTime::local(2026, 3, 16, 10, 30).microsecondsSinceEpoch());
  f.engine.get<UserManager>().setConfig({QString(), QStringLiteral("Demo2026ab"), QStringLiteral("demo@oruvelia.invalid")});
  f.store->setBool(QStringLiteral("macMenuBarTipShown"), true);
  f.store->setBool(QStringLiteral("macIcsDefaultAppPromptDisabled"), true);
  ASSERT_TRUE(f.startHome());
  f.window.resize(900, 620);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  const ApiResult signedIn = awaitTask(
      f.engine.get<UserManager>().loginWithDemoAccount(QStringLiteral("demo@oruvelia.invalid"), QStringLiteral("Demo2026ab")),
      60000);
  ASSERT_TRUE(signedIn.success);
  int shown = 0;
  const auto check = [&](const QString& where) {
    drainEvents(300);
    for (QWidget* w : QApplication::allWidgets())
      if (auto* bar = qobject_cast<QScrollBar*>(w); bar && bar->isVisible()) ++shown;
    const QStringList plain = plainScrollBars();
    EXPECT_TRUE(plain.isEmpty()) << where.toStdString() << ": " << plain.join(QStringLiteral("; ")).toStdString();
    const QStringList square = squareCornersOverRoundCards();
    EXPECT_TRUE(square.isEmpty()) << where.toStdString() << ": " << square.join(QStringLiteral("; ")).toStdString();
  };
  for (const char* tab : {"overview", "calendar", "todo", "note", "record", "course"}) {
    f.engine.get<HomePageHooks>().switchTabCallback(QString::fromLatin1(tab));
    check(QString::fromLatin1(tab));
  }
  f.engine.get<HomePageHooks>().switchTabCallback(QStringLiteral("calendar"));
  drainEvents(100);
  CalendarPage* calendar = demoPagesOpen<CalendarPage>();
  ASSERT_TRUE(calendar);
  for (CalendarView v : {CalendarView::day, CalendarView::days3, CalendarView::week, CalendarView::year, CalendarView::list}) {
    calendar->selectView(v);
    check(QStringLiteral("calendar view %1").arg(int(v)));
  }
  f.engine.get<HomePageHooks>().switchTabCallback(QStringLiteral("todo"));
  drainEvents(100);
  TodoPage* todos = demoPagesOpen<TodoPage>();
  ASSERT_TRUE(todos);
  for (TodoGroupType g : {TodoGroupType::board, TodoGroupType::quadrant, TodoGroupType::list, TodoGroupType::date}) {
    todos->setGroupType(g);
    check(QStringLiteral("to-do grouping %1").arg(int(g)));
  }
  // The longest note, open in the page's editor.
  f.engine.get<HomePageHooks>().switchTabCallback(QStringLiteral("note"));
  drainEvents(100);
  NoteListPage* notes = demoPagesOpen<NoteListPage>();
  ASSERT_TRUE(notes);
  std::optional<NoteItem> longest;
  for (const NotePtr& n : f.engine.get<NoteManager>().notes())
    if (!n->isLock && (!longest || n->content.size() > longest->content.size())) longest = *n;
  ASSERT_TRUE(longest);
  notes->handleNoteTap(*longest);
  check(QStringLiteral("note editor"));
  // The settings dialog, on each of its sections.
  HomePage* home = demoPagesOpen<HomePage>();
  ASSERT_TRUE(home);
  // The calendar's search dialog.
  f.engine.get<HomePageHooks>().switchTabCallback(QStringLiteral("calendar"));
  home->openDesktopSearchBox();
  check(QStringLiteral("calendar search"));
  home->dismissWidgetDialogs();
  drainEvents(100);
  for (int section = 0; section < 8; ++section) {
    home->openSettingsDialog(section);
    check(QStringLiteral("settings section %1").arg(section));
  }
  home->dismissWidgetDialogs();
  drainEvents(100);
  // The creation sheet's editors, with more lines in their several-line fields than fit.
  for (int tab = 0; tab < 6; ++tab) {
    home->openCreateScheduleDesktop(tab);
    drainEvents(200);
    for (QWidget* w : QApplication::allWidgets())
      if (auto* edit = qobject_cast<QPlainTextEdit*>(w); edit && edit->isVisible())
        edit->setPlainText(QStringLiteral("一行\n").repeated(40));
    check(QStringLiteral("creation sheet tab %1").arg(tab));
    for (auto* d : f.window.findChildren<OvModalDialog*>())
      if (d->isVisible()) d->closeWith(std::nullopt);
    drainEvents(200);
  }
  // The pickers and account screens the editors and the rail open, each over the window.
  const DateTime day = DateTime::local(2026, 3, 16, 10, 30);
  const std::vector<std::pair<const char*, std::function<void()>>> dialogs = {
      {"calendar picker", [&] { CalendarPicker::show(f.engine, &f.window, day, false, [](int, int, int) {}, nullptr, PickerDateType::all); }},
      {"repeat picker", [&] { RecurrencePicker::show(f.engine, &f.window, [](std::optional<EventRecurrence>) {}, std::nullopt, day); }},
      {"custom repeat", [&] { RecurrencePicker::showCustom(f.engine, &f.window, std::nullopt, day, [](std::optional<EventRecurrence>) {}); }},
      {"reminder picker", [&] { ReminderPicker::showMulti(f.engine, &f.window, std::nullopt, [](QList<EventReminder>) {}, ReminderPickerType::day); }},
      {"all-day reminder picker", [&] { ReminderPicker::showMulti(f.engine, &f.window, std::nullopt, [](QList<EventReminder>) {}, ReminderPickerType::fullDay); }},
      {"account page", [&] { showAccountPage(f.engine, &f.window, {}); }},
      {"account popover", [&] { openUserInfoPopoverCentered(f.engine, &f.window, {}); }},
      {"add account", [&] { SelectAccountListWidget::show(f.engine, &f.window, f.engine.get<EventManager>(), false); }},
  };
  for (const auto& [name, open] : dialogs) {
    open();
    check(QString::fromLatin1(name));
    for (auto* d : f.window.findChildren<OvModalDialog*>())
      if (d->isVisible()) d->closeWith(std::nullopt);
    drainEvents(200);
  }
  EXPECT_GT(shown, 10) << "the pages' lists overflow at this size";
}
