#pragma once

#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

// Find in the open note: the matches of a query (literal, any case, line by
// line, overlapping ones included) and the current one. It only computes
// selections; the editor applies them.
class NoteFind final {
 public:
  struct Selection {
    int start = 0;
    int end = 0;
    bool operator==(const Selection&) const = default;
  };

  // Offsets at which `query` occurs in the document, in document order.
  [[nodiscard]] static QList<int> findMatches(const QTextDocument& document, const QString& query);

  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] const QList<int>& matches() const { return _matches; }
  [[nodiscard]] int index() const { return _index; }

  void setOpen(bool open);
  void setQuery(const QString& query) { _query = query; }
  // The selection's text becomes the query when find opens on a short one-line selection.
  void takeSelectionAsQuery(const QString& selected);

  // Recomputes the matches for the editor's selection; with `selectMatch`, the
  // selection to show (a match, or the old one collapsed at its start).
  std::optional<Selection> refresh(const QTextDocument& document, Selection current, bool selectMatch);
  // The next or previous match from the editor's selection, wrapping at both ends.
  std::optional<Selection> navigate(Selection current, bool reverse);

  // "", "无匹配", "共 N 项" or "C / N".
  [[nodiscard]] QString statusText() const;

  static constexpr int maxSelectionAsQuery = 256;

 private:
  [[nodiscard]] Selection selectionOf(int index) const { return {_matches[index], _matches[index] + int(_query.size())}; }

  bool _open = false;
  QString _query;
  QList<int> _matches;
  int _index = -1;
};
