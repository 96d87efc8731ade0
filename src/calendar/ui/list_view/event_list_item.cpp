#include "calendar/ui/list_view/event_list_item.h"

#include "app/theme/theme_provider.h"
#include "calendar/list_view/event_list_groups.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/ov_panel_colors.h"
#include "common/search/text_search.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace event_list_item_detail {

constexpr double kSideMargin = 12;
constexpr double kCardHeight = 56;
constexpr double kBarWidth = 4;
constexpr double kCheckboxSize = 18;
constexpr double kTimeWidth = 42;
constexpr double kIconSize = 18;

bool showsCheckbox(const EventListItemOptions& o) { return o.selectionMode && o.canShare; }

double contentLeft(const QRectF& card, const EventListItemOptions& o) {
  double x = card.left() + kBarWidth + 10;
  // The checkbox's column stays in selection mode, so that the times of rows
  // that cannot be shared line up with the others.
  if (o.selectionMode) x += kCheckboxSize + 8;
  return x;
}

// A row draws one line of a text, never more than this many characters of it:
// a description of megabytes (an imported file's) costs a paint no more than a
// short one. Far more than the widest row shows.
constexpr qsizetype kLineChars = 1024;

QString lineOf(const QString& text) {
  qsizetype n = std::min(text.size(), kLineChars);
  if (n < text.size() && n > 0 && text[n - 1].isHighSurrogate()) --n;  // never half a character
  return text.left(n).replace(u'\n', u' ');
}

}  // namespace event_list_item_detail

void paintHighlightedLine(QPainter& painter, const QRectF& rect, const QString& text, const QString& searchText,
                          const QFont& font, const QColor& color, bool strikeOut) {
  QFont base = font;
  base.setStrikeOut(strikeOut);
  const QString line = event_list_item_detail::lineOf(text);
  if (searchText.trimmed().isEmpty()) {
    // Nothing to highlight: the plain text, without a layout of its own.
    painter.save();
    painter.setFont(base);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(base).elidedText(line, Qt::ElideRight, rect.width()));
    painter.restore();
    return;
  }
  // The marks are bold: the line is fitted with them, so that its "…" shows.
  paintSearchHighlightedLine(painter, rect, line, TextSearch(searchText, /*tokenize=*/true).ranges(line), base, color);
}

QRectF EventListItem::cardRect(const QRectF& slot) {
  using namespace event_list_item_detail;
  return QRectF(slot.left() + kSideMargin, slot.top() + (slot.height() - kCardHeight) / 2,
                slot.width() - 2 * kSideMargin, kCardHeight);
}

QRectF EventListItem::checkboxRect(const QRectF& slot, const EventListItemOptions& options) {
  using namespace event_list_item_detail;
  if (!showsCheckbox(options)) return {};
  const QRectF card = cardRect(slot);
  return QRectF(card.left() + kBarWidth + 10, card.center().y() - kCheckboxSize / 2, kCheckboxSize, kCheckboxSize);
}

QRectF EventListItem::completionRect(const QRectF& slot, const Event& event, const EventListItemOptions& options) {
  using namespace event_list_item_detail;
  if (event.eventType != EventType::todo) return {};
  const QRectF card = cardRect(slot);
  const double x = contentLeft(card, options) + kTimeWidth + 6;
  return QRectF(x, card.center().y() - kIconSize / 2, kIconSize, kIconSize);
}

void EventListItem::paint(QPainter& p, const QRectF& slot, const Event& event, const EventListItemOptions& o,
                          const ThemeProvider& theme) {
  using namespace event_list_item_detail;
  const ColorScheme& s = theme.scheme();
  const QRectF card = cardRect(slot);
  const QColor entryColor = event.color ? QColor::fromRgba(*event.color) : s.primary;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);

  // Card with the colour bar along its left edge. The bar is the card's own
  // rounded shape cut to the bar's width by a rectangle clip, which the
  // raster engine applies without the mask a path clip needs (this runs for
  // every visible row of every scroll frame).
  p.setPen(QPen(OvPanelColors::tonalCardBorder(s), 1));
  p.setBrush(o.backgroundColor ? *o.backgroundColor : s.secondaryContainer);
  p.drawRoundedRect(card, 10, 10);
  p.save();
  p.setClipRect(QRectF(card.left(), card.top(), kBarWidth, card.height()), Qt::IntersectClip);
  p.setPen(Qt::NoPen);
  p.setBrush(entryColor);
  p.drawRoundedRect(card, 10, 10);
  p.restore();

  // Share checkbox.
  if (showsCheckbox(o)) {
    const QRectF box = checkboxRect(slot, o).adjusted(1, 1, -1, -1);
    if (o.selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
      p.drawRoundedRect(box, 4, 4);
      paintOvIcon(p, OvIcon::check, box.adjusted(2.5, 2.5, -2.5, -2.5), s.onPrimary);
    } else {
      p.setPen(QPen(colorops::at(s.onSurfaceVariant, 0.6), 1.6));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 4, 4);
    }
  }

  // Time column.
  const double left = contentLeft(card, o);
  const QString time = o.timeText ? *o.timeText : agendaRowTimeText(event);
  p.setFont(theme.font(11.5, 500));
  p.setPen(colorops::at(s.onSurface, 0.72));
  p.drawText(QRectF(left, card.top(), kTimeWidth, card.height()), Qt::AlignLeft | Qt::AlignVCenter, time);

  // Kind icon.
  double textLeft = left + kTimeWidth + 6;
  const QRectF iconRect(textLeft, card.center().y() - kIconSize / 2, kIconSize, kIconSize);
  if (event.eventType == EventType::todo) {
    TodoCompleteIcon::paint(p, iconRect, entryColor, o.isCompleted);
    textLeft += kIconSize + 8;
  } else if (event.categoryId == QStringLiteral("default_category_record")) {
    paintMaterialIcon(p, o.recordIcon ? o.recordIcon->icon : QStringLiteral("event_note_outlined"), iconRect, kIconSize,
                      o.recordIcon ? o.recordIcon->color : entryColor);
    textLeft += kIconSize + 8;
  } else if (event.categoryId == QStringLiteral("default_category_course")) {
    paintMaterialIcon(p, QStringLiteral("school_outlined"), iconRect, kIconSize, entryColor);
    textLeft += kIconSize + 8;
  }

  // Title and detail line.
  const double textWidth = card.right() - 12 - textLeft;
  const auto detail = agendaRowDetail(event);
  const QColor titleColor = o.isCompleted ? colorops::at(s.onSurface, 0.5) : s.onSurface;
  const QFont titleFont = theme.font(14, 600);
  const QFont detailFont = theme.font(12);
  if (detail) {
    paintHighlightedLine(p, QRectF(textLeft, card.top() + 8, textWidth, 22), event.title, o.searchText, titleFont,
                         titleColor, o.isCompleted);
    paintHighlightedLine(p, QRectF(textLeft, card.top() + 29, textWidth, 19), *detail, o.searchText, detailFont,
                         colorops::at(s.onSurfaceVariant, o.isCompleted ? 0.5 : 0.9));
  } else {
    paintHighlightedLine(p, QRectF(textLeft, card.top(), textWidth, card.height()), event.title, o.searchText,
                         titleFont, titleColor, o.isCompleted);
  }
  p.restore();
}
