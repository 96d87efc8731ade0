#include "todo/ui/todo_row_painter.h"

#include "common/ui/ov_tag_chip.h"

#include "app/theme/color_scheme.h"
#include "calendar/event/todo_priority.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/search/text_search.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "todo/list/todo_complete_control.h"

#include "utils/color_ops.h"
#include <algorithm>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr double kRowPadX = 8;
constexpr double kRowLeading = 18;
constexpr double kRowGap = 6;
// The repeat mark of a repeating to-do: an icon as high as the small text.
constexpr double kRepeatMark = 12;

// The title's lines for a width: at most `lines` (0: all); the last one cut with "…" when limited.
QStringList breakTitle(const QString& text, const QFont& font, double width, int lines) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList out;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(10.0, width));
    out << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  if (out.isEmpty()) out << QString();
  if (lines > 0 && out.size() > lines) {
    const QString rest = QStringList(out.mid(lines - 1)).join(QString());
    out = out.mid(0, lines - 1);
    out << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
  }
  return out;
}

// Past this many measured texts a cache starts afresh (a list of tens of
// thousands of rows keeps all of its own).
constexpr qsizetype kMeasuredTexts = 1 << 18;

}  // namespace

QColor todoPriorityColor(TodoPriority priority) { return QColor::fromRgba(TodoPriorityExt::color(priority)); }

void paintHighlightedLine(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                     const QString& keyword, const QColor& highlight, bool strike) {
  QFont f = font;
  f.setStrikeOut(strike);
  p.setFont(f);
  if (!keyword.isEmpty()) {
    const QFontMetricsF fm(f);
    for (const MatchRange& r : TextSearch(keyword).ranges(text)) {
      const double x0 = fm.horizontalAdvance(text.left(r.start));
      const double w = fm.horizontalAdvance(text.mid(r.start, r.end - r.start));
      p.fillRect(QRectF(rect.left() + x0, rect.top(), w, rect.height()), highlight);
    }
  }
  p.setPen(color);
  p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}


size_t qHash(const TodoRowPainter::TitleKey& key, size_t seed) noexcept {
  return qHashMulti(seed, key.text, key.width, key.lines);
}

QStringList TodoRowPainter::titleLines(const QString& text, double width, int lines) const {
  const TitleKey key{text, width, lines};
  auto it = _titles.constFind(key);
  if (it != _titles.constEnd()) return *it;
  if (_titles.size() >= kMeasuredTexts) _titles.clear();
  return *_titles.insert(key, breakTitle(text, _title, width, lines));
}

double TodoRowPainter::smallAdvance(const QString& text) const {
  auto it = _smallAdvances.constFind(text);
  if (it != _smallAdvances.constEnd()) return *it;
  if (_smallAdvances.size() >= kMeasuredTexts) _smallAdvances.clear();
  return *_smallAdvances.insert(text, QFontMetricsF(_small).horizontalAdvance(text));
}

