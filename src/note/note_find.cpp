#include "note/note_find.h"

#include <QTextBlock>
#include <QTextDocument>

QList<int> NoteFind::findMatches(const QTextDocument& document, const QString& query) {
  QList<int> out;
  if (query.isEmpty()) return out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + 1, Qt::CaseInsensitive))
      out.append(block.position() + int(at));
  }
  return out;
}

void NoteFind::setOpen(bool open) {
  _open = open;
  if (!open) {
    _matches.clear();
    _index = -1;
  }
}

void NoteFind::takeSelectionAsQuery(const QString& selected) {
  if (selected.isEmpty() || selected.size() > maxSelectionAsQuery) return;
  // QTextCursor gives a paragraph separator where a line ends.
  if (selected.contains(QChar::ParagraphSeparator) || selected.contains(QLatin1Char('\n')) ||
      selected.contains(QChar::LineSeparator))
    return;
  _query = selected;
}

std::optional<NoteFind::Selection> NoteFind::refresh(const QTextDocument& document, Selection current, bool selectMatch) {
  if (!_open) return std::nullopt;
  _matches = findMatches(document, _query);
  _index = -1;
  if (current.end - current.start == _query.size())
    _index = int(_matches.indexOf(current.start));
  if (selectMatch && !_matches.isEmpty() && _index < 0) {
    _index = 0;
    for (int i = 0; i < _matches.size(); ++i) {
      if (_matches[i] >= current.start) {
        _index = i;
        break;
      }
    }
  }
  if (!selectMatch) return std::nullopt;
  if (_index < 0) {
    if (current.start != current.end) return Selection{current.start, current.start};
    return std::nullopt;
  }
  return selectionOf(_index);
}

std::optional<NoteFind::Selection> NoteFind::navigate(Selection current, bool reverse) {
  if (_matches.isEmpty()) return std::nullopt;
  const int count = int(_matches.size());
  int currentIndex = -1;
  if (current.end - current.start == _query.size()) currentIndex = int(_matches.indexOf(current.start));
  if (currentIndex >= 0) {
    _index = (currentIndex + (reverse ? count - 1 : 1)) % count;
  } else if (reverse) {
    _index = count - 1;
    for (int i = count - 1; i >= 0; --i) {
      if (_matches[i] < current.start) {
        _index = i;
        break;
      }
    }
  } else {
    _index = 0;
    for (int i = 0; i < count; ++i) {
      if (_matches[i] >= current.end) {
        _index = i;
        break;
      }
    }
  }
  return selectionOf(_index);
}

QString NoteFind::statusText() const {
  if (_query.isEmpty()) return {};
  if (_matches.isEmpty()) return QStringLiteral("无匹配");
  if (_index < 0) return QStringLiteral("共 %1 项").arg(_matches.size());
  return QStringLiteral("%1 / %2").arg(_index + 1).arg(_matches.size());
}
