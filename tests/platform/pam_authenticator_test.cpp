#include "platform/pam_authenticator.h"

#include <gtest/gtest.h>

namespace {

// The real PAM stack of this machine, against the user running the tests.
TEST(PamAuthenticator, ChecksTheCurrentUserThroughPam) {
  const QString user = PamAuthenticator::currentUserName();
  ASSERT_FALSE(user.isEmpty());
  const PamAuthenticator pam;
  EXPECT_TRUE(pam.isAvailable());
  EXPECT_FALSE(pam.checkPassword(user, QStringLiteral("definitely-not-the-password")));
  EXPECT_FALSE(pam.checkPassword(user, QString()));
  EXPECT_FALSE(pam.checkPassword(QStringLiteral("no-such-user-xyz"), QStringLiteral("whatever")));
}

}  // namespace
