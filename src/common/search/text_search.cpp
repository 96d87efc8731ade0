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

TextSearch::TextSearch(const QString& query, bool tokenize) : _terms(splitTerms(query, tokenize)) {}

// Qt's case-insensitive search compares simple case foldings, surrogate pairs included;
// it costs a fraction of a regular-expression match, which matters over tens of
// thousands of items per key.
bool TextSearch::matches(const QString& text) const {
  return std::all_of(_terms.cbegin(), _terms.cend(),
                     [&](const QString& term) { return text.contains(term, Qt::CaseInsensitive); });
}

bool TextSearch::matchesAny(const QStringList& texts) const {
  return std::all_of(_terms.cbegin(), _terms.cend(), [&](const QString& term) {
    return std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return t.contains(term, Qt::CaseInsensitive); });
  });
}

QList<MatchRange> TextSearch::ranges(const QString& text) const {
  QList<MatchRange> found;
  for (const QString& term : _terms) {
    // Successive matches of one term do not overlap.
    for (qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(term, at + term.size(), Qt::CaseInsensitive))
      found.append({at, at + term.size()});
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
