#include "user/ui/auth_issue_dialog.h"

#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ui_test_support.h"
#include "support/event_loop.h"
#include "support/screenshots.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

OvButton* buttonOf(QWidget* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<OvButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

// The session's problem is told in a dialog that only its two buttons close:
// the message, what it means for the data, "稍后处理" and "重新登录".
TEST(AuthIssueDialog, TellsTheProblemAndClosesOnlyByItsButtons) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(900, 700);
  window.show();
  for (const bool relogin : {false, true}) {
    std::optional<bool> answer;
    OvModalDialog* dialog =
        showAuthIssueDialog(*engine, &window, QStringLiteral("账号已在另一台设备登录"), [&](bool r) { answer = r; });
    ASSERT_NE(dialog, nullptr);
    drainEvents();
    EXPECT_FALSE(dialog->isDismissible());
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("auth_issue_text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("账号已在另一台设备登录<br><br>云同步和云端提醒已暂停，本地数据不会丢失。请重新登录后恢复同步。")));
    bool titled = false;
    for (auto* l : dialog->findChildren<QLabel*>()) titled = titled || l->text() == QStringLiteral("登录已过期");
    EXPECT_TRUE(titled);
    if (!relogin) saveScreenshot(dialog->grab(), QStringLiteral("auth_issue_dialog"));
    dialog->dismiss();  // a click outside
    drainEvents();
    EXPECT_FALSE(answer.has_value());
    OvButton* button = buttonOf(dialog, relogin ? QStringLiteral("重新登录") : QStringLiteral("稍后处理"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, relogin);
  }
}
