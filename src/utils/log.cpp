#include "utils/log.h"

#include <QUrl>

#include <cstdio>
#include <mutex>

void logLine(const QString& line) {
  // Workers log too; one lock keeps lines whole.
  static std::mutex mutex;  // guards stdout only, holds no state
  const QByteArray bytes = line.toUtf8();
  std::lock_guard lock(mutex);
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QString logEscaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\\') out += QStringLiteral("\\\\");
    else if (u == u'\n') out += QStringLiteral("\\n");
    else if (u == u'\r') out += QStringLiteral("\\r");
    else if (u == u'\t') out += QStringLiteral("\\t");
    else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
      out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    else out += c;
  }
  return out;
}

QString logLink(const QString& link) {
  const QUrl url(link);
  QString shown = url.isValid() ? url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                : QStringLiteral("(invalid)");
  if (shown.size() > 200) shown = shown.left(200) + QStringLiteral("…");
  return logEscaped(shown) + QStringLiteral(" (%1 chars)").arg(link.size());
}
