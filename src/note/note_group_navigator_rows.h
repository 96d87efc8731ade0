#pragma once

#include "note/note_group_entry.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class NoteGroupManager;

// One row of the group navigator, and where it sits.
struct NoteGroupNavigatorRow {
  enum class Kind { all, defaultGroup, divider, group, hint };
  Kind kind = Kind::group;
  std::optional<QString> uuid;  // none: all notes
  QString title;
  QString tooltip;
  quint32 color = 0;
  int count = 0;
  int indent = 0;  // logical pixels beyond the top rows
  bool selected = false;
  [[nodiscard]] bool selectable() const { return kind == Kind::all || kind == Kind::defaultGroup || kind == Kind::group; }
  [[nodiscard]] bool hasManageButton() const { return kind == Kind::defaultGroup || kind == Kind::group; }
};

// The navigator's rows and their geometry, as plain functions.
namespace NoteGroupNavigatorLayout {

inline constexpr double rowHeight = 40;
inline constexpr double dividerHeight = 9;
inline constexpr double manageButtonSize = 28;

// Roots (parents not listed) in list order, each followed by its subtree
// depth first; then whatever a parent loop kept out, in list order.
[[nodiscard]] QList<NoteGroupEntry> ordered(const QList<NoteGroupEntry>& groups);
[[nodiscard]] QList<NoteGroupNavigatorRow> rows(const NoteGroupManager& manager,
                                                const std::optional<QString>& selected, bool allowAll);
[[nodiscard]] double heightOf(const NoteGroupNavigatorRow& row);
// Top of each row, and the total height as the last element.
[[nodiscard]] QList<double> tops(const QList<NoteGroupNavigatorRow>& rows);
// The row under `y` (content coordinates), or -1.
[[nodiscard]] int rowAt(const QList<double>& tops, double y);
// The manage button of a row spanning `rowRect`.
[[nodiscard]] QRectF manageButtonRect(const QRectF& rowRect);

}  // namespace NoteGroupNavigatorLayout
