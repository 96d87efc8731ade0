// The conversation's links in the assembled app: each destination opens the
// page its subsystem registered, in a dialog of its size whose own navigator
// keeps further pages inside and goes back to the first; the weather opens no
// dialog.

#include "wiring/install_subsystems.h"

#include "ai/context/ai_chat_manager.h"
#include "ai/entry/ai_floating_button.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_answer_views.h"
#include "ai/panel/ui/ai_planner_popover.h"
#include "app/shell_test_support.h"
#include "app/shell_screens.h"
#include "app/home_tabs.h"
#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/ov_navigator.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Whether `w` or a widget inside it is of class `name`.
bool navInstHolds(QWidget* w, const char* name) {
  if (!w) return false;
  if (w->inherits(name)) return true;
  for (QObject* child : w->findChildren<QObject*>())
    if (child->inherits(name)) return true;
  return false;
}

}  // namespace

TEST(AssistantNavInstall, EachDestinationOpensItsPageInADialogOfItsSize) {
  ShellFixture shell(Json{{"policiesAccepted", true}});
  installSubsystems(shell.engine);
  QWidget context;
  context.resize(1200, 900);
  context.show();
  const struct {
    Json extra;
    const char* page;
    QSize size;
  } cases[] = {
      {Json{{"destination", "almanac"}, {"date", "2025-10-01"}}, "AlmanacDetailPage", {520, 620}},
      {Json{{"destination", "auspicious_day"}, {"activity", "搬家"}}, "AuspiciousDayDetailPage", {560, 680}},
      {Json{{"destination", "auspicious_day"}}, "AuspiciousDayPage", {520, 620}},
      {Json{{"destination", "date_calc"}}, "DateCalcPage", {520, 560}},
      {Json{{"destination", "holiday"}, {"tab", 2}}, "UpcomingPage", {520, 620}},
      {Json{{"destination", "todo"}}, "TodoPage", {520, 640}},
      {Json{{"destination", "schedule"}}, "UpcomingEventsPage", {480, 580}},
      {Json{{"destination", "note"}}, "NoteListPage", {520, 640}},
      {Json{{"destination", "record"}}, "RecordListPage", {520, 640}},
      {Json{{"tab", 1}}, "DaysMatterPage", {520, 620}},
  };
  for (const auto& c : cases) {
    OvModalDialog* dialog = openAiNavDestination(shell.engine, &context, c.extra);
    ASSERT_TRUE(dialog) << c.extra.dump();
    auto* host = qobject_cast<AiDialogNavHost*>(dialog->card());
    ASSERT_TRUE(host) << c.extra.dump();
    EXPECT_EQ(host->size(), c.size) << c.extra.dump();
    auto* navigator = host->findChild<OvNavigator*>();
    ASSERT_TRUE(navigator);
    EXPECT_TRUE(navInstHolds(navigator->root(), c.page)) << c.page;
    // A further page stays inside the dialog; its back returns to the first.
    navigator->push(new QLabel(QStringLiteral("detail")));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_TRUE(dialog->isVisible());
    navigator->pop();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_TRUE(navInstHolds(navigator->top(), c.page));
    QPointer<OvModalDialog> gone(dialog);
    dialog->closeWith(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }, 10000));
  }
  EXPECT_FALSE(openAiNavDestination(shell.engine, &context, Json{{"destination", "weather"}}))
      << "the weather opens as a full page, never in a dialog";
}