TodoRowGeometry TodoRowPainter::layout(const TodoRowContent& row, const TodoRowStyle& style, double width,
                                       Titles titles) const {
  const TodoItem& t = *row.todo;
  const QFontMetricsF tm(_title), sm(_small);
  TodoRowGeometry g;
  const double lineH = tm.height() + 2;
  const double circle = style.compact ? 18 : 20;
  double x = kRowPadX;
  const double top = style.compact ? 6 : 9;
  g.leading = QRectF(x, top + (lineH - kRowLeading) / 2, kRowLeading, kRowLeading);
  x += kRowLeading + 2;
  g.circle = QRectF(x, top + (lineH - circle) / 2, circle, circle);
  x += circle + kRowGap;
  if (!t.checklist.isEmpty()) {
    g.chevron = QRectF(x, top + (lineH - 16) / 2, 16, 16);
    x += 18;
  }
  // Right side: star, progress, repeat mark and date.
  double right = width - kRowPadX;
  if (!style.compact) {
    const QString date = t.isCompleted && !row.completionLabel.isEmpty() ? row.completionLabel : row.scheduleLabel;
    // The progress, the repeat mark (an icon of one small line's height) and the date, a blank apart.
    const double blank = smallAdvance(QStringLiteral(" "));
    double mw = 0;
    int pieces = 0;
    if (!row.progress.isEmpty()) mw += smallAdvance(row.progress), ++pieces;
    if (t.recurrence) mw += kRepeatMark, ++pieces;
    if (!date.isEmpty()) mw += smallAdvance(date), ++pieces;
    if (pieces > 0) mw += (pieces - 1) * blank + 2;
    g.meta = QRectF(right - mw, top, mw, lineH);
    if (t.recurrence) {
      const double end = g.meta.right() - (date.isEmpty() ? 0 : smallAdvance(date) + blank);
      g.repeat = QRectF(end - kRepeatMark, g.meta.center().y() - kRepeatMark / 2, kRepeatMark, kRepeatMark);
    }
    right -= mw + (mw > 0 ? kRowGap : 0);
    if (t.star || style.hovering) {
      g.star = QRectF(right - 18, top + (lineH - 18) / 2, 18, 18);
      right -= 18 + kRowGap;
    }
  } else if (t.star) {
    g.star = QRectF(right - 14, top + (lineH - 14) / 2, 14, 14);
    right -= 14 + 4;
  }
  qsizetype lineCount = 1;
  if (titles == Titles::measure) {
    lineCount = titleLines(t.title, right - x, style.titleLines).size();
  } else if (const auto known = _titles.constFind(TitleKey{t.title, right - x, style.titleLines}); known != _titles.constEnd()) {
    lineCount = known->size();
  } else {
    g.provisional = true;
  }
  g.title = QRectF(x, top, std::max(10.0, right - x), lineH * double(lineCount));
  double y = g.title.bottom();
  const double indent = g.circle.left();
  const double innerW = width - indent - kRowPadX;
  const bool compactLine = style.compact && ((t.isCompleted && !row.completionLabel.isEmpty()) || !row.scheduleLabel.isEmpty() ||
                                             !row.progress.isEmpty() || t.recurrence);
  const bool detail = compactLine || !t.description.value_or(QString()).trimmed().isEmpty() || !t.location.value_or(QString()).isEmpty();
  if (detail) {
    const double h = (compactLine && (t.description.value_or(QString()).trimmed().size() || t.location.value_or(QString()).size()) ? 2 : 1) *
                     (sm.height() + 2);
    g.detail = QRectF(indent, y + 1, innerW, h);
    y = g.detail.bottom();
  }
  if (!row.tags.isEmpty()) {
    double cx = indent, cy = y + 4;
    const double chipH = sm.height() + 4;
    for (const auto& tag : row.tags) {
      const double w = smallAdvance(tag.name) + 14;
      if (cx + w > indent + innerW && cx > indent) {
        cx = indent;
        cy += chipH + 4;
      }
      g.tagChips << QRectF(cx, cy, w, chipH);
      cx += w + 4;
    }
    g.tags = QRectF(indent, y + 4, innerW, cy + chipH - (y + 4));
    y = g.tags.bottom();
  }
  const bool gliding = style.subTasksOpen >= 0;
  if (!t.checklist.isEmpty() && (gliding ? style.subTasksOpen > 0 : style.subTasksExpanded)) {
    const double blockTop = y;
    y += 4;
    for (qsizetype i = 0; i < t.checklist.size(); ++i) {
      const QRectF tile(indent, y, innerW, sm.height() + 12);
      g.subTasks << tile;
      g.subTaskMarks << QRectF(tile.left() + 6, tile.center().y() - 8, 16, 16);
      if (style.subTaskHandles) g.subTaskHandles << QRectF(tile.right() - 24, tile.center().y() - 10, 20, 20);
      y = tile.bottom() + 1;
    }
    if (gliding) y = blockTop + (y - blockTop) * std::min(style.subTasksOpen, 1.0);
  }
  g.height = y + (style.compact ? 6 : 9);
  return g;
}

double TodoRowPainter::oneLineHeight(bool compact) const {
  return QFontMetricsF(_title).height() + 2 + (compact ? 12 : 18);
}

TodoRowHit TodoRowPainter::hit(const TodoRowGeometry& g, QPointF pos) {
  if (pos.y() < 0 || pos.y() > g.height) return {};
  for (int i = 0; i < g.subTaskHandles.size(); ++i)
    if (g.subTaskHandles[i].adjusted(-2, -2, 2, 2).contains(pos)) return {TodoRowPart::subTaskHandle, i};
  for (int i = 0; i < g.subTaskMarks.size(); ++i)
    if (g.subTaskMarks[i].adjusted(-4, -4, 4, 4).contains(pos)) return {TodoRowPart::subTaskMark, i};
  for (int i = 0; i < g.subTasks.size(); ++i)
    if (g.subTasks[i].contains(pos)) return {TodoRowPart::subTask, i};
  if (g.circle.adjusted(-4, -6, 4, 6).contains(pos)) return {TodoRowPart::circle, -1};
  if (!g.chevron.isEmpty() && g.chevron.adjusted(-3, -3, 3, 3).contains(pos)) return {TodoRowPart::chevron, -1};
  if (!g.star.isEmpty() && g.star.adjusted(-3, -3, 3, 3).contains(pos)) return {TodoRowPart::star, -1};
  if (g.leading.contains(pos)) return {TodoRowPart::leading, -1};
  return {TodoRowPart::body, -1};
}

