#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A found stretch of text in UTF-16 code units: [start, end).
struct MatchRange {
  qsizetype start = 0;
  qsizetype end = 0;
  bool operator==(const MatchRange&) const = default;
};

// The keyword matcher of every search box and filter. Each term matches literally,
// ignoring case by Unicode simple case folding. Build one per keyword and reuse it
// for every item: it is immutable and safe to share.
class TextSearch final {
 public:
  // With `tokenize`, the query is trimmed and split at runs of white space (the
  // ideographic space included) into terms; without it the whole query is one term.
  explicit TextSearch(const QString& query, bool tokenize = false);

  // True when every term occurs in the text; an empty keyword matches everything.
  [[nodiscard]] bool matches(const QString& text) const;
  // True when every term occurs in at least one of the texts (terms may be found in different texts).
  [[nodiscard]] bool matchesAny(const QStringList& texts) const;
  // Where the terms occur: ascending, with overlapping or touching ranges merged.
  [[nodiscard]] QList<MatchRange> ranges(const QString& text) const;

  [[nodiscard]] const QStringList& terms() const { return _terms; }
  [[nodiscard]] bool isEmpty() const { return _terms.isEmpty(); }

 private:
  QStringList _terms;
};
