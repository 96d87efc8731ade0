// Painting of the time grid: page headers, all-day rows, bodies with their
// blocks and the now line, the hour timeline and the drag image.
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "utils/color_ops.h"
#include "calendar/calendar_drafts.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_view_highlight.h"
#include "calendar/month_view/calendar_grid_style.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/event/ui/todo_complete_mark.h"
#include "calendar/ui/todo_complete_icon.h"
#include "calendar/ui/week_view/week_header_painter.h"
#include "calendar/ui/week_view/week_view.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

using CalendarGridStyle::withAlpha;
using CalendarGridStyle::withOpacity;

constexpr quint32 weekPaintNowRed = 0xFFF44336u;

DateTime weekPaintDay(const DateTime& t) { return DateTime::local(t.year(), t.month(), t.day()); }

QColor weekPaintGridLine(const ColorScheme& scheme) {
  return CalendarGridStyle::resolveCalendarGridLineColor(scheme, scheme.surface, std::nullopt);
}

// One line of a block: an optional icon and a text.
struct WeekBlockLine {
  QString icon;
  QString text;
  double size = 10;
  bool bold = false;
};

}  // namespace

void WeekView::paintPage(QPainter& p, int index) {
  WeekWidget& page = pageAt(index);
  const double left = pageLeft(index);
  if (_headerType != HeaderType::none) paintHeader(p, page, left);
  paintBody(p, page, index, left);
  paintAllDayRow(p, page, index, left);
}

// --- header ---------------------------------------------------------------------------

void WeekView::paintHeader(QPainter& p, const WeekWidget& page, double left) {
  const double w = cellWidth();
  const QColor ground = ImageThemeMaterial::readingGround(this, backgroundColour());
  for (int i = 0; i < _options.dayCount; ++i) {
    WeekHeaderCell cell;
    cell.date = page.firstDay().addDays(i);
    cell.rowLayout = _headerType == HeaderType::row;
    cell.ground = ground;
    paintWeekHeaderCell(p, _engine, QRectF(left + i * w, 0, w, headerHeight()), cell);
  }
}

// --- all-day row ---------------------------------------------------------------------------

void WeekView::paintAllDayRow(QPainter& p, WeekWidget& page, int index, double left) {
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  const double w = cellWidth();
  const double h = allDayHeight();
  const double top = allDayTop();
  p.save();
  p.fillRect(QRectF(left, top, _pageWidth, h), backgroundColour());
  p.setPen(QPen(weekPaintGridLine(scheme), 0));
  p.drawLine(QPointF(left, top), QPointF(left + _pageWidth, top));
  p.drawLine(QPointF(left, top + h), QPointF(left + _pageWidth, top + h));
  for (int i = 0; i < _options.dayCount; ++i) p.drawLine(QPointF(left + i * w, top), QPointF(left + i * w, top + h));
  p.setClipRect(QRectF(left, top, _pageWidth, h), Qt::IntersectClip);
  p.setRenderHint(QPainter::Antialiasing);
  for (const auto& bar : page.fullDayBars(w, h)) {
    const QRectF box(left + bar.x + 1, top + bar.y, std::max(0.0, bar.width - 2), 16);
    const QString key = bar.event->id + u'@' + QString::number(index);
    paintAllDayBar(p, bar, box, _hoveredBarKey && *_hoveredBarKey == key);
  }
  // The resize handle at the bottom edge.
  if (!_options.isPreview) {
    const double hh = isPhoneLayout() ? 14 : 10;
    const QColor c = withOpacity(scheme.primary, 0.5);
    const double cx = left + _pageWidth / 2;
    const double y = top + h - (isPhoneLayout() ? 1 : 0) - hh / 2;
    p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx - 5, y - 1.5), QPointF(cx + 5, y - 1.5));
    p.drawLine(QPointF(cx - 5, y + 1.5), QPointF(cx + 5, y + 1.5));
  }
  p.restore();
}

