#include "utils/log.h"

#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

struct LogLineStart {
  const char* start;
  int folder;  // index into kLogCategoryNames
};
// kLogCategoryNames ("oruvelia.<top folder>") and kLogLineStarts: what the lines
// of each folder start with, from its logLine() calls.
#include "log_categories.inc"

// One category per top folder of the code, made once: Qt applies QT_LOGGING_RULES
// (and its other rules) to each, so "oruvelia.sync.info=false" hides the sync
// lines. Lines whose start no folder claims are "oruvelia.general".
const QLoggingCategory& categoryOf(std::string_view line) {
  static const auto categories = [] {
    std::vector<std::unique_ptr<QLoggingCategory>> out;
    for (const char* name : kLogCategoryNames) out.push_back(std::make_unique<QLoggingCategory>(name));
    return out;
  }();
  static const QLoggingCategory general("oruvelia.general");
  // The longest start the line begins with: the last start not after the line,
  // else the last one not after the part they share, and so on.
  std::string_view key = line;
  while (!key.empty()) {
    const auto* after = std::upper_bound(std::begin(kLogLineStarts), std::end(kLogLineStarts), key,
                                         [](std::string_view k, const LogLineStart& e) { return k < std::string_view(e.start); });
    if (after == std::begin(kLogLineStarts)) break;
    const LogLineStart& candidate = *(after - 1);
    const std::string_view start(candidate.start);
    if (key.substr(0, start.size()) == start) return *categories[size_t(candidate.folder)];
    key = key.substr(0, size_t(std::mismatch(start.begin(), start.end(), key.begin(), key.end()).first - start.begin()));
  }
  return general;
}

// A line that reports a failure is a warning, every other one information.
bool isWarning(const QString& line) {
  static const QString words[] = {QStringLiteral("失败"), QStringLiteral("错误"), QStringLiteral("异常")};
  for (const QString& word : words)
    if (line.contains(word)) return true;
  return line.contains(QLatin1String("error"), Qt::CaseInsensitive) ||
         line.contains(QLatin1String("failed"), Qt::CaseInsensitive);
}

}  // namespace

void logLine(const QString& line) {
  // Workers log too; one lock keeps lines whole.
  static std::mutex mutex;  // guards stdout only, holds no state
  const QByteArray bytes = line.toUtf8();
  const QLoggingCategory& category = categoryOf(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (!(isWarning(line) ? category.isWarningEnabled() : category.isInfoEnabled())) return;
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
