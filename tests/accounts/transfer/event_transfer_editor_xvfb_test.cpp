// The editor's move question in a real X window (the "calendar_transfer_xvfb"
// test; skipped offscreen): after a move stopped with its copy made, saving
// into the same calendar again shows "继续移动日程？" with "放弃上次移动"
// beside continuing, grabbed from the screen; giving up takes the copy back.

#include "cloud_transfer_world.h"

#include "calendar/event/event_transfer_service.h"
#include "entry_editor/ui/create_event_widget.h"
#include "support/screenshots.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace event_transfer_editor_xvfb_test {

using namespace cloud_transfer_world;

template <class W>
W* shownWidgetWithText(const QString& text) {
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* typed = qobject_cast<W*>(widget);
    if (typed && typed->isVisible() && typed->text() == text) return typed;
  }
  return nullptr;
}

TEST(EventTransferEditorXvfb, TheContinueQuestionOffersGivingUpAndGivingUpTakesTheCopyBack) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  CloudWorld w;
  w.stopAMoveWithItsCopyMade();

  QWidget window;
  window.resize(480, 760);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  CreateEventWidgetState::Inputs in;
  in.eventManager = &w.events();
  in.event = w.events().storedEvent("talk");
  auto* editor = new CreateEventWidget(w.e(), in, 440, &window);
  editor->setGeometry(20, 20, 440, 720);
  editor->show();
  editor->state().setCategory(kGoogleCategory);
  std::optional<bool> saved;
  editor->onSave(false, [&](bool ok) { saved = ok; });
  ASSERT_TRUE(waitUntil([&] { return shownWidgetWithText<QLabel>(QStringLiteral("继续移动日程？")) != nullptr; }, 30000));
  QPushButton* giveUp = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (giveUp = shownWidgetWithText<QPushButton>(QStringLiteral("放弃上次移动"))) != nullptr; }));
  ASSERT_TRUE(shownWidgetWithText<QPushButton>(QStringLiteral("继续移动")));
  QWidget* dialog = giveUp->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QTest::qWait(300);  // the dialog's opening animation
  const QImage onScreen = dialog->screen()->grabWindow(dialog->winId()).toImage();
  ASSERT_FALSE(onScreen.isNull());
  saveScreenshot(onScreen, QStringLiteral("calendar/transfer_continue_question_xvfb"));
  QTest::mouseClick(giveUp, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 60000));
  EXPECT_FALSE(*saved);
  EXPECT_TRUE(w.masters(Service::google).isEmpty());
  EXPECT_TRUE(w.events().getEvent("talk"));
  EXPECT_TRUE(journalOf(w.e()).isEmpty());
}

}  // namespace event_transfer_editor_xvfb_test