void WeekView::paintAllDayBar(QPainter& p, const WeekGridMath::AllDayBar& bar, const QRectF& box, bool hovered) {
  const auto& theme = _engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const Event& e = *bar.event;
  std::optional<QColor> colour;
  if (e.color) colour = QColor::fromRgba(*e.color);
  const auto palette = CalendarGridStyle::resolveMonthEventBlockPalette(
      scheme, _engine.get<SettingsManager>().get(Setting::calendarEventColorMode), colour, !bar.isMore, false);
  QColor fill = bar.isMore ? QColor(Qt::transparent) : palette.fill.value_or(scheme.surfaceContainerLow);
  if (hovered && palette.hover && !bar.isMore) fill = *palette.hover;
  const QColor text = bar.isMore ? withOpacity(scheme.onSurface, 0.7) : palette.text.value_or(scheme.onSurface);
  const bool dragged = _gesture == Gesture::barMoving && _barPressed && _barPressed->bar.event->id == e.id;
  p.save();
  p.setOpacity(dragged ? 0.25 : 1.0);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, 4, 4);
  p.setClipRect(box, Qt::IntersectClip);
  double x = box.left() + 2;
  if (!bar.isMore) {
    const QRectF iconBox(x, box.top() + 2, 12, 12);
    if (e.eventType == EventType::todo) {
      TodoCompleteIcon::paint(p, todoCircleInBar(box), TodoCompleteMark::colorFor(_todos, e.id), e.isCompleted);
    } else {
      const QString cat = e.categoryId.value_or(QString());
      const OvIcon icon = cat == QLatin1String("default_category_holiday")      ? OvIcon::celebration
                          : cat == QLatin1String("default_category_solar_term") ? OvIcon::lightbulb
                                                                               : OvIcon::calendar;
      paintOvIcon(p, icon, iconBox, palette.text.value_or(colour.value_or(scheme.onSurface)));
    }
    x += 15;
  }
  QString title = e.title;
  if (!e.fullDay && !bar.isMore && e.start.year() == bar.year && e.start.month() == bar.month && e.start.day() == bar.day)
    title = CalendarManager::formatTime(e.start.hour(), e.start.minute()) + u' ' + title;
  const QFont font = theme.font(11);
  p.setFont(font);
  p.setPen(e.isCompleted ? QColor::fromRgba(0xFF9E9E9Eu) : text);
  p.drawText(QRectF(x, box.top(), std::max(0.0, box.right() - x - 2), 16), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(font).elidedText(title, Qt::ElideRight, std::max(0.0, box.right() - x - 2)));
  p.restore();
}

// --- body -----------------------------------------------------------------------------------

