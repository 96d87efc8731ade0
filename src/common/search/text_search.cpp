#include "common/search/text_search.h"

#include "common/text_whitespace.h"

#include <algorithm>

namespace {

QStringList splitTerms(const QString& query, bool tokenize) {
  if (!tokenize) return query.isEmpty() ? QStringList() : QStringList{query};
  QStringList terms;
  const QString trimmed = trimScriptWhitespace(query);
  qsizetype start = -1;
  for (qsizetype i = 0; i <= trimmed.size(); ++i) {
    const bool space = i == trimmed.size() || isScriptWhitespace(trimmed[i].unicode());
    if (space && start >= 0) {
      terms.append(trimmed.mid(start, i - start));
      start = -1;
    } else if (!space && start < 0) {
      start = i;
    }
  }
  return terms;
}

}  // namespace

TextSearch::TextSearch(const QString& query, bool tokenize) : _terms(splitTerms(query, tokenize)) {
  _patterns.reserve(_terms.size());
  for (const QString& term : std::as_const(_terms)) {
    QRegularExpression pattern(QRegularExpression::escape(term), QRegularExpression::CaseInsensitiveOption |
                                                                     QRegularExpression::UseUnicodePropertiesOption);
    pattern.optimize();
    _patterns.append(std::move(pattern));
  }
}

bool TextSearch::matches(const QString& text) const {
  return std::all_of(_patterns.cbegin(), _patterns.cend(),
                     [&](const QRegularExpression& p) { return p.match(text).hasMatch(); });
}

bool TextSearch::matchesAny(const QStringList& texts) const {
  return std::all_of(_patterns.cbegin(), _patterns.cend(), [&](const QRegularExpression& p) {
    return std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return p.match(t).hasMatch(); });
  });
}

QList<MatchRange> TextSearch::ranges(const QString& text) const {
  QList<MatchRange> found;
  for (const QRegularExpression& pattern : _patterns) {
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
      const auto m = it.next();
      found.append({m.capturedStart(), m.capturedEnd()});
    }
  }
  std::sort(found.begin(), found.end(), [](const MatchRange& a, const MatchRange& b) { return a.start < b.start; });
  QList<MatchRange> merged;
  for (const MatchRange& r : std::as_const(found)) {
    if (!merged.isEmpty() && r.start <= merged.last().end) {
      merged.last().end = std::max(merged.last().end, r.end);
    } else {
      merged.append(r);
    }
  }
  return merged;
}
