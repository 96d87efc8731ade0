#include "user/messenger_login.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace messenger_login_test {

using messenger::RedirectVerdict;

TEST(MessengerQrPage, ParametersInOrderTheRedirectAsOneComponentAndTheFragmentLast) {
  const messenger::MessengerSettings s{QStringLiteral("wx-app-9"), QStringLiteral("https://open.example.test/"),
                                       QStringLiteral("https://login.example.test/wx/cb?from=desk&x=1")};
  const QString address = messenger::qrPageAddress(s, QStringLiteral("abc123"));
  EXPECT_EQ(address, QStringLiteral("https://open.example.test/connect/qrconnect?appid=wx-app-9"
                                    "&redirect_uri=https%3A%2F%2Flogin.example.test%2Fwx%2Fcb%3Ffrom%3Ddesk%26x%3D1"
                                    "&response_type=code&scope=snsapi_login&state=abc123#wechat_redirect"));
  const QUrl url(address);
  EXPECT_EQ(url.fragment(), QStringLiteral("wechat_redirect"));
  EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), s.redirectUri);
}

TEST(MessengerQrPage, EachDialogDrawsItsOwnState) {
  const QString a = messenger::newState();
  const QString b = messenger::newState();
  EXPECT_EQ(a.size(), 32);
  EXPECT_NE(a, b);
  for (const QChar c : a) EXPECT_TRUE(c.isDigit() || (c >= u'a' && c <= u'f')) << a.toStdString();
}

TEST(MessengerRedirect, OnlyThisDialogsRedirectIsTaken) {
  const QString redirect = QStringLiteral("https://login.example.com/wx/callback");
  const QString state = QStringLiteral("s-1");
  struct Case {
    const char* name;
    const char* address;
    bool busy = false;
    bool handledBefore = false;  // "c-1" was exchanged already
    RedirectVerdict verdict;
  };
  const Case cases[] = {
      {"the redirect", "https://login.example.com/wx/callback?code=c-1&state=s-1", false, false, RedirectVerdict::exchange},
      {"an extra path part", "https://login.example.com/wx/callback/more?state=s-1&code=c-1", false, false,
       RedirectVerdict::exchange},
      {"host in another case", "https://LOGIN.example.com/wx/callback?code=c-1&state=s-1", false, false, RedirectVerdict::exchange},
      {"a wrong state", "https://login.example.com/wx/callback?code=c-1&state=0", false, false, RedirectVerdict::proceed},
      {"no state", "https://login.example.com/wx/callback?code=c-1", false, false, RedirectVerdict::proceed},
      {"an empty code", "https://login.example.com/wx/callback?code=&state=s-1", false, false, RedirectVerdict::proceed},
      {"no code", "https://login.example.com/wx/callback?state=s-1", false, false, RedirectVerdict::proceed},
      {"a repeated code", "https://login.example.com/wx/callback?code=c-1&state=s-1", false, true, RedirectVerdict::swallow},
      {"while busy", "https://login.example.com/wx/callback?code=c-2&state=s-1", true, false, RedirectVerdict::swallow},
      {"a look-alike host", "https://login.example.com.evil.net/wx/callback?code=c-1&state=s-1", false, false,
       RedirectVerdict::proceed},
      {"a look-alike path", "https://login.example.com/wx/callbackx?code=c-1&state=s-1", false, false, RedirectVerdict::proceed},
      {"another port", "https://login.example.com:8443/wx/callback?code=c-1&state=s-1", false, false, RedirectVerdict::proceed},
      {"plain http", "http://login.example.com/wx/callback?code=c-1&state=s-1", false, false, RedirectVerdict::proceed},
      {"the QR page itself", "https://open.example.test/connect/qrconnect?appid=a&state=s-1", false, false,
       RedirectVerdict::proceed},
      {"a user part in front", "https://login.example.com@evil.net/wx/callback?code=c-1&state=s-1", false, false,
       RedirectVerdict::proceed},
  };
  for (const Case& c : cases) {
    QSet<QString> handled;
    if (c.handledBefore) handled.insert(QStringLiteral("c-1"));
    const auto d = messenger::decideRedirect(QString::fromUtf8(c.address), redirect, state, c.busy, handled);
    EXPECT_EQ(d.verdict, c.verdict) << c.name;
    if (c.verdict == RedirectVerdict::exchange) { EXPECT_EQ(d.code, QStringLiteral("c-1")) << c.name; }
  }
}

TEST(MessengerRedirect, ARedirectAddressWithoutPathAdmitsNoLookAlikeHost) {
  const QString redirect = QStringLiteral("https://login.example.com");
  EXPECT_EQ(messenger::decideRedirect(QStringLiteral("https://login.example.com/?code=k&state=s"), redirect,
                                      QStringLiteral("s"), false, {})
                .verdict,
            RedirectVerdict::exchange);
  EXPECT_EQ(messenger::decideRedirect(QStringLiteral("https://login.example.com.evil.net/?code=k&state=s"), redirect,
                                      QStringLiteral("s"), false, {})
                .verdict,
            RedirectVerdict::proceed);
}

}  // namespace messenger_login_test