void WeekView::paintBody(QPainter& p, WeekWidget& page, int index, double left) {
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  const double H = cellHeight();
  const double w = cellWidth();
  const double top = bodyTop();
  const double y0 = top - _vOffset;
  p.save();
  p.setClipRect(QRectF(left, top, _pageWidth, bodyViewportHeight()), Qt::IntersectClip);
  // The table: lines on the left edge, the bottom and between rows and columns.
  const QColor line = weekPaintGridLine(scheme);
  p.setPen(QPen(line, 0));
  const int firstRow = std::max(0, int(std::floor(_vOffset / H)));
  const int lastRow = std::min(23, int(std::ceil((_vOffset + bodyViewportHeight()) / H)));
  for (int r = firstRow; r <= lastRow; ++r) p.drawLine(QPointF(left, y0 + (r + 1) * H), QPointF(left + _pageWidth, y0 + (r + 1) * H));
  for (int i = 0; i < _options.dayCount; ++i)
    p.drawLine(QPointF(left + i * w, y0), QPointF(left + i * w, y0 + 24 * H));
  // Each hour cell's faint half-hour line: grey at alpha 120, a tenth of a pixel
  // high, centred on the cell's middle; the pixels it covers take a tenth of it.
  p.setRenderHint(QPainter::Antialiasing);
  for (int r = firstRow; r <= lastRow; ++r)
    p.fillRect(QRectF(left, y0 + r * H + H / 2 - 0.05, _pageWidth, 0.1), QColor(158, 158, 158, 120));
  // The drag-to-create preview.
  if (_createDraft && _createDraft->pageIndex == index) {
    const QColor accent = QColor::fromRgba(CalendarDrafts::draftColor);
    const double t = std::min(_createDraft->startDy, _createDraft->currentDy);
    const double h = std::clamp(std::abs(_createDraft->currentDy - _createDraft->startDy), H / 4, 9999.0);
    const QRectF r(left + _createDraft->dayIndex * w + 1, y0 + t, w - 2, h);
    p.setPen(QPen(withOpacity(accent, 0.35), 1.2));
    p.setBrush(withOpacity(accent, 0.12));
    p.drawRoundedRect(r, 8, 8);
  }
  // Blocks, clipped to the grid's 24 rows.
  p.setClipRect(QRectF(left, y0, _pageWidth, 24 * H), Qt::IntersectClip);
  const auto& blocks = page.blocks(w, H);
  const auto handlesId = _engine.get<CalendarViewHighlight>().globalShowHandlesEventId();
  const bool dragActive = _engine.get<MonthGridNotifiers>().eventDragActive();
  for (size_t i = 0; i < blocks.size(); ++i) {
    const WeekEventBlock& b = blocks[i];
    if (b.hidden) continue;
    double bt = b.top, bh = b.height;
    const bool resizingThis = (_gesture == Gesture::resizeTop || _gesture == Gesture::resizeBottom) && _blockPressed &&
                              _blockPressed->pageIndex == index && _blockPressed->block.event->id == b.event->id &&
                              _blockPressed->block.dayIndex == b.dayIndex;
    if (resizingThis) {
      bt = _currentY;
      bh = _currentHeight;
    }
    if (y0 + bt > top + bodyViewportHeight() || y0 + bt + bh < top) continue;
    const bool hovered = _hoveredBlockKey && _hoveredBlockKey->startsWith(b.event->id) &&
                         *_hoveredBlockKey == b.event->id + u'@' + QString::number(index) + u'@' + QString::number(b.dayIndex);
    const bool handles = (hovered || resizingThis || (handlesId && *handlesId == b.event->id)) && !dragActive &&
                         blockDraggable(*b.event);
    const QRectF box(left + b.left, y0 + bt, b.width, bh);
    // A block being resized shows other times each frame: drawn directly.
    if (resizingThis) paintBlock(p, b, box, hovered, handles);
    else paintCachedBlock(p, page, b, box, hovered, handles);
  }
  // The now line across the page when today is one of its days.
  const DateTime now = DateTime::now(_engine.clock());
  const qint64 dayIndex = page.firstDay().calendarDaysTo(weekPaintDay(now));
  if (dayIndex >= 0 && dayIndex < _options.dayCount) {
    const double y = y0 + WeekGridMath::timeOffset(now.hour(), now.minute(), H);
    const QColor red = QColor::fromRgba(weekPaintNowRed);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(QRectF(left, y - 3, 6, 6));
    p.drawRect(QRectF(left + 6, y - 1, std::max(0.0, w * _options.dayCount - 6), 2));
  }
  p.restore();
}

double WeekView::blockOpacity(const Event& e, const DateTime& now) const {
  // The dragged entry's own place stays empty while its image follows the pointer.
  if (_gesture == Gesture::blockMoving && _blockPressed && _blockPressed->block.event->id == e.id) return 0.0;
  const bool expired = _engine.get<SettingsManager>().get(Setting::dimExpiredEvents) && e.end.value_or(e.start).isBefore(now);
  return expired ? 0.45 : 1.0;
}

void WeekView::paintBlock(QPainter& p, const WeekEventBlock& block, QRectF box, bool hovered, bool handles) {
  const double opacity = blockOpacity(*block.event, DateTime::now(_engine.clock()));
  if (opacity > 0) {
    p.save();
    p.setOpacity(p.opacity() * opacity);
    paintBlockContent(p, block, box, hovered);
    p.restore();
  }
  if (handles && opacity > 0) paintBlockHandles(p, block, box);
}

namespace {

// What a block's picture shows of its entry: an entry that a reload brings
// again unchanged keeps its picture.
size_t blockLook(const Event& e) {
  return qHashMulti(0, e.title, e.desc ? QString(*e.desc) : QString(), e.location ? *e.location : QString(),
                    e.start.wallMicros(), e.end ? e.end->wallMicros() : -1, e.color.value_or(0), e.color.has_value(),
                    e.isCompleted, e.fullDay, int(e.eventType));
}

}  // namespace

