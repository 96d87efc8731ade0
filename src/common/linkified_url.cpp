#include "common/linkified_url.h"

#include "common/text_whitespace.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace {

const QString kTrailingPunctuation = QStringLiteral(".,;:!?)，。；：！？）】」』");
const QString kBoundaryPunctuation = QStringLiteral("([{<\"'（【「『");

// Compiled once for the process; matching on a shared const pattern is thread-safe.
const QRegularExpression& urlPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("(?:https?://|www\\.)[^") + scriptWhitespaceClass() + QStringLiteral("<>()\\[\\]{}\"'`]+"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

QString cutTrailingPunctuation(QString text) {
  while (!text.isEmpty() && kTrailingPunctuation.contains(text.back())) text.chop(1);
  return text;
}

bool isBoundary(QChar c) { return isScriptWhitespace(c.unicode()) || kBoundaryPunctuation.contains(c); }

}  // namespace

QList<LinkifiedUrlMatch> LinkifiedUrl::all(const QString& text) {
  QList<LinkifiedUrlMatch> matches;
  auto it = urlPattern().globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    const qsizetype start = m.capturedStart();
    const QString candidate = m.captured();
    // A bare "www." only counts at a word boundary (not inside "abcwww.x").
    if (candidate.startsWith(QLatin1String("www."), Qt::CaseInsensitive) && start > 0 && !isBoundary(text[start - 1])) {
      continue;
    }
    const QString url = cutTrailingPunctuation(candidate);  // never empty: the prefix stays
    matches.append({start, start + url.size(), url});
  }
  return matches;
}

std::optional<LinkifiedUrlMatch> LinkifiedUrl::firstMatch(const QString& text) {
  const auto matches = all(text);
  if (matches.isEmpty()) return std::nullopt;
  return matches.first();
}

std::optional<QString> LinkifiedUrl::first(const QString& text) {
  const auto match = firstMatch(text);
  if (!match) return std::nullopt;
  return match->url;
}

QString LinkifiedUrl::normalize(const QString& address) {
  const QString cleaned = cutTrailingPunctuation(trimScriptWhitespace(address));
  if (cleaned.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
      cleaned.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    return cleaned;
  }
  return QStringLiteral("https://") + cleaned;
}

bool LinkifiedUrl::open(const QString& address, const Opener& opener) {
  if (cutTrailingPunctuation(trimScriptWhitespace(address)).isEmpty()) return false;
  return opener(QUrl(normalize(address)));
}

bool LinkifiedUrl::openFirst(const QString& text, const Opener& opener) {
  const auto url = first(text);
  return url ? open(*url, opener) : false;
}

LinkifiedUrl::Opener LinkifiedUrl::systemOpener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}
