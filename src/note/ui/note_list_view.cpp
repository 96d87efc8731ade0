#include "note/ui/note_list_view.h"

#include "common/ui/ov_row_fades.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/item_view_keys.h"

#include "note/ui/note_editor_controls.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/search/text_search.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "note/note_group_manager.h"
#include "note/note_list_state.h"
#include "note/note_templates.h"
#include "utils/color_ops.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

QColor noteListAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// Lays `text` out in at most `maxLines` lines of `width`, the keyword's matches
// bold and underlined, the last line cut with an ellipsis; the height used.
double drawHighlighted(QPainter& p, const QPointF& at, double width, const QString& text, const QString& keyword,
                       const QFont& font, const QColor& color, int maxLines, double lineHeight) {
  if (text.isEmpty() || width <= 0 || maxLines <= 0) return 0;
  const QList<MatchRange> ranges = keyword.isEmpty() ? QList<MatchRange>{} : TextSearch(keyword).ranges(text);
  const QList<QTextLayout::FormatRange> formats = searchMatchFormats(ranges);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.setFormats(formats);
  layout.beginLayout();
  int lines = 0;
  bool cut = false;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    if (lines == maxLines) {
      cut = true;
      line.setLineWidth(width);
      line.setPosition(QPointF(0, 1e6));  // out of sight: only tells that text remains
      break;
    }
    line.setLineWidth(width);
    line.setPosition(QPointF(0, lines * lineHeight + (lineHeight - line.height()) / 2));
    ++lines;
  }
  layout.endLayout();
  p.save();
  p.setPen(color);
  p.setFont(font);
  const QTextLine last = layout.lineAt(lines - 1);
  const bool lastOverflows = last.isValid() && (cut || (maxLines == 1 && last.naturalTextWidth() > width));
  if (!lastOverflows) {
    p.setClipRect(QRectF(at.x(), at.y(), width, lines * lineHeight));
    layout.draw(&p, at, formats);
  } else {
    p.setClipRect(QRectF(at.x(), at.y(), width, (lines - 1) * lineHeight));
    layout.draw(&p, at, formats);
    p.setClipping(false);
    // The last line is cut with "…" and keeps its marks.
    qsizetype from = last.textStart();
    while (from < text.size() && text[from].isSpace()) ++from;
    QString rest = text.mid(from);
    for (QChar& c : rest)
      if (c.isSpace()) c = u' ';  // line breaks too: one line, the marks' offsets kept
    QList<MatchRange> restRanges;
    for (const MatchRange& m : ranges)
      if (m.end > from) restRanges.append({std::max(m.start, from) - from, m.end - from});
    paintSearchHighlightedLine(p, QRectF(at.x(), at.y() + (lines - 1) * lineHeight, width, lineHeight), rest,
                               restRanges, font, color);
  }
  p.restore();
  return lines * lineHeight;
}

}  // namespace

void paintNoteDocumentIcon(QPainter& painter, const QRectF& rect, const QColor& color) {
  painter.save();
  painter.translate(rect.topLeft());
  painter.scale(rect.width() / 24.0, rect.height() / 24.0);
  QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(14, 3);
  path.lineTo(20, 9);
  path.lineTo(20, 20);
  path.quadTo(20, 21, 19, 21);
  path.lineTo(5, 21);
  path.quadTo(4, 21, 4, 20);
  path.lineTo(4, 4);
  path.quadTo(4, 3, 5, 3);
  path.closeSubpath();
  path.moveTo(14, 3);
  path.lineTo(14, 9);
  path.lineTo(20, 9);
  path.moveTo(8, 13);
  path.lineTo(16, 13);
  path.moveTo(8, 17);
  path.lineTo(14, 17);
  painter.drawPath(path);
  painter.restore();
}

