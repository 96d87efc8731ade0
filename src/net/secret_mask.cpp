#include "net/secret_mask.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace net {

namespace {

const QString kMask = QStringLiteral("***");

QString squeezed(QStringView key) {
  QString out;
  out.reserve(key.size());
  for (QChar c : key)
    if (c != QLatin1Char('_') && c != QLatin1Char('-')) out.append(c.toLower());
  return out;
}

}  // namespace

namespace {

// The rule on a key already squeezed (lower case, without "_" and "-").
template <class Text>
bool secretSqueezedKey(const Text& k) {
  static const char* const kParts[] = {"token",      "password", "passwd",    "pwd",     "secret",
                                       "cookie",     "authorization", "credential", "apikey", "signature",
                                       "session",    "ticket"};
  if (k.isEmpty()) return false;
  for (const char* part : kParts)
    if (k.contains(QLatin1String(part))) return true;
  return k == QLatin1String("code") || k.endsWith(QLatin1String("verifycode")) ||
         k.endsWith(QLatin1String("smscode")) || k.endsWith(QLatin1String("authcode")) ||
         k.endsWith(QLatin1String("authorizationcode")) || k == QLatin1String("codeverifier") ||
         k == QLatin1String("state");  // an OAuth redirect's state binds it to its sign-in
}

}  // namespace

bool isSecretKey(QStringView key) {
  // A plain ASCII key of ordinary length is squeezed on the stack: logging
  // checks every query key and header of every request.
  constexpr qsizetype kShortKey = 64;
  if (key.size() <= kShortKey) {
    char buffer[kShortKey];
    qsizetype length = 0;
    bool ascii = true;
    for (const QChar c : key) {
      const char16_t u = c.unicode();
      if (u >= 0x80) {
        ascii = false;
        break;
      }
      if (u != u'_' && u != u'-') buffer[length++] = char(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u);
    }
    if (ascii) return secretSqueezedKey(QLatin1String(buffer, length));
  }
  return secretSqueezedKey(squeezed(key));
}

namespace {

// Whether every item of `query` is key=value, both non-empty and of unreserved
// characters alone, with no key secret: then masking leaves it as it is.
bool plainQueryWithoutSecrets(QStringView query) {
  const auto unreserved = [](char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u'_' || u == u'~';
  };
  qsizetype start = 0;
  while (start <= query.size()) {
    qsizetype end = query.indexOf(u'&', start);
    if (end < 0) end = query.size();
    const QStringView item = query.mid(start, end - start);
    const qsizetype equals = item.indexOf(u'=');
    if (equals <= 0 || equals == item.size() - 1) return false;
    for (qsizetype i = 0; i < item.size(); ++i)
      if (i != equals && !unreserved(item[i].unicode())) return false;
    if (isSecretKey(item.left(equals))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

QString maskedUrl(const QUrl& url) {
  // The common request (no password, no fragment, a plain query without
  // secrets) is shown as it is, without taking its query apart.
  if (url.password().isEmpty() && !url.hasFragment() &&
      (!url.hasQuery() || plainQueryWithoutSecrets(url.query(QUrl::FullyEncoded))))
    return url.toString();
  QUrl out = url;
  if (!out.password().isEmpty()) out.setPassword(kMask);
  if (out.hasQuery()) {
    QUrlQuery query(out);
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    for (auto& item : items)
      if (isSecretKey(item.first)) item.second = kMask;
    query.setQueryItems(items);
    out.setQuery(query);
  }
  if (out.hasFragment()) out.setFragment(maskedText(out.fragment()));
  return out.toString();
}

QByteArray maskedHeaderValue(const QByteArray& name, const QByteArray& value) {
  const QString n = QString::fromLatin1(name);
  if (isSecretKey(n) || n.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0) return kMask.toLatin1();
  return maskedText(QString::fromUtf8(value)).toUtf8();
}

QString maskedText(const QString& text) {
  // Scheme credentials: "Bearer abc", "Basic abc", "Digest username=…, response=…".
  static const QRegularExpression scheme(QStringLiteral(R"re((\b(?:Bearer|Basic|Token)\s+)[^\s,"']+)re"),
                                         QRegularExpression::CaseInsensitiveOption);
  // A Digest answer is all parameters: the rest of its line goes.
  static const QRegularExpression digest(QStringLiteral(R"re((\bDigest\s+)[^\r\n]+)re"),
                                         QRegularExpression::CaseInsensitiveOption);
  // JSON members: "key": "value" or "key": value.
  static const QRegularExpression jsonMember(QStringLiteral(R"re("([A-Za-z0-9_\-]+)"(\s*:\s*)("(?:[^"\\]|\\.)*"|[^,{}\[\]\s"]+))re"));
  // Forms and queries: key=value; header lines: Key: value.
  static const QRegularExpression formPair(QStringLiteral(R"re((^|[?&;\s])([A-Za-z0-9_\-]+)=([^&;\s"]*))re"));
  static const QRegularExpression headerLine(QStringLiteral(R"re((^|\n)([A-Za-z0-9\-]+)(:[ \t]*)([^\r\n]*))re"));

  QString out = text;
  out.replace(scheme, QStringLiteral("\\1") + kMask);
  out.replace(digest, QStringLiteral("\\1") + kMask);

  const auto rewrite = [](QString input, const QRegularExpression& re, int keyGroup, auto build) {
    QString result;
    qsizetype last = 0;
    auto it = re.globalMatch(input);
    while (it.hasNext()) {
      const auto m = it.next();
      result += QStringView(input).mid(last, m.capturedStart() - last);
      result += isSecretKey(m.capturedView(keyGroup)) ? build(m) : m.captured(0);
      last = m.capturedEnd();
    }
    result += QStringView(input).mid(last);
    return result;
  };
  out = rewrite(out, jsonMember, 1, [](const QRegularExpressionMatch& m) -> QString {
    return QLatin1Char('"') + m.captured(1) + QLatin1Char('"') + m.captured(2) + QLatin1Char('"') + kMask +
           QLatin1Char('"');
  });
  out = rewrite(out, formPair, 2, [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + m.captured(2) + QLatin1Char('=') + kMask;
  });
  out = rewrite(out, headerLine, 2, [](const QRegularExpressionMatch& m) -> QString {
    return m.captured(1) + m.captured(2) + m.captured(3) + kMask;
  });
  return out;
}

}  // namespace net
