#include "note/note_group_navigator_rows.h"

#include "note/note_group_manager.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace NoteGroupNavigatorLayout {

QList<NoteGroupEntry> ordered(const QList<NoteGroupEntry>& groups) {
  QSet<QString> listed;
  for (const NoteGroupEntry& g : groups) listed.insert(g.uuid());
  QHash<QString, QList<int>> children;
  for (int i = 0; i < groups.size(); ++i) children[groups[i].parentUuid()] << i;
  QList<NoteGroupEntry> out;
  QSet<QString> visited;
  std::function<void(int)> visit = [&](int i) {
    const QString uuid = groups[i].uuid();
    if (visited.contains(uuid)) return;
    visited.insert(uuid);
    out << groups[i];
    for (int child : children.value(uuid)) visit(child);
  };
  for (int i = 0; i < groups.size(); ++i)
    if (!listed.contains(groups[i].parentUuid())) visit(i);
  for (int i = 0; i < groups.size(); ++i) visit(i);
  return out;
}

QList<NoteGroupNavigatorRow> rows(const NoteGroupManager& manager, const std::optional<QString>& selected,
                                  bool allowAll) {
  using Row = NoteGroupNavigatorRow;
  const QHash<QString, int> counts = manager.noteCounts();
  QList<Row> out;
  if (allowAll) {
    Row all;
    all.kind = Row::Kind::all;
    all.title = all.tooltip = QStringLiteral("全部便签");
    all.count = counts.value(QStringLiteral("*"));
    all.selected = !selected;
    out << all;
  }
  Row def;
  def.kind = Row::Kind::defaultGroup;
  def.uuid = QString();
  def.title = def.tooltip = manager.defaultGroupName();
  def.color = manager.defaultGroupColor();
  def.count = counts.value(QString());
  def.selected = selected && selected->isEmpty();
  out << def;
  Row divider;
  divider.kind = Row::Kind::divider;
  out << divider;
  const QList<NoteGroupEntry> groups = ordered(manager.groups());
  for (const NoteGroupEntry& g : groups) {
    Row r;
    r.kind = Row::Kind::group;
    r.uuid = g.uuid();
    r.title = g.name();
    r.tooltip = manager.pathFor(g.uuid());
    r.color = g.colorValue();
    r.count = counts.value(g.uuid());
    r.indent = 12 * std::min(manager.depthOf(g.uuid()) - 1, 4);
    r.selected = selected && *selected == g.uuid();
    out << r;
  }
  if (groups.isEmpty()) {
    Row hint;
    hint.kind = Row::Kind::hint;
    hint.title = QStringLiteral("新建分组，收纳便签");
    out << hint;
  }
  return out;
}

double heightOf(const NoteGroupNavigatorRow& row) {
  return row.kind == NoteGroupNavigatorRow::Kind::divider ? dividerHeight : rowHeight;
}

QList<double> tops(const QList<NoteGroupNavigatorRow>& rows) {
  QList<double> out;
  double y = 0;
  for (const NoteGroupNavigatorRow& r : rows) {
    out << y;
    y += heightOf(r);
  }
  out << y;
  return out;
}

int rowAt(const QList<double>& tops, double y) {
  if (tops.size() < 2 || y < 0 || y >= tops.last()) return -1;
  const auto it = std::upper_bound(tops.begin(), tops.end() - 1, y);
  return int(it - tops.begin()) - 1;
}

QRectF manageButtonRect(const QRectF& rowRect) {
  return QRectF(rowRect.right() - 8 - manageButtonSize, rowRect.center().y() - manageButtonSize / 2, manageButtonSize,
                manageButtonSize);
}

}  // namespace NoteGroupNavigatorLayout