NoteListView::NoteListView(Engine& engine, const NoteListState& state, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine), _state(state) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // The keys walk the notes (a grid's Up and Down by a line of two); the row
  // names and actions come from the notes' own accessible rows.
  ItemViewKeys::Rows keys;
  keys.count = [this] { return int(_notes.size()); };
  keys.rect = [this](int row) { return entryRect(row).toRect(); };
  keys.rowAt = [this](QPoint pos) { return indexAt(pos); };
  keys.columns = [this] { return _mode == NoteListLayout::Mode::grid ? 2 : 1; };
  keys.activate = [this](int row) {
    if (onTap) onTap(NoteItem(*_notes[row]));
  };
  keys.menu = [this](int row, QPoint pos) {
    if (onContextMenu) onContextMenu(NoteItem(*_notes[row]), pos);
  };
  _keys = new ItemViewKeys(this, std::move(keys));
  _tints = new OvRowFades(viewport(), 200, [this] { return _engine.get<ThemeProvider>().animationsEnabled(); });
  connect(_keys, &ItemViewKeys::currentChanged, viewport(), qOverload<>(&QWidget::update));
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  styleOvScrollBars(engine, this);
  _longPress.setSingleShot(true);
  _longPress.setInterval(500);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (_pressed < 0 || _pressed >= _notes.size()) return;
    _longPressed = true;
    if (onContextMenu) onContextMenu(*_notes[_pressed], viewport()->mapToGlobal(_pressPos));
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  installNoteRowsAccessibility();
  setAccessibleName(QStringLiteral("便签列表"));
}

QString NoteListView::accessibleRowName(int row) const {
  if (row < 0 || row >= _notes.size()) return {};
  const NoteItem& n = *_notes[row];
  QString name = n.title.trimmed().isEmpty() ? QStringLiteral("无标题") : n.title;
  if (n.isStar) name += QStringLiteral("，已星标");
  if (n.isLock) name += QStringLiteral("，已加锁");
  return name;
}

bool NoteListView::accessibleRowSelected(int row) const {
  return row >= 0 && row < _notes.size() && _state.isHighlighted(_notes[row]->id);
}

void NoteListView::accessibleRowPress(int row) {
  if (row >= 0 && row < _notes.size() && onTap) onTap(NoteItem(*_notes[row]));
}

void NoteListView::setNotes(QList<NotePtr> notes, NoteListLayout::Mode mode, int previewLines) {
  _notes = std::move(notes);
  _mode = mode;
  _previewLines = std::max(1, previewLines);
  _hover = -1;
  relayout();
  notifyNoteRowsChanged(this);
}

bool NoteListView::gridCompact() const {
  return NoteListLayout::grid(viewport()->width(), 1.0, _state.selectionMode).compact();
}

void NoteListView::relayout() {
  using namespace NoteListLayout;
  double content = 0;
  if (_mode == Mode::grid) {
    content = grid(viewport()->width(), 1.0, _state.selectionMode).contentHeight(int(_notes.size()));
    _tops.clear();
  } else {
    QList<double> heights;
    heights.reserve(_notes.size());
    const QFontMetricsF fm(_engine.get<ThemeProvider>().font(13));
    const double textWidth = viewport()->width() - 24 - 28 - (_state.selectionMode ? checkBoxCell : 0);
    for (const NotePtr& n : _notes) {
      if (_mode == Mode::compact) {
        heights << NoteListLayout::compactRowHeight(1.0);
        continue;
      }
      int lines = 0;
      if (n->isLock) {
        lines = 1;
      } else {
        const QString excerpt = NoteListText::excerpt(*n, n->getPlainText());
        if (!excerpt.isEmpty()) {
          const double width = fm.horizontalAdvance(excerpt);
          lines = std::clamp(int(std::ceil(width / std::max(40.0, textWidth))) + int(excerpt.count(u'\n')), 1,
                             _previewLines);
        }
      }
      heights << summaryCardHeight(lines, _state.selectionMode);
    }
    _tops = listTops(heights, _mode == Mode::compact ? 0 : cardGap);
    content = _tops.last();
  }
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(40);
  viewport()->update();
}

QRectF NoteListView::entryRect(int index) const {
  using namespace NoteListLayout;
  if (index < 0 || index >= _notes.size()) return {};
  const double scroll = verticalScrollBar()->value();
  if (_mode == Mode::grid)
    return grid(viewport()->width(), 1.0, _state.selectionMode).cell(index).translated(0, -scroll);
  const double gap = _mode == Mode::compact ? 0 : cardGap;
  const double bottom = _tops[index + 1] - (index + 1 == _tops.size() - 1 ? listPadding : gap);
  const double side = _mode == Mode::compact ? 0 : 12;
  return QRectF(side, _tops[index] - scroll, viewport()->width() - 2 * side, bottom - _tops[index]);
}

int NoteListView::indexAt(const QPointF& pos) const {
  using namespace NoteListLayout;
  const double y = pos.y() + verticalScrollBar()->value();
  if (_mode == Mode::grid)
    return grid(viewport()->width(), 1.0, _state.selectionMode).indexAt(QPointF(pos.x(), y), int(_notes.size()));
  const int index = NoteListLayout::indexAt(_tops, _mode == Mode::compact ? 0 : cardGap, y);
  return index >= 0 && entryRect(index).contains(pos) ? index : -1;
}