// The notes' page in the assistant's dialog, 520 wide: the overview's "空白便签"
// pill stands beside its "快速新建" heading, never over it, and inside the pane.
TEST(AssistantNavInstall, TheNotesOverviewInItsDialogKeepsThePillBesideItsHeading) {
  ShellFixture shell(Json{{"policiesAccepted", true}});
  installSubsystems(shell.engine);
  QWidget context;
  context.resize(1200, 900);
  context.show();
  OvModalDialog* dialog = openAiNavDestination(shell.engine, &context, Json{{"destination", "note"}});
  ASSERT_TRUE(dialog);
  drainEvents(100);
  auto* overview = dialog->findChild<QWidget*>(QStringLiteral("note_overview"));
  auto* pill = dialog->findChild<QPushButton*>(QStringLiteral("note_overview_blank"));
  ASSERT_TRUE(overview && pill);
  saveScreenshot(dialog->grab(), QStringLiteral("assistant_note_dialog_520"), ScreenshotFile::always);
  auto* strip = overview->findChild<QWidget*>(QStringLiteral("note_template_strip"));
  ASSERT_TRUE(strip);
  const QFontMetricsF metrics(shell.engine.get<ThemeProvider>().font(13, 600));
  // The overview's fixed "数据概览" header stands above what scrolls: "快速新建" heads its second section.
  const QRectF heading(33, 118, metrics.horizontalAdvance(QStringLiteral("快速新建")), 20);
  const auto laidOut = [&](const char* where) {
    const QRectF at(pill->geometry());
    EXPECT_FALSE(at.intersects(heading)) << where << ": overview " << overview->width() << " wide";
    EXPECT_FALSE(pill->geometry().intersects(strip->geometry())) << where;
    EXPECT_GE(at.left(), 24) << where;
    EXPECT_LE(at.right(), overview->width() - 24) << where;
    EXPECT_GE(pill->width(), pill->sizeHint().width()) << where << ": the whole label shows";
  };
  laidOut("in the dialog");
  QPointer<OvModalDialog> gone(dialog);
  dialog->closeWith(std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }, 10000));

  // The notes tab in a wide window keeps the pill at the row's right end, beside its heading.
  std::unique_ptr<QWidget> tab(shell.engine.get<ShellScreens>().tabPages.value(HomeTabs::note)());
  ASSERT_TRUE(tab);
  tab->resize(1400, 800);
  tab->show();
  drainEvents(100);
  overview = tab->findChild<QWidget*>(QStringLiteral("note_overview"));
  pill = tab->findChild<QPushButton*>(QStringLiteral("note_overview_blank"));
  strip = tab->findChild<QWidget*>(QStringLiteral("note_template_strip"));
  ASSERT_TRUE(overview && pill && strip);
  laidOut("in the tab");
  EXPECT_EQ(pill->geometry().right() + 1, overview->width() - 24);
  EXPECT_EQ(pill->geometry().top(), 112);
}

// A link in the panel itself: the panel is a popup, which closes when a modal
// dialog shows. The link's screen opens over the app's window all the same,
// takes clicks, and the panel is asked back when the dialog closes.
TEST(AssistantNavInstall, ALinkInThePanelOpensItsScreenOverTheWindow) {
  ShellFixture shell(Json{{"policiesAccepted", true}});
  installSubsystems(shell.engine);
  QWidget window;
  window.resize(1200, 900);
  auto* anchor = new QPushButton(QStringLiteral("AI"), &window);
  anchor->setGeometry(10, 300, 60, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  AIChatMemory& memory = shell.engine.get<AiPanelSession>().memory();
  memory.appendMessage(memory.makeMessage(MessageType::navLink, QStringLiteral("去看看便签"), false, false,
                                          Json{{"destination", "note"}}));
  auto& entry = shell.engine.get<AiFloatingButton>();
  entry.anchorShown = [] { return true; };  // the anchor here stands in for the home page's
  entry.showAIPopover();  // the entry's state; the panel itself is made here, beside the anchor
  OvAnchoredPopover::Options options;
  options.width = 480;
  options.height = 600;
  auto* popover = new OvAnchoredPopover(shell.engine, anchor, new AIPlannerPopover(shell.engine), options,
                                        [&entry] { entry.closePopover(); });
  QPointer<OvAnchoredPopover> panel(popover);
  popover->popup();
  drainEvents(50);
  AiNavLinkButton* link = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (link = popover->findChild<AiNavLinkButton*>()) && link->isVisible(); }));
  QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
  drainEvents(50);

  OvModalDialog* dialog = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String("ai_nav_dialog") && top->isVisible()) dialog = qobject_cast<OvModalDialog*>(top);
  ASSERT_TRUE(dialog) << "the link opened its screen";
  EXPECT_EQ(dialog->parentWidget(), &window);
  auto* host = qobject_cast<AiDialogNavHost*>(dialog->card());
  ASSERT_TRUE(host);
  EXPECT_TRUE(navInstHolds(host, "NoteListPage"));
  EXPECT_FALSE(entry.isPopoverOpen()) << "the panel gave way to the dialog";
  saveScreenshot(dialog->grab(), QStringLiteral("ai/nav_link_dialog_over_window"));
  // A click inside the screen is the screen's: the dialog stays.
  QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(host->width() / 2, host->height() - 20));
  drainEvents(50);
  ASSERT_TRUE(dialog->isVisible());
  QPointer<OvModalDialog> gone(dialog);
  dialog->closeWith(std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }, 10000));
  EXPECT_TRUE(entry.isPopoverOpen()) << "the panel is asked back";
}
