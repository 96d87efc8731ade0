// The conversation's links in the assembled app: each destination opens the
// page its subsystem registered, in a dialog of its size whose own navigator
// keeps further pages inside and goes back to the first; the weather opens no
// dialog.

#include "wiring/install_subsystems.h"

#include "ai/panel/ui/ai_answer_views.h"
#include "app/shell_test_support.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_navigator.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QLabel>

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