bool NoteListView::tintsMoving() const { return _tints->isMoving(); }

void NoteListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void NoteListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const bool compactGrid = _mode == NoteListLayout::Mode::grid && gridCompact();
  _tints->beginFrame();
  for (int i = 0; i < _notes.size(); ++i) {
    const QRectF r = entryRect(i);
    if (r.bottom() < 0) continue;
    if (r.top() > viewport()->height()) {
      if (_mode != NoteListLayout::Mode::grid || i % 2 == 1) break;
      continue;
    }
    const NoteItem& note = *_notes[i];
    const bool highlighted = _state.isHighlighted(note.id);
    const bool keyed = i == _keys->current() && _keys->markShown();
    const bool hovered = i == _hover || keyed;
    switch (_mode) {
      case NoteListLayout::Mode::summary: paintSummary(p, note, r, highlighted, hovered); break;
      case NoteListLayout::Mode::compact:
        paintCompact(p, note, r, highlighted,
                     {_tints->follow(note.id, 0, highlighted), _tints->follow(note.id, 1, i == _hover),
                      _tints->follow(note.id, 2, keyed)});
        break;
      case NoteListLayout::Mode::grid: paintGrid(p, note, r, highlighted, hovered, compactGrid); break;
    }
  }
  _tints->endFrame();
}

void NoteListView::paintCheckBox(QPainter& p, const QRectF& box, bool checked) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  p.save();
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(s.primary);
    p.drawRoundedRect(box, 4, 4);
    paintOvIcon(p, OvIcon::check, box.adjusted(2, 2, -2, -2), s.onPrimary);
  } else {
    p.setPen(QPen(s.onSurfaceVariant, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
  }
  p.restore();
}

double NoteListView::paintMetadata(QPainter& p, const NoteItem& note, const QString& plain, QPointF at, double width,
                                   const QColor& accent, const QColor& muted, bool gridFooter) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const QFont font = theme.font(gridFooter ? 10.5 : 11);
  const QFontMetricsF fm(font);
  const double h = 20;
  double x = at.x();
  const double right = at.x() + width;
  p.save();
  p.setFont(font);
  const auto fits = [&](double w) { return x + w <= right + 0.5; };
  // Date chip.
  const QString date = NoteListText::dateDisplay(note, DateTime::now(_engine.clock()));
  if (!date.isEmpty() && !gridFooter) {
    const double w = 14 + 3 + fm.horizontalAdvance(date);
    if (fits(w)) {
      paintOvIcon(p, OvIcon::calendar, QRectF(x, at.y() + 3, 14, 14), s.primary);
      p.setPen(s.primary);
      p.drawText(QRectF(x + 17, at.y(), w - 17, h), Qt::AlignLeft | Qt::AlignVCenter, date);
      x += w + 8;
    }
  }
  // Group chip.
  if (_state.showsGroupChip(note) && (!gridFooter || !_state.searchKeyword.isEmpty())) {
    const auto& groups = _engine.get<NoteGroupManager>();
    const QString path = groups.pathFor(groups.groupFor(note));
    const double maxW = gridFooter ? 72 : 160;
    const double textW = std::min(fm.horizontalAdvance(path), maxW - 17);
    const double w = 17 + textW;
    if (fits(std::min(w, 60.0))) {
      const double usable = std::min(w, right - x);
      paintNoteFolderIcon(p, QRectF(x, at.y() + 3, 14, 14), accent);
      p.setPen(accent);
      p.drawText(QRectF(x + 17, at.y(), usable - 17, h), Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(path, Qt::ElideRight, usable - 17));
      x += usable + 8;
    }
  }
  // Tag chip.
  if (!note.tag.isEmpty()) {
    const double textW = std::min(fm.horizontalAdvance(note.tag), gridFooter ? 60.0 : 140.0);
    const double w = textW + 12;
    if (fits(std::min(w, 40.0))) {
      const double usable = std::min(w, right - x);
      p.setPen(Qt::NoPen);
      p.setBrush(noteListAlpha(s.tertiary, s.isDark() ? 0.26 : 0.14));
      p.drawRoundedRect(QRectF(x, at.y() + 1, usable, h - 2), 6, 6);
      p.setPen(s.isDark() ? s.onSurface : s.onSurfaceVariant);
      p.drawText(QRectF(x + 6, at.y(), usable - 12, h), Qt::AlignCenter,
                 fm.elidedText(note.tag, Qt::ElideRight, usable - 12));
      x += usable + 8;
    }
  }
  // Character count (summary and compact rows only).
  if (!gridFooter) {
    QFont mono = font;
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    const QString count = NoteListText::characterCount(plain);
    const double w = 14 + 3 + QFontMetricsF(mono).horizontalAdvance(count);
    if (fits(w)) {
      paintMaterialIcon(p, QStringLiteral("subject"), QRectF(x, at.y() + 3, 14, 14), muted);
      p.setFont(mono);
      p.setPen(muted);
      p.drawText(QRectF(x + 17, at.y(), w - 17, h), Qt::AlignLeft | Qt::AlignVCenter, count);
      x += w + 8;
    }
  }
  p.restore();
  return x - at.x();
}

