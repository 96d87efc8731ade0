// The text of the move confirmation: in a box no taller than half the window.

#include "engine/engine.h"
#include "entry_editor/ui/create_event_widget.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Long calendar labels pushed the dialog's buttons off a low window.
TEST(TransferConfirmationBody, ScrollsOnceItPassesHalfTheWindow) {
  Engine engine(Engine::Options{});
  const QString shortText = QStringLiteral("从：工作\n到：家庭\n\n移动后，原日历中将不再显示此日程。");
  QString longText = QStringLiteral("从：");
  for (int i = 0; i < 60; ++i) longText += QStringLiteral("很长的日历名称 ");
  longText += QStringLiteral("\n到：家庭\n\n移动后，原日历中将不再显示此日程。");
  for (const auto& [text, scrolls] : {std::pair{shortText, false}, std::pair{longText, true}}) {
    std::unique_ptr<QScrollArea> body(transferConfirmationBody(engine, text, 400));
    EXPECT_EQ(body->maximumHeight(), 200);
    body->resize(360, body->maximumHeight());
    body->show();
    drainEvents(20);
    EXPECT_EQ(body->verticalScrollBar()->maximum() > 0, scrolls) << text.size();
    auto* label = body->findChild<QLabel*>(QStringLiteral("transferConfirmationText"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().contains(QStringLiteral("移动后，原日历中将不再显示此日程。")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("line-height:21.00px"))) << "1.5 times 14 px";
    EXPECT_TRUE(body->styleSheet().isEmpty());
    if (scrolls) saveScreenshot(body->grab(), QStringLiteral("transfer_confirmation_body_long"));
  }
}

}  // namespace