void TodoRowPainter::paint(QPainter& p, const TodoRowContent& row, const TodoRowStyle& style, const TodoRowGeometry& g,
                           const ColorScheme& s, QPointF origin) const {
  const TodoItem& t = *row.todo;
  p.save();
  p.translate(origin);
  p.setOpacity(style.opacity);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor text = s.onSurface;
  const QColor highlight = colorops::at(s.primary, 0.25);
  // Leading slot: the selection box, or the handle of a reorderable row under the pointer.
  if (style.selectionMode) {
    const QRectF box = g.leading.adjusted(1, 1, -1, -1);
    if (style.selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
      p.drawRoundedRect(box, 4, 4);
      paintOvIcon(p, OvIcon::check, box.adjusted(2, 2, -2, -2), s.onPrimary);
    } else {
      p.setPen(QPen(colorops::at(s.onSurfaceVariant, 0.5), 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 4, 4);
    }
  } else if (style.hovering && style.reorderable) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.onSurfaceVariant, 0.6));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c) p.drawEllipse(QPointF(g.leading.left() + 6 + c * 6, g.leading.top() + 4 + r * 5), 1.3, 1.3);
  }
  const bool completed = TodoCompleteControl::isShownCompleted(t, std::nullopt);
  TodoCompleteIcon::paint(p, g.circle, todoPriorityColor(t.priority), completed);
  if (!g.chevron.isEmpty())
    paintOvIcon(p, style.subTasksExpanded ? OvIcon::chevronDown : OvIcon::chevronRight, g.chevron, s.onSurfaceVariant);
  // Title.
  const QStringList lines = titleLines(t.title, g.title.width(), style.titleLines);
  const double lineH = g.title.height() / std::max<qsizetype>(1, lines.size());
  const QColor titleColor = t.isCompleted ? colorops::at(text, 0.5) : text;
  for (qsizetype i = 0; i < lines.size(); ++i)
    paintHighlightedLine(p, QRectF(g.title.left(), g.title.top() + i * lineH, g.title.width(), lineH), lines[i], _title, titleColor,
                    style.keyword, highlight, t.isCompleted);
  const QColor orange(0xFF, 0x98, 0x00);
  if (!g.star.isEmpty()) {
    if (t.star) paintOvIcon(p, OvIcon::star, g.star, orange);
    else paintOvIcon(p, QStringLiteral("star_outline"), g.star, orange);
  }
  const QColor dateColor = row.overdue ? QColor(0xE5, 0x39, 0x35) : QColor(0x1E, 0x88, 0xE5);
  p.setFont(_small);
  if (!g.meta.isEmpty()) {
    // Right to left: the date in its own colour, then the repeat mark and the progress in the primary colour.
    const bool showsCompletion = t.isCompleted && !row.completionLabel.isEmpty();
    const QFontMetricsF sm(_small);
    double right = g.meta.right();
    const auto drawPart = [&](const QString& part, const QColor& color) {
      if (part.isEmpty()) return;
      p.setPen(color);
      p.drawText(QRectF(g.meta.left(), g.meta.top(), right - g.meta.left(), g.meta.height()), Qt::AlignRight | Qt::AlignVCenter, part);
      right -= sm.horizontalAdvance(part) + sm.horizontalAdvance(u' ');
    };
    drawPart(showsCompletion ? row.completionLabel : row.scheduleLabel, showsCompletion ? colorops::at(text, 0.5) : dateColor);
    if (!g.repeat.isEmpty()) {
      paintOvIcon(p, OvIcon::repeat, g.repeat, s.primary);
      right = g.repeat.left() - sm.horizontalAdvance(u' ');
    }
    drawPart(row.progress, s.primary);
  }
  if (!g.detail.isEmpty()) {
    const QFontMetricsF sm(_small);
    double y = g.detail.top();
    const double h = sm.height() + 2;
    if (style.compact && (!row.scheduleLabel.isEmpty() || !row.completionLabel.isEmpty() || !row.progress.isEmpty() || t.recurrence)) {
      double x = g.detail.left();
      const bool showsCompletion = t.isCompleted && !row.completionLabel.isEmpty();
      const QString date = showsCompletion ? row.completionLabel : row.scheduleLabel;
      if (!date.isEmpty()) {
        p.setPen(showsCompletion ? colorops::at(text, 0.45) : dateColor);
        p.drawText(QRectF(x, y, g.detail.width(), h), Qt::AlignLeft | Qt::AlignVCenter, date);
        x += sm.horizontalAdvance(date) + 6;
      }
      p.setPen(s.primary);
      if (!row.progress.isEmpty()) {
        p.drawText(QRectF(x, y, g.detail.right() - x, h), Qt::AlignLeft | Qt::AlignVCenter, row.progress);
        x += sm.horizontalAdvance(row.progress) + sm.horizontalAdvance(u' ');
      }
      if (t.recurrence)
        paintOvIcon(p, OvIcon::repeat, QRectF(x, y + (h - kRepeatMark) / 2, kRepeatMark, kRepeatMark), s.primary);
      y += h;
    }
    const QString desc = t.description.value_or(QString()).simplified();
    const QString place = t.location.value_or(QString());
    if (!desc.isEmpty() || !place.isEmpty()) {
      const double placeW = place.isEmpty() ? 0 : std::min(g.detail.width() / 2, sm.horizontalAdvance(place) + 16);
      paintHighlightedLine(p, QRectF(g.detail.left(), y, g.detail.width() - placeW - 4, h),
                      sm.elidedText(desc, Qt::ElideRight, g.detail.width() - placeW - 4), _small, s.onSurfaceVariant,
                      style.keyword, highlight, false);
      if (!place.isEmpty()) {
        const QRectF pr(g.detail.right() - placeW, y, placeW, h);
        paintOvIcon(p, QStringLiteral("place_outlined"), QRectF(pr.left(), pr.center().y() - 6, 12, 12), s.primary);
        p.setPen(s.onSurfaceVariant);
        p.drawText(pr.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(place, Qt::ElideRight, placeW - 14));
      }
    }
  }
  // The tags as tag chips, not selected.
  for (qsizetype i = 0; i < g.tagChips.size() && i < row.tags.size(); ++i)
    paintOvTagChip(p, g.tagChips[i], row.tags[i].name, QColor::fromRgba(row.tags[i].color), false,
                   s.brightness == Brightness::dark, _small, 7);
  const QColor mark = todoPriorityColor(t.priority);
  // A list on its way open or shut shows what the row's height holds of it.
  if (style.subTasksOpen >= 0 && !g.subTasks.isEmpty()) p.setClipRect(QRectF(0, 0, 1e6, g.height), Qt::IntersectClip);
  for (qsizetype i = 0; i < g.subTasks.size() && i < t.checklist.size(); ++i) {
    const ChecklistItem& c = t.checklist[i];
    p.save();
    if (i == style.movingSubTask) p.setOpacity(p.opacity() * 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.secondary, c.isCompleted ? 0.10 : 0.06));
    p.drawRoundedRect(g.subTasks[i], 6, 6);
    TodoCompleteIcon::paint(p, g.subTaskMarks[i], mark, c.isCompleted);
    const bool handle = i < g.subTaskHandles.size();
    const QRectF textRect = g.subTasks[i].adjusted(30, 0, handle ? -30 : -6, 0);
    paintHighlightedLine(p, textRect, QFontMetricsF(_small).elidedText(c.content, Qt::ElideRight, textRect.width()), _small,
                    c.isCompleted ? colorops::at(text, 0.5) : text, style.keyword, highlight, c.isCompleted);
    if (handle)
      paintMaterialIcon(p, QStringLiteral("drag_indicator"), g.subTaskHandles[i], 18,
                        i == style.movingSubTask ? s.primary : colorops::at(s.onSurfaceVariant, 0.8));
    p.restore();
  }
  // Where the moved sub-task would land: a line in the gap between two tiles.
  if (style.movingSubTask >= 0 && style.subTaskGap >= 0 && !g.subTasks.isEmpty()) {
    const qsizetype gap = std::min<qsizetype>(style.subTaskGap, g.subTasks.size());
    const double y = gap < g.subTasks.size() ? g.subTasks[gap].top() - 0.5 : g.subTasks.last().bottom() + 0.5;
    p.setPen(QPen(s.primary, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(g.subTasks.first().left() + 4, y), QPointF(g.subTasks.first().right() - 4, y));
  }
  p.restore();
}

void TodoRowPainter::paintDivider(QPainter& p, const ColorScheme& s, double left, double right, double y) {
  p.setPen(QPen(colorops::at(s.outlineVariant, 0.6), 0.6));
  p.drawLine(QPointF(left, y), QPointF(right, y));
}