void NoteListView::paintSummary(QPainter& p, const NoteItem& note, const QRectF& r, bool highlighted, bool hovered) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QColor background = highlighted ? OvPanelColors::sidebarCardSelected(s) : OvPanelColors::sidebarCard(s);
  if (hovered && !highlighted) background = background.darker(s.isDark() ? 90 : 103);
  QPainterPath card;
  card.addRoundedRect(r, 12, 12);
  p.fillPath(card, background);
  if (note.colorValue != 0) {
    p.save();
    p.setClipPath(card);
    p.fillRect(QRectF(r.left(), r.top(), 4, r.height()), QColor::fromRgba(quint32(note.colorValue)));
    p.restore();
  }
  double x = r.left() + 14;
  const double top = r.top() + 12;
  if (_state.selectionMode) {
    paintCheckBox(p, QRectF(x, top + 3, 16, 16), _state.selectedNoteIds.contains(note.id));
    x += NoteListLayout::checkBoxCell - 8;
  }
  const double width = r.right() - 12 - x;
  const QColor text = highlighted ? s.onPrimaryContainer : s.onSurface;
  // Title row: marks, then the title.
  double titleX = x;
  if (note.isStar) {
    paintMaterialIcon(p, QStringLiteral("star"), QRectF(titleX, top + 3, 16, 16), QColor(0xFFFFA000));
    titleX += 20;
  }
  if (note.isLock) {
    paintMaterialIcon(p, QStringLiteral("lock"), QRectF(titleX, top + 3, 16, 16), s.onSurfaceVariant);
    titleX += 20;
  }
  const QString title = note.title.isEmpty() ? QStringLiteral("无标题") : note.title;
  drawHighlighted(p, QPointF(titleX, top), x + width - titleX, title, _state.searchKeyword, theme.font(14, 600), text, 1,
                  22);
  double y = top + 22;
  const QString plain = note.getPlainText();
  if (note.isLock) {
    QFont italic = theme.font(13);
    italic.setItalic(true);
    p.setFont(italic);
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(x, y + 4, width, 19), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("🔒 内容已加密"));
    y += 4 + 19;
  } else {
    const QString excerpt = NoteListText::excerpt(note, plain);
    if (!excerpt.isEmpty())
      y += 4 + drawHighlighted(p, QPointF(x, y + 4), width, excerpt, _state.searchKeyword, theme.font(13),
                               s.onSurfaceVariant, _previewLines, 19);
  }
  const QColor accent = s.onSurfaceVariant;
  paintMetadata(p, note, plain, QPointF(x, std::min(y + 8, r.bottom() - 12 - 20)), width, accent, s.onSurfaceVariant,
                false);
}

