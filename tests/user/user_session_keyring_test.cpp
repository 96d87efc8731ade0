#include "user/user_session_world.h"

#include "platform/credentials.h"
#include "platform/secret_service_credential_store.h"
#include "support/keyring_session.h"

namespace user_session_keyring_test {

std::optional<QString> keyringToken() {
  SecretServiceCredentialStore keyring(SecretServiceCredentialStore::defaultService());
  std::optional<CredentialRead> answer;
  keyring.read(UserManager::tokenKey, nullptr, [&](CredentialRead r) { answer = std::move(r); });
  EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000));
  if (!answer || answer->status != CredentialRead::Status::found) return std::nullopt;
  return answer->secret;
}

// The session's token in a real gnome-keyring: there after a sign-in, gone after
// an expiry and after a sign-out, and never in a file.
TEST(UserSessionKeyring, TheTokenLivesInTheKeyringAndGoesWithTheSession) {
  if (!keyring_session::inChild()) {
    if (const QString why = keyring_session::runCurrentTestInChild(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    return;
  }
  if (const QString why = keyring_session::startKeyring(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  UserSessionWorld w(false);
  ASSERT_TRUE(w.signIn().success);
  const QString token = *w.users().token;
  EXPECT_EQ(w.engine->get<Credentials>().backend(), Credentials::Backend::secretService);
  EXPECT_EQ(keyringToken(), token);
  EXPECT_FALSE(QFile::exists(FileCredentialStore::pathIn(w.dir.path())));
  EXPECT_FALSE(w.preferencesFile().contains(token.toUtf8()));

  // A restart reads it back from the keyring.
  w.restart();
  w.run(w.users().init());
  EXPECT_EQ(w.users().token, token);
  EXPECT_TRUE(w.users().isLoggedIn());

  // The service refuses the session: the token leaves the keyring.
  w.services.addFault({.path = QStringLiteral("/1.0/user/info"), .status = 401, .count = 1});
  w.run(w.users().fetchUserInfo());
  ASSERT_TRUE(w.users().isSessionExpired);
  EXPECT_TRUE(waitUntil([&] { return !keyringToken(); }, 30000));

  // Signed in again and out: gone again.
  ASSERT_TRUE(w.signIn().success);
  EXPECT_EQ(keyringToken(), w.users().token);
  ASSERT_TRUE(w.run(w.users().logout()));
  EXPECT_FALSE(keyringToken());
  EXPECT_FALSE(QFile::exists(FileCredentialStore::pathIn(w.dir.path())));
}

}  // namespace user_session_keyring_test
