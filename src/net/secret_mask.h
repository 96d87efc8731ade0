#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace net {

// The one masking rule for anything about an exchange that may reach a log: the
// values of credentials become "***". A key is secret when its name (any case,
// "_" and "-" ignored) holds token, password, passwd, pwd, secret, cookie,
// authorization, credential, apikey, signature, session or ticket, or is "code"
// or ends in a code that proves something (verifycode, smscode, authcode), or is
// an OAuth "code_verifier" or "state".
[[nodiscard]] bool isSecretKey(QStringView key);

// A URL without the secret query values and without a password in its user part.
[[nodiscard]] QString maskedUrl(const QUrl& url);
// A header line's value, masked when the header carries a credential
// (Authorization, Proxy-Authorization, Cookie, Set-Cookie, or a secret key).
[[nodiscard]] QByteArray maskedHeaderValue(const QByteArray& name, const QByteArray& value);
// Free text (a body, an error, a query string): "Bearer …", "Basic …", "Digest …"
// credentials and the values of secret keys in JSON ("key": "v"), forms (key=v)
// and headers (Key: v) become "***".
[[nodiscard]] QString maskedText(const QString& text);

}  // namespace net