void NoteListView::paintCompact(QPainter& p, const NoteItem& note, const QRectF& r, bool highlighted,
                                const RowTints& tints) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const QRectF row = r.adjusted(12, 1, -12, -1);
  const QColor surface = colorops::mix(s.surface, s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary,
                                  s.isDark() ? 0.10 : 0.04);
  p.setPen(Qt::NoPen);
  // Each tint fades in and out with its state (200 ms).
  if (tints.selected > 0) {
    QColor selected = noteListAlpha(s.primary, s.isDark() ? 0.20 : 0.12);
    p.save();
    p.setOpacity(tints.selected);
    p.setBrush(surface);
    p.drawRoundedRect(row, 6, 6);
    p.setBrush(selected);
    p.drawRoundedRect(row, 6, 6);
    p.restore();
  }
  // The pointer tints the row with the text colour, the keys with the primary.
  if (tints.hovered > 0) {
    p.setBrush(noteListAlpha(s.onSurface, 0.04 * tints.hovered));
    p.drawRoundedRect(row, 6, 6);
  }
  if (tints.keyed > 0) {
    p.setBrush(noteListAlpha(s.primary, 0.10 * tints.keyed));
    p.drawRoundedRect(row, 6, 6);
  }
  double x = row.left() + 10;
  if (_state.selectionMode) {
    paintCheckBox(p, QRectF(x + 2, row.top() + 10, 16, 16), _state.selectedNoteIds.contains(note.id));
    x += NoteListLayout::checkBoxCell;
  }
  const double lineTop = row.top() + 6;
  const double lineH = 13 * 1.4;  // the title's line height
  paintNoteDocumentIcon(p, QRectF(x, lineTop + (lineH - 16) / 2, 16, 16),
                        highlighted ? s.primary : s.onSurfaceVariant);
  const double titleX = x + 16 + 8;
  const double marksX = row.right() - 10 - 32;
  const QString title = note.title.trimmed().isEmpty() ? QStringLiteral("无标题") : note.title;
  drawHighlighted(p, QPointF(titleX, lineTop), marksX - 8 - titleX, title, _state.searchKeyword,
                  theme.font(13, highlighted ? 500 : 400), s.onSurface, 1, lineH);
  // The marks cell keeps its width whether or not marks show, so titles line up.
  double mx = marksX + 32;
  if (note.isLock) {
    mx -= 13;
    paintMaterialIcon(p, QStringLiteral("lock_outline"), QRectF(mx, lineTop + (lineH - 13) / 2, 13, 13), s.onSurfaceVariant);
    mx -= 4;
  }
  if (note.isStar) {
    mx -= 13;
    paintMaterialIcon(p, QStringLiteral("star"), QRectF(mx, lineTop + (lineH - 13) / 2, 13, 13), QColor(0xFFFFA000));
  }
  paintMetadata(p, note, note.getPlainText(), QPointF(titleX, lineTop + lineH + 4), row.right() - 10 - titleX,
                s.onSurfaceVariant, s.onSurfaceVariant, false);
  // Hairline separator from the title's start.
  const double dpr = devicePixelRatioF();
  p.fillRect(QRectF(titleX, r.bottom() - 1 / dpr, row.right() - 10 - titleX, 1 / dpr),
             noteListAlpha(s.onSurface, s.isDark() ? 0.10 : 0.06));
  if (highlighted) {
    p.setPen(Qt::NoPen);
    p.setBrush(s.primary);
    p.drawRoundedRect(QRectF(row.left(), row.center().y() - 10, 3, 20), 2, 2);
  }
}

