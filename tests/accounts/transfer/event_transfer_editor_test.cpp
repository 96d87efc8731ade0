// The editor's road with the real transfer manager: after a move into a
// Google calendar stopped with its copy made, saving the event into that
// calendar again asks whether to go on with the move; going on finishes it
// with the one copy, giving up takes the copy back and keeps the source.

#include "cloud_transfer_world.h"

#include "calendar/create_event_widget_state.h"
#include "calendar/event/event_transfer_service.h"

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

}  // namespace event_transfer_editor_test
