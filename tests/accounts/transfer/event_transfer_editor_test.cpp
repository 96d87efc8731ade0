// The editor's road with the real transfer manager: after a move into a
// Google calendar stopped with its copy made, saving the event into that
// calendar again asks whether to go on with the move; going on finishes it
// with the one copy, giving up takes the copy back and keeps the source. A
// move the start cannot finish is put to the user at once, over the window.

#include "cloud_transfer_world.h"

#include "calendar/event/event_transfer_service.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "entry_editor/create_event_widget_state.h"
#include "wiring/event_transfer_install.h"

#include "support/screenshots.h"

#include <QLabel>
#include <QWidget>

namespace event_transfer_editor_test {

using namespace cloud_transfer_world;

TEST(EventTransferEditorFlow, SavingIntoTheSameCalendarAgainContinuesOrGivesUpTheStoppedMove) {
  using Answer = CreateEventWidgetState::TransferAnswer;
  for (const Answer answer : {Answer::move, Answer::discard}) {
    SCOPED_TRACE(answer == Answer::move ? "continue" : "give up");
    CloudWorld w;
    w.stopAMoveWithItsCopyMade();
    QList<CreateEventWidgetState::TransferQuestion> questions;
    CreateEventWidgetState::Inputs in;
    in.eventManager = &w.events();
    in.event = w.events().storedEvent("talk");
    CreateEventWidgetState::Hooks hooks;
    hooks.confirmTransfer = [&](const CreateEventWidgetState::TransferQuestion& q, std::function<void(Answer)> reply) {
      questions << q;
      reply(answer);
    };
    CreateEventWidgetState form(w.e(), in, hooks);
    form.setCategory(kGoogleCategory);
    std::optional<bool> saved;
    form.onSave(false, [&](bool ok) { saved = ok; });
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 60000));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().pending);
    EXPECT_TRUE(journalOf(w.e()).isEmpty());
    if (answer == Answer::move) {
      EXPECT_TRUE(*saved);
      EXPECT_EQ(w.masters(Service::google).size(), 1) << "the copy made before, no second one";
      EXPECT_FALSE(w.events().getEvent("talk"));
      EXPECT_EQ(w.events().getEventsByCategoryId(kGoogleCategory).size(), 1);
    } else {
      EXPECT_FALSE(*saved);
      EXPECT_TRUE(w.masters(Service::google).isEmpty()) << "the copy was taken back";
      EXPECT_TRUE(w.events().getEvent("talk"));
      EXPECT_TRUE(w.events().getEventsByCategoryId(kGoogleCategory).isEmpty());
      EXPECT_TRUE(form.toasts().contains("已放弃上次移动")) << form.toasts().join(" | ").toStdString();
      EXPECT_FALSE(form.isLocked());
    }
  }
}

// A move from Google into an app calendar stopped with its copy installed; the
// Google event then changed there. The next start cannot delete the changed
// source, so it asks over the window whether to go on, saying why; giving up
// takes the copy back, and the changed source stays.
TEST(EventTransferEditorFlow, AMoveTheStartCannotFinishIsPutToTheUserAtOnce) {
  CloudWorld w;
  const CalendarEvent source = storeGoogleSingle(w);
  CalendarEvent desired = source;
  desired.categoryId = kAppCalendar;
  w.moveUntil(source, desired, QStringLiteral("stage:verify_and_delete_source"));
  ASSERT_EQ(w.events().getEventsByCategoryId(kAppCalendar).size(), 1) << "the copy, beside the source";
  w.google.putEvent(kGoogleCalendar, Json{{"id", "single"}, {"summary", "体检（改期）"},
                                          {"start", {{"dateTime", "2026-04-03T02:00:00Z"}, {"timeZone", "Asia/Shanghai"}}},
                                          {"end", {{"dateTime", "2026-04-03T03:00:00Z"}, {"timeZone", "Asia/Shanghai"}}}});

  QWidget window;
  window.resize(800, 600);
  window.show();
  w.alsoInstall = [](Engine& e) { installEventTransfer(e); };
  w.restart();
  OvModalDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<OvModalDialog*>()) != nullptr; }, 60000));
  QStringList texts;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  const QString all = texts.join(u'\n');
  EXPECT_TRUE(all.contains(QStringLiteral("继续移动日程？"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("将按上次确认的内容继续移动。"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("目标副本保留"))) << "the reason comes first: " << all.toStdString();
  QStringList buttons;
  OvButton* giveUp = nullptr;
  for (OvButton* b : dialog->findChildren<OvButton*>()) {
    buttons << b->text();
    if (b->text() == QStringLiteral("放弃上次移动")) giveUp = b;
  }
  EXPECT_TRUE(buttons.contains(QStringLiteral("继续移动"))) << buttons.join(u',').toStdString();
  saveScreenshot(dialog->grab(), QStringLiteral("transfer/unfinished_move_at_start"));
  EXPECT_EQ(journalOf(w.e()).size(), 1) << "nothing given up before the user answers";
  ASSERT_TRUE(giveUp) << buttons.join(u',').toStdString();
  giveUp->click();
  ASSERT_TRUE(waitUntil([&] { return journalOf(w.e()).isEmpty(); }, 60000));
  EXPECT_TRUE(w.events().getEventsByCategoryId(kAppCalendar).isEmpty()) << "the copy was taken back";
  EXPECT_TRUE(w.events().getEvent("g-single"));
  EXPECT_EQ(w.google.event(kGoogleCalendar, "single")->value("summary", std::string()), "体检（改期）");
}

}  // namespace event_transfer_editor_test
