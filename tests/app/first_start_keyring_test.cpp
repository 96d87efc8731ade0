#include "app/app_startup.h"
#include "app/root_app_state.h"
#include "app/ui/consent_page.h"
#include "common/ui/ov_buttons.h"
#include "platform/credentials.h"
#include "running_app.h"
#include "support/keyring_stand_in.h"
#include "support/stdout_capture.h"
#include "user/user_manager.h"

#include <gtest/gtest.h>

#include <QTest>

namespace first_start_keyring_test {

// The stand-in for the desktop's keyring, in place before the app starts; the
// test keeps the list of the calls made of it.
std::shared_ptr<QStringList> standInKeyring(RunningApp& f, KeyringStandIn::Secrets secrets = {}, int answerAfterMs = 0) {
  auto keyring = std::make_unique<KeyringStandIn>(std::make_shared<KeyringStandIn::Secrets>(std::move(secrets)));
  keyring->answerAfterMs = answerAfterMs;
  auto calls = keyring->calls;
  f.engine.get<Credentials>().useKeyring(std::move(keyring));
  return calls;
}

// A first start: the consent page shows over the start-up, which runs to its
// end beneath it, and nothing asks the keyring (whose unlock prompt would come
// before the consent) until the user has accepted and a secret is to be stored.
TEST(FirstStartKeyring, TheConsentPageShowsWithNoKeyringCallBeforeItIsAccepted) {
  RunningApp f(Json::object());
  const auto calls = standInKeyring(f);
  f.window.show();
  f.start();
  ConsentPage* consent = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    consent = f.window.findChild<ConsentPage*>(QStringLiteral("consent_page"));
    return consent && consent->isVisible();
  }, 10000));
  ASSERT_TRUE(waitUntil([&] { return f.engine.get<AppStartup>().finished(); }, 30000));
  drainEvents(200);
  EXPECT_EQ(*calls, QStringList{});
  EXPECT_EQ(f.engine.get<Credentials>().backend(), Credentials::Backend::undecided);

  QTest::mouseClick(consent->agreeButton(), Qt::LeftButton);
  ASSERT_TRUE(f.engine.get<RootAppState>().policiesAccepted());
  drainEvents(200);
  EXPECT_EQ(*calls, QStringList{});  // nothing to store yet

  // The first secret to be stored: the keyring is tried, then takes it.
  std::optional<CredentialWrite> written;
  f.engine.get<Credentials>().write(UserManager::tokenKey, QStringLiteral("tok-1"), nullptr,
                                    [&](CredentialWrite w) { written = w; });
  ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
  EXPECT_TRUE(written->ok);
  EXPECT_EQ(*calls, (QStringList{QStringLiteral("write oruvelia_probe"), QStringLiteral("remove oruvelia_probe"),
                                 QStringLiteral("write ") + UserManager::tokenKey}));
}

// A later start: restoring the session asks the keyring, whose answer waits on
// a person at its unlock prompt far longer than a store's step may take. The
// session's step waits for it instead of failing at that limit.
TEST(FirstStartKeyring, TheSessionStepWaitsForTheKeyringAsLongAsAPersonTakes) {
  RunningApp f;
  const auto calls = standInKeyring(f, {}, 1200);
  f.engine.get<AppStartup>().stepTimeoutMs = 1000;
  StdoutCapture log;
  f.start();
  ASSERT_TRUE(waitUntil([&] { return f.engine.get<AppStartup>().finished(); }, 60000));
  EXPECT_TRUE(calls->contains(QStringLiteral("read ") + UserManager::tokenKey)) << calls->join(u',').toStdString();
  EXPECT_EQ(log.count(QStringLiteral("[_appInit] 用户服务初始化完成")), 1);
  EXPECT_EQ(log.count(QStringLiteral("[_safeInit] UserManager 初始化失败")), 0);
}

}  // namespace first_start_keyring_test
