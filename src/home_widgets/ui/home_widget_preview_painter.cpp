#include "home_widgets/ui/home_widget_preview_painter.h"

#include "common/ui/material_icon.h"
#include "home_widgets/ui/arrange_widget_preview.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace home_widget_preview {

PreviewPainter::PreviewPainter(QPainter& painter, HomeWidgetPreviewData& data, const PreviewInputs& in)
    : _p(painter),
      _data(data),
      _in(in),
      _palette(palette(in.theme, in.systemDark)),
      _dark(widgetThemeIsDarkForSystem(in.theme, in.systemDark)),
      _opacity(std::clamp(in.opacity, 0.0, 1.0)) {}

QColor PreviewPainter::alpha(QColor c, double a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return c;
}

QFont PreviewPainter::font(double size, int weight) const {
  const int key = int(std::lround(size * 4)) * 1000 + weight;
  if (auto it = _fonts.constFind(key); it != _fonts.cend()) return *it;
  QFont f;
  f.setFamilies(_in.fontFamilies);
  // Fractional sizes (7.5, 6.5) matter at these scales: set them in points of a 96-dpi device.
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
  f.setHintingPreference(QFont::PreferNoHinting);
  _fonts.insert(key, f);
  return f;
}

double PreviewPainter::textWidth(const QString& s, double size, int weight) const {
  return QFontMetricsF(font(size, weight)).horizontalAdvance(s);
}

double PreviewPainter::text(const QRectF& box, const QString& s, double size, const TextStyle& style) {
  if (s.isEmpty() || box.width() <= 0) return 0;
  QFont f = font(size, style.weight);
  if (style.emoji) f.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + _in.fontFamilies);
  const QFontMetricsF fm(f);
  const double lineHeight = size * 1.12;
  // Lines: wrap to the box's width, the last allowed line cut with an ellipsis.
  QStringList lines;
  if (style.maxLines <= 1) {
    lines << fm.elidedText(s, Qt::ElideRight, box.width() + 0.5);
  } else {
    QTextLayout layout(s, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int start = 0;
    while (lines.size() < style.maxLines) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(box.width());
      if (lines.size() == style.maxLines - 1) {
        lines << fm.elidedText(s.mid(start), Qt::ElideRight, box.width() + 0.5);
        break;
      }
      lines << s.mid(line.textStart(), line.textLength());
      start = line.textStart() + line.textLength();
    }
    layout.endLayout();
  }
  const double height = lineHeight * lines.size();
  double top = box.top();
  if (style.align & Qt::AlignVCenter) top = box.center().y() - height / 2;
  else if (style.align & Qt::AlignBottom) top = box.bottom() - height;
  _p.save();
  _p.setFont(f);
  _p.setPen(style.color.isValid() ? style.color : _palette.primary);
  for (int i = 0; i < lines.size(); ++i) {
    const double w = fm.horizontalAdvance(lines[i]);
    double x = box.left();
    if (style.align & Qt::AlignHCenter) x = box.center().x() - w / 2;
    else if (style.align & Qt::AlignRight) x = box.right() - w;
    const double baseline = top + i * lineHeight + (lineHeight - fm.ascent() - fm.descent()) / 2 + fm.ascent();
    _p.drawText(QPointF(x, baseline), lines[i]);
  }
  _p.restore();
  return height;
}

void PreviewPainter::divider(double x, double y, double width) {
  _p.fillRect(QRectF(x, y, width, 1), alpha(_palette.secondary, 0.18));
}

void PreviewPainter::icon(const QString& name, const QRectF& area, double size, const QColor& color) {
  paintMaterialIcon(_p, name, area, size, color);
}

void PreviewPainter::accessibleMark(const QRectF& area, const QString& name) {
  if (_in.accessibleMarks) _in.accessibleMarks->push_back({_p.worldTransform().mapRect(area), name});
}

QColor PreviewPainter::weekdayColour(const QString& label) const {
  return label == u"六" || label == u"日" ? kRed : _palette.secondary;
}