void WeekView::paintCachedBlock(QPainter& p, const WeekWidget& page, const WeekEventBlock& block, QRectF box,
                                bool hovered, bool handles) {
  const double opacity = blockOpacity(*block.event, DateTime::now(_engine.clock()));
  if (opacity <= 0) return;
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QSize pixels(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
  if (pixels.isEmpty()) return;
  const BlockImageKey key{DateTime::daysFromCivil(page.firstDay().year(), page.firstDay().month(), page.firstDay().day()),
                          blockLook(*block.event),
                          _settingsRevision,
                          _themeRevision,
                          block.event->id,
                          block.dayIndex,
                          pixels.width(),
                          pixels.height(),
                          hovered};
  auto it = _blockImages.find(key);
  if (it == _blockImages.end()) {
    QPixmap pixmap(pixels);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter bp(&pixmap);
    bp.setRenderHint(QPainter::Antialiasing);
    bp.setRenderHint(QPainter::TextAntialiasing);
    paintBlockContent(bp, block, QRectF(QPointF(), box.size()), hovered);
    bp.end();
    const qint64 bytes = qint64(pixels.width()) * pixels.height() * 4;
    _blockImageBytes += bytes;
    it = _blockImages.insert(key, BlockImage{std::move(pixmap), _paintFrame, bytes});
    ++_blockImagesMade;
  }
  it->frame = _paintFrame;
  const double saved = p.opacity();
  p.setOpacity(saved * opacity);
  p.drawPixmap(QPointF(std::round(box.left()), std::round(box.top())), it->pixmap);
  p.setOpacity(saved);
  if (handles) paintBlockHandles(p, block, box);
}

void WeekView::paintBlockContent(QPainter& p, const WeekEventBlock& block, const QRectF& box, bool hovered) {
  const auto& theme = _engine.get<ThemeProvider>();
  const auto& scheme = theme.scheme();
  const auto& settings = _engine.get<SettingsManager>();
  const Event& e = *block.event;
  std::optional<QColor> colour;
  if (e.color) colour = QColor::fromRgba(*e.color);
  const auto palette = CalendarGridStyle::resolveWeekEventBlockPalette(scheme, settings.get(Setting::calendarEventColorMode), colour);
  const QColor fill = (hovered ? palette.hover : palette.fill).value_or(scheme.surfaceContainerLow);
  const QColor textColour = e.isCompleted ? QColor::fromRgba(0xFF9E9E9Eu) : palette.text.value_or(scheme.onSurface);
  const QRectF shape(box.left(), box.top(), box.width(), std::max(0.0, box.height() - 1));
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(shape, 4, 4);
  p.setClipRect(shape, Qt::IntersectClip);
  // The label: the start time first on the start day of an entry over two dates.
  QString label = e.title;
  if (e.getDurationInDays() > 0 && block.isStartDay())
    label = CalendarManager::formatTime(e.start.hour(), e.start.minute()) + u' ' + label;
  QList<WeekBlockLine> lines{{QString(), label, 11, true}};
  if (e.desc && !e.desc->isEmpty() && settings.get(Setting::weekViewShowDescription))
    lines.append({QStringLiteral("description_outlined"), WeekGridMath::blockDescriptionText(*e.desc), 10, false});
  if (e.location && !e.location->isEmpty() && settings.get(Setting::weekViewShowLocation))
    lines.append({QStringLiteral("place_outlined"), *e.location, 10, false});
  if (settings.get(Setting::weekViewShowTime)) {
    DateTime s, t;
    if ((_gesture == Gesture::resizeTop || _gesture == Gesture::resizeBottom) && _blockPressed &&
        _blockPressed->block.event->id == e.id && _blockPressed->block.dayIndex == block.dayIndex) {
      const DateTime day = DateTime::local(block.year, block.month, block.day);
      s = WeekGridMath::timeAtOffset(day, _currentY, cellHeight());
      t = WeekGridMath::timeAtOffset(day, _currentY + _currentHeight, cellHeight());
    } else {
      const DateTime dayStart = DateTime::local(block.year, block.month, block.day);
      s = e.start.isBefore(dayStart) ? dayStart : e.start;
      t = e.end.value_or(e.start);
      if (t.isAfter(dayStart.addDays(1))) t = dayStart.addDays(1);
      if (t.isBefore(s)) t = s;
    }
    const QString a = CalendarManager::formatTime(s.hour(), s.minute());
    const QString b = CalendarManager::formatTime(t.hour(), t.minute());
    lines.append({QStringLiteral("schedule"), a == b ? a : a + QStringLiteral(" - ") + b, 10, false});
  }
  double y = shape.top() + (e.eventType == EventType::todo ? 0 : 2);
  const double textLeft = shape.left() + 2;
  const double textWidth = std::max(0.0, shape.width() - 4);
  int lineBudget = 10;
  for (int i = 0; i < lines.size() && lineBudget > 0 && y < shape.bottom(); ++i) {
    const WeekBlockLine& l = lines[i];
    double x = textLeft;
    if (i == 0 && e.eventType == EventType::todo) {
      TodoCompleteIcon::paint(p, todoCircleInBlock(shape), TodoCompleteMark::colorFor(_todos, e.id), e.isCompleted);
      x += 14;
    }
    if (!l.icon.isEmpty()) {
      paintCachedIcon(p, l.icon, QRectF(x, y + 1, 12, 12), textColour);
      x += 14;
    }
    const QFont font = theme.font(l.size, l.bold ? 700 : 400);
    p.setFont(font);
    p.setPen(textColour);
    const QFontMetricsF fm(font);
    // Wrap within the block, breaking where the text breaks; the last line
    // that fits ends with an ellipsis.
    const QString& text = l.text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const double lineHeight = fm.height();
    while (lineBudget > 0) {
      QTextLine tl = layout.createLine();
      if (!tl.isValid()) break;
      tl.setLineWidth(std::max(1.0, textLeft + textWidth - x));
      const bool lastFitting = y + 2 * lineHeight > shape.bottom() || lineBudget == 1;
      QString part = text.mid(tl.textStart(), tl.textLength());
      if (lastFitting && tl.textStart() + tl.textLength() < text.size()) {
        QString rest = text.mid(tl.textStart());
        rest.replace(QChar::LineSeparator, u' ');
        part = fm.elidedText(rest, Qt::ElideRight, textLeft + textWidth - x);
      }
      part.remove(QChar::LineSeparator);
      p.drawText(QRectF(x, y, textLeft + textWidth - x, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, part);
      y += lineHeight;
      --lineBudget;
      if (lastFitting) {
        lineBudget = 0;
        break;
      }
      x = textLeft;
    }
    layout.endLayout();
  }
  p.restore();
}

void WeekView::paintBlockHandles(QPainter& p, const WeekEventBlock& block, const QRectF& box) {
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  std::optional<QColor> colour;
  if (block.event->color) colour = QColor::fromRgba(*block.event->color);
  const auto palette = CalendarGridStyle::resolveWeekEventBlockPalette(
      scheme, _engine.get<SettingsManager>().get(Setting::calendarEventColorMode), colour);
  // The resize knobs at the start and end edges: 14 across, the 2.4 ring inside
  // that edge, over a shadow 1 down and blurred 3.
  const QColor ring = withOpacity(palette.text.value_or(scheme.onSurface), 0.9);
  auto knob = [&](QPointF c) {
    constexpr double kDiameter = 14, kRing = 2.4;
    const QRectF outer(c.x() - kDiameter / 2, c.y() - kDiameter / 2, kDiameter, kDiameter);
    ovpaint::shadow(p, outer, kDiameter / 2, QColor(0, 0, 0, 31), 1, 3);
    p.save();
    p.setPen(QPen(ring, kRing));
    p.setBrush(scheme.surface);
    p.drawEllipse(outer.adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2));
    p.restore();
  };
  if (block.isStartDay()) knob(QPointF(box.center().x(), box.top() + 2));
  if (block.isEndDay()) knob(QPointF(box.center().x(), box.bottom() - 2));
}

void WeekView::paintCachedIcon(QPainter& p, const QString& name, const QRectF& rect, const QColor& colour) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(colour.rgba()).arg(rect.width()).arg(dpr);
  auto it = _iconCache.constFind(key);
  if (it == _iconCache.constEnd()) {
    QPixmap pixmap(QSize(int(std::ceil(rect.width() * dpr)), int(std::ceil(rect.height() * dpr))));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter ip(&pixmap);
    ip.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(ip, name, QRectF(QPointF(), rect.size()), colour);
    ip.end();
    if (_iconCache.size() > 64) _iconCache.clear();
    it = _iconCache.insert(key, pixmap);
  }
  p.drawPixmap(rect.topLeft(), *it);
}