void NoteListView::paintGrid(QPainter& p, const NoteItem& note, const QRectF& r, bool highlighted, bool hovered,
                             bool compact) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const bool coloured = note.colorValue != 0;
  const QColor tint = QColor::fromRgba(quint32(note.colorValue));
  QColor background = OvPanelColors::sidebarCard(s);
  QColor titleColor = s.onSurface;
  QColor border = noteListAlpha(s.outlineVariant, 0.6);
  double borderWidth = 1;
  if (highlighted) {
    background = OvPanelColors::sidebarCardSelected(s);
    titleColor = s.onPrimaryContainer;
    border = noteListAlpha(s.primary, 0.5);
    borderWidth = 1.5;
  } else if (coloured) {
    background = OvPanelColors::tintedSidebarCard(s, tint);
    titleColor = QColor::fromHslF(tint.hslHueF() < 0 ? 0 : tint.hslHueF(), 0.55, s.isDark() ? 0.82 : 0.26);
    border = noteListAlpha(tint, s.isDark() ? 0.28 : 0.20);
  }
  if (hovered && !highlighted) background = background.darker(s.isDark() ? 90 : 103);
  if (coloured && !highlighted) {
    p.setPen(Qt::NoPen);
    p.setBrush(noteListAlpha(tint, 0.18));
    p.drawRoundedRect(r.translated(0, 2), 16, 16);
  }
  p.setPen(QPen(border, borderWidth));
  p.setBrush(background);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  const QRectF inner = r.adjusted(12, 12, -12, -10);
  double y = inner.top();
  if (_state.selectionMode) {
    paintCheckBox(p, QRectF(inner.left(), y, 18, 18), _state.selectedNoteIds.contains(note.id));
    y += 24;
  }
  const QString title = note.title.isEmpty() ? QStringLiteral("无标题") : note.title;
  y += drawHighlighted(p, QPointF(inner.left(), y), inner.width(), title, _state.searchKeyword, theme.font(14, 700),
                       titleColor, 2, 20);
  const double footerH = 22;
  const double footerTop = inner.bottom() - footerH - (compact && note.hasDate() ? 18 : 0);
  const QRectF body(inner.left(), y + 6, inner.width(), footerTop - 8 - (y + 6));
  if (note.isLock) {
    paintMaterialIcon(p, QStringLiteral("lock_outline"), QRectF(body.center().x() - 16, body.center().y() - 16, 32, 32),
                      noteListAlpha(s.onSurfaceVariant, 0.7));
  } else if (body.height() > 12) {
    const QString summary = NotePreview::summary(note, note.getPlainText());
    drawHighlighted(p, body.topLeft(), body.width(), summary.isEmpty() ? QStringLiteral("—") : summary,
                    _state.searchKeyword, theme.font(12.5), s.onSurfaceVariant, std::min(3, int(body.height() / 18)), 18);
  }
  p.fillRect(QRectF(inner.left(), footerTop - 4, inner.width(), 1), noteListAlpha(s.outlineVariant, 0.5));
  double x = inner.left();
  const double fy = footerTop + (footerH - 14) / 2;
  if (note.isStar) {
    paintMaterialIcon(p, QStringLiteral("star"), QRectF(x, fy, 14, 14), QColor(0xFFFFA000));
    x += 18;
  }
  if (note.isLock) {
    paintMaterialIcon(p, QStringLiteral("lock_outline"), QRectF(x, fy, 14, 14), s.onSurfaceVariant);
    x += 18;
  }
  const QColor chip = coloured && !highlighted ? noteListAlpha(titleColor, 0.45) : s.primary;
  const QString date = NoteListText::dateDisplay(note, DateTime::now(_engine.clock()));
  const QFont dateFont = theme.font(10.5);
  const double dateW = date.isEmpty() ? 0 : QFontMetricsF(dateFont).horizontalAdvance(date) + 17;
  const double metaRight = compact || date.isEmpty() ? inner.right() : inner.right() - dateW - 6;
  paintMetadata(p, note, QString(), QPointF(x, footerTop + 1), metaRight - x, chip, s.onSurfaceVariant, true);
  if (!date.isEmpty()) {
    const double dy = compact ? inner.bottom() - 18 : footerTop + 1;
    const QRectF dr(inner.right() - dateW, dy, dateW, 20);
    p.setFont(dateFont);
    paintOvIcon(p, OvIcon::calendar, QRectF(dr.left(), dr.top() + 3, 13, 13), chip);
    p.setPen(chip);
    p.drawText(dr.adjusted(17, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, date);
  }
}

void NoteListView::mousePressEvent(QMouseEvent* event) {
  _pressed = indexAt(event->position());
  _pressPos = event->position().toPoint();
  _longPressed = false;
  if (_pressed < 0) return;
  if (event->button() == Qt::RightButton) {
    if (onContextMenu) onContextMenu(*_notes[_pressed], event->globalPosition().toPoint());
    _pressed = -1;
    return;
  }
  if (event->button() == Qt::LeftButton) _longPress.start();
}

void NoteListView::mouseReleaseEvent(QMouseEvent* event) {
  _longPress.stop();
  const int index = indexAt(event->position());
  const bool tap = event->button() == Qt::LeftButton && !_longPressed && index >= 0 && index == _pressed;
  _pressed = -1;
  if (tap && onTap) {
    const NoteItem note = *_notes[index];
    onTap(note);
  }
}

void NoteListView::mouseMoveEvent(QMouseEvent* event) {
  if (_pressed >= 0 && (event->position().toPoint() - _pressPos).manhattanLength() > 8) _longPress.stop();
  const int hover = indexAt(event->position());
  if (hover != _hover) {
    _hover = hover;
    viewport()->update();
  }
  viewport()->setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void NoteListView::leaveEvent(QEvent* event) {
  _hover = -1;
  viewport()->update();
  QAbstractScrollArea::leaveEvent(event);
}

bool NoteListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = indexAt(help->pos());
    if (index >= 0 && _mode == NoteListLayout::Mode::compact)
      OvTooltip::showText(_engine, viewport(), help->globalPos(), _notes[index]->title);
    else
      OvTooltip::hideText(viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