void PreviewPainter::opacityCard(const QRectF& rect, double radius, const QColor& fill, double factor,
                                 const QPen& border) {
  if (_in.opacityFills) {
    _in.opacityFills->push_back({_p.worldTransform(), rect, radius, fill, factor});
    _p.setBrush(Qt::NoBrush);
  } else {
    _p.setBrush(alpha(fill, _opacity * factor));
  }
  _p.setPen(border);
  _p.drawRoundedRect(rect, radius, radius);
}

namespace {

QPainterPath previewOutline(const QRectF& frame) {
  QPainterPath outline;
  outline.addRoundedRect(frame, 20, 20);
  return outline;
}

}  // namespace

PreviewInk makePreviewInk(HomeWidgetPreviewData& data, PreviewInputs in, double deviceScale) {
  const QSizeF size = designSize(in.groupId, in.shape);
  const QRectF frame(QPointF(0, 0), size);
  PreviewInk ink;
  ink.image = QImage((size * deviceScale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
  ink.image.setDevicePixelRatio(deviceScale);
  ink.image.fill(Qt::transparent);
  in.opacityFills = &ink.fills;
  in.accessibleMarks = &ink.marks;
  const QPainterPath outline = previewOutline(frame);
  {
    QPainter p(&ink.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipPath(outline);
    PreviewPainter painter(p, data, in);
    painter.paintContent(frame.marginsRemoved(contentPadding(in.groupId, in.shape)));
    p.setClipping(false);
    painter.paintBorder(outline);
  }
  ink.background = QImage(ink.image.size(), QImage::Format_ARGB32_Premultiplied);
  ink.background.setDevicePixelRatio(deviceScale);
  ink.background.fill(Qt::transparent);
  QPainter b(&ink.background);
  b.setRenderHint(QPainter::Antialiasing);
  b.fillPath(outline, palette(in.theme, in.systemDark).background);
  return ink;
}

void PreviewPainter::paintFrame(const PreviewInk* ink) {
  const QSizeF size = designSize(_in.groupId, _in.shape);
  const QRectF frame(QPointF(0, 0), size);
  const QPainterPath outline = previewOutline(frame);
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  // A soft shadow 6 down, blurred over about 15, kept outside the frame so a
  // see-through background does not show it. Drawn once per preview into an
  // image (a blur needs no finer grain) and reused by every later paint.
  const QRectF shadowArea = frame.adjusted(-10, -10, 10, 16);
  QImage made;
  QImage& shadow = _in.shadowCache ? *_in.shadowCache : made;
  if (shadow.isNull()) {
    shadow = QImage(shadowArea.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter sp(&shadow);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.translate(-shadowArea.topLeft());
    sp.setPen(Qt::NoPen);
    for (int i = 4; i >= 1; --i) {
      const double spread = i * 3.5;
      QPainterPath ring;
      ring.addRoundedRect(frame.translated(0, 6).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                          20 + spread / 2, 20 + spread / 2);
      sp.fillPath(ring, QColor(0, 0, 0, int(0.09 * 255 / 3)));
    }
    sp.setCompositionMode(QPainter::CompositionMode_Clear);
    sp.fillPath(outline, Qt::black);
  }
  _p.drawImage(shadowArea, shadow);
  if (ink) {
    // Whole images, no clip: the ink holds the clipped drawing and the border,
    // the background its rounded fill at full strength.
    _p.setOpacity(_opacity);
    _p.drawImage(QPointF(0, 0), ink->background);
    _p.setOpacity(1);
    _p.setPen(Qt::NoPen);
    for (const OpacityFill& f : ink->fills) {
      _p.save();
      _p.setTransform(f.transform, true);
      _p.setBrush(alpha(f.color, _opacity * f.factor));
      _p.drawRoundedRect(f.rect, f.radius, f.radius);
      _p.restore();
    }
    _p.drawImage(QPointF(0, 0), ink->image);
    _p.restore();
    return;
  }
  _p.fillPath(outline, alpha(_palette.background, _opacity));
  _p.setClipPath(outline);
  paintContent(frame.marginsRemoved(contentPadding(_in.groupId, _in.shape)));
  _p.setClipping(false);
  paintBorder(outline);
  _p.restore();
}

void PreviewPainter::paintBorder(const QPainterPath& outline) {
  _p.setPen(QPen(alpha(_palette.primary, 0.08), 1));
  _p.setBrush(Qt::NoBrush);
  _p.drawPath(outline);
}

void PreviewPainter::paintContent(const QRectF& box) {
  const QString& id = _in.groupId;
  const HomeWidgetShape shape = _in.shape;
  if (id == u"arrange") {
    ArrangeWidgetPreview{_in.now, shape, _palette.primary, alpha(_palette.primary, 0.72), _in.weekStart}.paint(*this, box);
    return;
  }
  if (id == u"almanac") {
    almanacPreview(box);
    return;
  }
  if (usesMacLandscape(id, shape)) {
    if (id == u"info") macOverview(box);
    else if (id == u"monthAgenda") macMonthAgenda(box);
    else if (id == u"monthSchedule") macWeekTimeline(box);
    return;
  }
  if (id == u"today") datePanel(box, 68);
  else if (id == u"todayCalendar") todayCalendar(box);
  else if (id == u"calendar") calendar(box);
  else if (id == u"info") info(box);
  else if (id == u"upcoming") upcoming(box);
  else if (id == u"todo") todo(box);
  else if (id == u"course") course(box);
  else if (id == u"threeDay") schedule(box, 3);
  else if (id == u"week") schedule(box, 7);
  else if (id == u"monthAgenda") monthSchedule(box, false);
  else if (id == u"monthSchedule") monthSchedule(box, true);
  else if (id == u"birthday" || id == u"remember" || id == u"countdown" || id == u"holiday") importantDates(box);
  // Any other id: the frame stays empty.
}

// ---- Date panels ----

void PreviewPainter::datePanel(const QRectF& box, double daySize) {
  const HomeWidgetPreviewDay day = todayData();
  const double weekSize = daySize == 68 ? 18 : 16;
  struct Line {
    QString text;
    double size;
    QColor colour;
    double gapBefore;
  };
  QList<Line> lines = {{QStringLiteral("星期") + weekday(), weekSize, accent(), 0},
                       {QString::number(today().day()), daySize, primary(), 0}};
  if (!day.label.isEmpty()) lines << Line{day.label, 14, day.isFestival ? kBlue : secondary(), 1};
  lines << Line{QStringLiteral("农历") + day.lunarMonth + QStringLiteral("月") + day.lunarDay, 14, secondary(), 3};
  double height = 0;
  for (const auto& l : lines) height += l.gapBefore + l.size * 1.12;
  double y = box.center().y() - height / 2;
  for (const auto& l : lines) {
    y += l.gapBefore;
    text(QRectF(box.left(), y, box.width(), l.size * 1.12), l.text, l.size,
         {.align = Qt::AlignCenter, .color = l.colour});
    y += l.size * 1.12;
  }
}

void PreviewPainter::calendar(const QRectF& box) {
  if (_in.shape == HomeWidgetShape::medium) {
    text(box, QString::number(today().month()), 72, {.align = Qt::AlignCenter, .color = alpha(secondary(), 0.2)});
    calendarGrid(box, {.threeWeeks = true});
    return;
  }
  const QRectF header(box.left(), box.top(), box.width(), 28);
  icon(QStringLiteral("chevron_left"), QRectF(header.left(), header.top(), 28, 28), 23, secondary());
  icon(QStringLiteral("chevron_right"), QRectF(header.right() - 28, header.top(), 28, 28), 23, secondary());
  text(header, QStringLiteral("%1年%2月").arg(today().year()).arg(today().month()), 16,
       {.align = Qt::AlignCenter, .weight = 700, .color = accent()});
  calendarGrid(box.adjusted(0, 28 + 8, 0, 0), {});
}

void PreviewPainter::todayCalendar(const QRectF& box) {
  datePanel(QRectF(box.left(), box.top(), 110, box.height()), 62);
  const QRectF right(box.right() - 165, box.top(), 165, box.height());
  text(right, QString::number(today().month()), 72, {.align = Qt::AlignCenter, .color = alpha(secondary(), 0.2)});
  calendarGrid(right, {.mini = true});
}

void PreviewPainter::calendarGrid(const QRectF& box, GridFlags flags) {
  const QList<QDate> all = HomeWidgetPreviewData::monthDatesFrom(today(), _in.weekStart);
  const int todayIndex = int(all.indexOf(today()));
  int rows = int(all.size()) / 7;
  QList<QDate> dates = all;
  if (flags.threeWeeks) {
    const int first = threeWeeksFirstRow(std::max(0, todayIndex) / 7, rows);
    dates = all.mid(first * 7, 21);
    rows = 3;
  }
  const bool small = flags.mini || flags.compact;
  const QStringList labels = HomeWidgetPreviewData::weekdaysFrom(_in.weekStart);
  const double headerHeight = small ? 17 : 20;
  const double cellW = box.width() / 7;
  for (int i = 0; i < 7; ++i)
    text(QRectF(box.left() + i * cellW, box.top(), cellW, headerHeight), labels[i], small ? 9 : 12,
         {.align = Qt::AlignCenter, .color = weekdayColour(labels[i])});
  const double top = box.top() + headerHeight + 3;
  const double cellH = (box.bottom() - top) / rows;
  const int month = today().month();
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < dates.size(); ++i) {
    const QDate& date = dates[i];
    const bool other = date.month() != month;
    if (other && !_in.showOtherMonth) continue;
    const QRectF cell(box.left() + (i % 7) * cellW, top + (i / 7) * cellH, cellW, cellH);
    const bool isTodayCell = isToday(date);
    const bool weekend = date.dayOfWeek() >= 6;
    const QColor muted = alpha(secondary(), 0.78);
    const QColor numberColour = isTodayCell ? QColor(Qt::white) : other ? muted : weekend ? kRed : primary();
    const HomeWidgetPreviewDay day = _data.day(date);
    const double numberSize = small ? 11 : 16;
    const double detailSize = flags.compact ? 7.5 : 10;
    const double detailHeight = flags.compact ? 9 : 12;
    const double contentHeight = numberSize * 1.12 + (flags.mini ? 0 : detailHeight);
    const double contentTop = cell.center().y() - contentHeight / 2;
    if (isTodayCell) {
      const double side = std::min(cell.width(), cell.height()) - 2;
      const QRectF mark(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
      _p.setPen(Qt::NoPen);
      _p.setBrush(kBlue);
      if (_in.daySelectionShape == u"roundedRect") _p.drawRoundedRect(mark, 8, 8);
      else _p.drawEllipse(mark);
    }
    text(QRectF(cell.left(), contentTop, cell.width(), numberSize * 1.12), QString::number(date.day()), numberSize,
         {.align = Qt::AlignCenter, .color = numberColour});
    if (flags.mini) continue;
    QString detail = day.calendarDetail();
    if (detail.size() > 6) detail = detail.left(5) + QStringLiteral("…");
    // Today's detail is white on its mark; where the cell is too low for the mark to
    // hold it, it takes the mark's blue on the card.
    const QColor todayDetail =
        todayDetailOnItsMark(cell.size(), numberSize * 1.12, detailHeight) ? QColor(Qt::white) : kBlue;
    const QColor detailColour = isTodayCell ? todayDetail : other ? muted : !day.label.isEmpty() ? kBlue : secondary();
    // Shrunk to fit one line of the cell's width.
    double size = detailSize;
    while (size > 4 && textWidth(detail, size) > cell.width()) size -= 0.5;
    text(QRectF(cell.left(), contentTop + numberSize * 1.12, cell.width(), detailHeight), detail, size,
         {.align = Qt::AlignCenter, .color = detailColour});
    if (!day.workState.isEmpty()) {
      const double d = flags.compact ? 9 : 12;
      const QRectF badge(cell.right() - d, cell.top(), d, d);
      _p.setPen(Qt::NoPen);
      _p.setBrush(day.workState == u"休" ? kBlue : kRed);
      _p.drawEllipse(badge);
      text(badge, day.workState, flags.compact ? 6 : 8, {.align = Qt::AlignCenter, .color = Qt::white});
    }
  }
  _p.restore();
}

void PreviewPainter::monthAgendaPanel(const QRectF& box) {
  const int n = agendaEntryCount(box.height());
  const HomeWidgetPreviewDay day = todayData();
  const QRectF header(box.left(), box.top(), box.width(), 54);
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  _p.setPen(Qt::NoPen);
  _p.setBrush(alpha(kBlue, _dark ? 0.1 : 0.05));
  _p.drawRoundedRect(header, 7, 7);
  const QRectF inner = header.adjusted(7, 0, -7, 0);
  // First line: the date (bold 11), "今天" (bold 8, blue) and the work mark, centred together.
  const QString date = QStringLiteral("%1月%2日 周").arg(today().month()).arg(today().day()) + weekday();
  const double w1 = textWidth(date, 11, 700), w2 = textWidth(QStringLiteral("今天"), 8, 700),
               w3 = day.workState.isEmpty() ? 0 : textWidth(day.workState, 8) + 3;
  double x = inner.center().x() - (w1 + 3 + w2 + w3) / 2;
  const double y1 = inner.top() + 10;
  text(QRectF(x, y1, w1 + 1, 14), date, 11, {.weight = 700});
  x += w1 + 3;
  text(QRectF(x, y1, w2 + 1, 14), QStringLiteral("今天"), 8, {.weight = 700, .color = kBlue});
  if (w3 > 0)
    text(QRectF(x + w2 + 3, y1, w3, 14), day.workState, 8, {.color = day.workState == u"休" ? kBlue : kRed});
  QString second = QStringLiteral("农历") + day.lunarMonth + QStringLiteral("月") + day.lunarDay;
  if (!day.label.isEmpty()) second += QStringLiteral(" · ") + day.label;
  text(QRectF(inner.left(), y1 + 14 + 5, inner.width(), 10), second, 8, {.align = Qt::AlignCenter, .color = secondary()});
  text(QRectF(inner.left(), header.top(), inner.width(), header.height()), QStringLiteral("共%1项").arg(n), 9,
       {.align = Qt::AlignRight | Qt::AlignVCenter, .color = secondary()});
  double y = header.bottom() + 5;
  const auto& entries = monthAgendaSamples();
  for (int i = 0; i < n && i < entries.size(); ++i) {
    const auto& e = entries[i];
    const QRectF row(box.left(), y, box.width(), 27);
    _p.setBrush(alpha(e.color, _dark ? 0.24 : 0.1));
    _p.drawRoundedRect(row, 5, 5);
    _p.fillRect(QRectF(row.left(), row.center().y() - 9, 3, 18), e.color);
    const double timeW = textWidth(e.time, 9) + 8;
    text(QRectF(row.left() + 10, row.top(), row.width() - 10 - timeW, row.height()), e.title, 11);
    text(QRectF(row.right() - timeW, row.top(), timeW - 6, row.height()), e.time, 9,
         {.align = Qt::AlignRight | Qt::AlignVCenter, .color = secondary()});
    y += 27 + 2;
  }
  _p.restore();
}

void PreviewPainter::monthEventChip(const QRectF& box, const QString& title, const QColor& colour, bool spanning) {
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  _p.setPen(Qt::NoPen);
  _p.setBrush(alpha(colour, spanning ? 0.24 : 0.16));
  _p.drawRoundedRect(box, 3, 3);
  _p.restore();
  text(box.adjusted(3, 0, -3, 0), title, 7, {.color = colour});
}

void PreviewPainter::detailedMonthGrid(const QRectF& box) {
  const QList<QDate> dates = HomeWidgetPreviewData::monthDatesFrom(today(), _in.weekStart);
  const QStringList labels = HomeWidgetPreviewData::weekdaysFrom(_in.weekStart);
  const double w = box.width() / 7;
  for (int i = 0; i < 7; ++i)
    text(QRectF(box.left() + i * w, box.top(), w, 16), labels[i], 9,
         {.align = Qt::AlignCenter, .color = weekdayColour(labels[i])});
  const int rows = int(dates.size()) / 7;
  const double top = box.top() + 16;
  const double h = (box.bottom() - top) / rows;
  const int lanes = monthLaneCount(h);
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  for (int r = 0; r < rows; ++r) {
    const double rowTop = top + r * h;
    const QList<QDate> week = dates.mid(r * 7, 7);
    for (const MonthChip& chip : monthWeekChips(week, today(), lanes, _in.showOtherMonth)) {
      const double x = box.left() + chip.firstColumn * w + 1;
      const double width = chip.spanning ? (chip.lastColumn + 1 - chip.firstColumn) * w - 2 : w - 2;
      monthEventChip(QRectF(x, rowTop + 40 + 15 * chip.lane, width, 13), chip.text, chip.color, chip.spanning);
    }
    for (int c = 0; c < 7; ++c) {
      const QDate& date = week[c];
      const QRectF cell(box.left() + c * w, rowTop, w, 38);
      _p.fillRect(QRectF(cell.left(), cell.top(), cell.width(), 0.5), alpha(secondary(), 0.13));
      const bool other = date.month() != today().month();
      if (other && !_in.showOtherMonth) continue;
      _p.save();
      if (other) _p.setOpacity(0.38);
      const HomeWidgetPreviewDay day = _data.day(date);
      const bool todayCell = isToday(date);
      const QRectF mark(cell.center().x() - 18, cell.center().y() - 18, 36, 36);
      if (todayCell) {
        const double radius = _in.daySelectionShape == u"roundedRect" ? 7 : 18;
        _p.setPen(Qt::NoPen);
        _p.setBrush(kBlue);
        _p.drawRoundedRect(mark, radius, radius);
      }
      const QColor number = todayCell ? QColor(Qt::white) : date.dayOfWeek() >= 6 ? kRed : primary();
      text(QRectF(mark.left() - 4, mark.top() + 3, mark.width() + 8, 14), QString::number(date.day()), 12,
           {.align = Qt::AlignCenter, .color = number});
      const QColor detail = todayCell ? QColor(Qt::white) : !day.label.isEmpty() ? kBlue : secondary();
      text(QRectF(cell.left(), mark.top() + 19, cell.width(), 9), day.calendarDetail(), 7,
           {.align = Qt::AlignCenter, .color = detail});
      if (!day.workState.isEmpty())
        text(QRectF(cell.right() - 9, cell.top() + 1, 8, 8), day.workState, 6,
             {.align = Qt::AlignCenter, .color = day.workState == u"休" ? kBlue : kRed});
      _p.restore();
    }
  }
  _p.restore();
}

void PreviewPainter::monthSchedule(const QRectF& box, bool detailed) {
  const QString title = QStringLiteral("%1年%2月").arg(today().year()).arg(today().month());
  const double tw = textWidth(title, 16, 700), aw = textWidth(QStringLiteral("‹"), 22);
  double x = box.left();
  text(QRectF(x, box.top(), aw + 1, 26), QStringLiteral("‹"), 22, {.color = secondary()});
  x += aw + 5;
  text(QRectF(x, box.top(), tw + 1, 26), title, 16, {.weight = 700});
  x += tw + 5;
  text(QRectF(x, box.top(), aw + 1, 26), QStringLiteral("›"), 22, {.color = secondary()});
  const QRectF rest = box.adjusted(0, 26 + 6, 0, 0);
  if (detailed) {
    detailedMonthGrid(rest);
    return;
  }
  const double half = (rest.height() - 11) / 2;
  calendarGrid(QRectF(rest.left(), rest.top(), rest.width(), half), {.compact = true});
  divider(rest.left(), rest.top() + half + 5, rest.width());
  monthAgendaPanel(QRectF(rest.left(), rest.top() + half + 11, rest.width(), half));
}

}  // namespace home_widget_preview