// --- timeline ---------------------------------------------------------------------------------

void WeekView::paintTimeline(QPainter& p) {
  const auto& theme = _engine.get<ThemeProvider>();
  const double W = WeekGridMath::timelineWidth;
  const double H = cellHeight();
  const double topOffset = headerHeight() + WeekGridMath::headerGap - 6;
  const QColor grey = colorops::readableOn(QColor(0x9E, 0x9E, 0x9E), ImageThemeMaterial::readingGround(this, backgroundColour()));
  p.save();
  p.fillRect(QRectF(0, 0, W, viewport()->height()), backgroundColour());
  p.setFont(theme.font(10));
  p.setPen(grey);
  if (!_weekNumber.isEmpty())
    p.drawText(QRectF(2, 0, W - 4, topOffset), Qt::AlignVCenter | Qt::AlignRight, _weekNumber + QStringLiteral("周"));
  p.drawText(QRectF(2, topOffset, W - 4, allDayHeight()), Qt::AlignTop | Qt::AlignRight, QStringLiteral("全天"));
  // The hour labels scroll with the bodies, 6 px above their rows.
  const double scrollTop = topOffset + allDayHeight();
  p.setClipRect(QRectF(0, scrollTop, W, bodyViewportHeight()));
  const double y0 = scrollTop - _vOffset;
  for (int i = 0; i <= 24; ++i) {
    const double y = y0 + i * H;
    if (y + H < scrollTop || y > scrollTop + bodyViewportHeight()) continue;
    p.drawText(QRectF(2, y, W - 4, H), Qt::AlignTop | Qt::AlignRight, QString::number(i) + QStringLiteral("时"));
  }
  const DateTime now = DateTime::now(_engine.clock());
  const double nowOffset = WeekGridMath::timeOffset(now.hour(), now.minute(), H);
  const QRectF label(0, y0 + nowOffset + 4, W, 14);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(weekPaintNowRed));
  p.drawRoundedRect(label, 4, 4);
  p.setPen(Qt::white);
  p.drawText(label, Qt::AlignCenter, CalendarManager::formatTime(now.hour(), now.minute()));
  p.restore();
}

// --- drag image -----------------------------------------------------------------------------

void WeekView::paintDragOverlay(QPainter& p) {
  const auto& scheme = _engine.get<ThemeProvider>().scheme();
  if (_gesture == Gesture::blockMoving && _blockPressed) {
    WeekEventBlock b = _blockPressed->block;
    const QRectF r(_pointer - _dragGrabOffset, _blockPressed->rect.size());
    p.save();
    p.setOpacity(0.9);
    p.setRenderHint(QPainter::Antialiasing);
    const Gesture g = _gesture;
    _gesture = Gesture::none;  // paint the image itself, not its empty place
    paintBlock(p, b, r, true, false);
    _gesture = g;
    p.restore();
  } else if (_gesture == Gesture::barMoving && _barPressed) {
    const QRectF r(_pointer - _dragGrabOffset, _barPressed->rect.size());
    p.save();
    p.setOpacity(0.9);
    p.setRenderHint(QPainter::Antialiasing);
    const Gesture g = _gesture;
    _gesture = Gesture::none;
    paintAllDayBar(p, _barPressed->bar, r, true);
    _gesture = g;
    p.restore();
  }
  (void)scheme;
}
