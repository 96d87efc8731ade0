#include "course/ui/course_week_grid.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "common/ui/calendar_wheel_zoom_region.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_paint.h"
#include "course/course_week_pages.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

using colorops::at;

constexpr double kAxis = CourseGrid::axisWidth;
constexpr double kHeader = CourseGrid::headerHeight;

// Draws lines laid out by `CourseWeekGrid::wrappedLines`, `lineHeight` apart.
double drawLines(QPainter& p, const QFont& font, const QList<QStaticText>& lines, const QRectF& rect, double lineHeight) {
  p.setFont(font);
  double y = rect.top();
  for (const QStaticText& line : lines) {
    p.drawStaticText(QPointF(rect.left(), y), line);
    y += lineHeight;
  }
  return y - rect.top();
}

}  // namespace

CourseWeekGrid::CourseWeekGrid(Engine& engine, LessonSource lessons, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine), _lessons(std::move(lessons)), _pager(new QVariantAnimation(this)) {
  installPaintedElementsAccessible<CourseWeekGrid>();
  setObjectName(QStringLiteral("course_desktop_week_grid"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  styleOvScrollBars(engine, this);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
  // The wheel zooms here itself with Control or Meta held.
  setProperty("calendarZoomHandler", true);
  _settle.setSingleShot(true);
  _settle.setInterval(CourseGrid::settleMs);
  connect(&_settle, &QTimer::timeout, this, [this] { Q_EMIT zoomSettled(_zoom); });
  _wheelPage.setSingleShot(true);
  _wheelPage.setInterval(160);
  connect(&_wheelPage, &QTimer::timeout, this, &CourseWeekGrid::settlePager);
  _singleClick.setSingleShot(true);
  _singleClick.setInterval(QApplication::doubleClickInterval());
  connect(&_singleClick, &QTimer::timeout, this, [this] {
    if (auto lesson = std::exchange(_pendingClick, std::nullopt)) Q_EMIT lessonClicked(*lesson);
  });
  _pager->setDuration(240);
  _pager->setEasingCurve(QEasingCurve::OutCubic);
  connect(_pager, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _pagePos = v.toDouble();
    viewport()->update();
  });
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
}

void CourseWeekGrid::setTerm(const TimetableEntity& term) {
  const bool other = term.uuid != _term.uuid;
  _term = term;
  dropBlocks();
  dropChrome();
  if (other) {
    _pager->stop();
    _targetPage = 0;
    _pagePos = 0;
  }
  _targetPage = std::clamp(_targetPage, 0, pageCount() - 1);
  _pagePos = std::clamp(_pagePos, 0.0, double(pageCount() - 1));
  updateScrollRange();
  viewport()->update();
}

void CourseWeekGrid::setDisplay(bool weekends, bool teacher, bool location, bool notes) {
  _weekends = weekends;
  _teacher = teacher;
  _location = location;
  _notes = notes;
  dropBlocks();
  dropChrome();
  viewport()->update();
}

void CourseWeekGrid::setNow(const QDate& today, std::optional<int> minutes) {
  _today = today;
  _nowMinutes = minutes;
  viewport()->update();
}

void CourseWeekGrid::invalidateLessons() {
  _hoverLesson = -1;
  dropBlocks();
  viewport()->update();
}

int CourseWeekGrid::pageCount() const { return _term.uuid.isEmpty() ? 1 : courseTermWeekPageCount(_term); }

void CourseWeekGrid::showPage(int page, bool animate) {
  page = std::clamp(page, 0, pageCount() - 1);
  _targetPage = page;
  _pager->stop();
  if (!animate || std::abs(_pagePos - page) < 1e-6) {
    _pagePos = page;
    viewport()->update();
    return;
  }
  _pager->setStartValue(_pagePos);
  _pager->setEndValue(double(page));
  _pager->start();
}

void CourseWeekGrid::setZoom(double zoom) {
  _zoom = CourseGrid::clampZoom(zoom);
  dropBlocks();
  updateScrollRange();
  viewport()->update();
}

double CourseWeekGrid::pageWidth() const { return std::max(1.0, viewport()->width() - kAxis); }

const QList<CourseOccurrence>& CourseWeekGrid::lessonsOfPage(int page) const {
  return _lessons(courseWeekPageStart(_term, page));
}

CourseGrid::Layout CourseWeekGrid::pageLayout(int page) const {
  CourseGrid::Layout l;
  l.days = courseDisplayWeekDates(courseWeekPageStart(_term, page), _weekends);
  l.periods = _term.periods;
  l.width = pageWidth();
  l.periodHeight = periodHeight();
  return l;
}

QPointF CourseWeekGrid::pageOrigin(int page) const {
  return {kAxis + (page - _pagePos) * pageWidth(), -double(verticalScrollBar()->value())};
}

QRectF CourseWeekGrid::lessonRect(int page, int lesson) const {
  const auto& r = blocksOf(page).value(lesson);
  return r ? r->translated(pageOrigin(page)) : QRectF();
}

const QList<std::optional<QRectF>>& CourseWeekGrid::blocksOf(int page) const {
  auto it = _blocks.find(page);
  if (it == _blocks.end()) it = _blocks.insert(page, CourseGrid::blockRects(pageLayout(page), lessonsOfPage(page)));
  return *it;
}

QList<PaintedElement> CourseWeekGrid::accessibleElements() const {
  QList<PaintedElement> out;
  if (pageCount() <= 0) return out;
  const int page = _targetPage;
  const auto l = pageLayout(page);
  const QPointF origin = pageOrigin(page);
  QPointer<CourseWeekGrid> self(const_cast<CourseWeekGrid*>(this));
  for (int row = 0; row < l.periods.size(); ++row)
    for (int column = 0; column < l.days.size(); ++column) {
      const QDate date = l.days[column];
      const CoursePeriod& period = l.periods[row];
      PaintedElement cell;
      cell.name = CourseGrid::cellLabel(date, period.name, date < _term.termStart || date > _term.termEnd);
      cell.rect = QRectF(origin + QPointF(column * l.dayWidth(), l.header + row * l.periodHeight),
                         QSizeF(l.dayWidth(), l.periodHeight))
                      .toAlignedRect();
      cell.press = [self, date, index = period.index] {
        if (self) Q_EMIT self->cellDoubleClicked(date, index);
      };
      out << cell;
    }
  const auto& lessons = lessonsOfPage(page);
  for (int i = 0; i < lessons.size(); ++i) {
    const QRectF r = lessonRect(page, i);
    if (r.isEmpty()) continue;
    PaintedElement block;
    block.role = QAccessible::Button;
    block.name = lessons[i].course.name + u' ' +
                 describeCoursePeriodRange(lessons[i].meeting.startPeriod, lessons[i].meeting.endPeriod);
    block.rect = r.toAlignedRect();
    block.press = [self, lesson = lessons[i]] {
      if (self) Q_EMIT self->lessonClicked(lesson);
    };
    out << block;
  }
  return out;
}

QPointF CourseWeekGrid::cellCenter(const QDate& date, int periodIndex) const {
  const auto l = pageLayout(_targetPage);
  const int column = l.dayIndex(date);
  const int row = l.rowOf(periodIndex);
  return pageOrigin(_targetPage) + QPointF((column + 0.5) * l.dayWidth(), l.header + (row + 0.5) * l.periodHeight);
}

const QList<std::optional<CourseWeekGrid::PreparedBlock>>& CourseWeekGrid::preparedBlocksOf(
    int page, const BlockFonts& fonts) const {
  // A change of the theme's font families lays the texts out again.
  const QString fontKeys = fonts.name.key() + u'\x1f' + fonts.detail.key();
  if (fontKeys != _preparedFonts) {
    _prepared.clear();
    _lines.clear();
    _preparedFonts = fontKeys;
  }
  auto it = _prepared.find(page);
  if (it != _prepared.end()) return *it;
  const auto& lessons = lessonsOfPage(page);
  const auto& rects = blocksOf(page);
  QList<std::optional<PreparedBlock>> out;
  out.reserve(rects.size());
  for (int i = 0; i < lessons.size() && i < rects.size(); ++i) {
    if (!rects[i]) {
      out << std::nullopt;
      continue;
    }
    const CourseOccurrence& lesson = lessons[i];
    PreparedBlock b;
    b.rect = *rects[i];
    b.color = QColor::fromRgba(lesson.course.colorValue());
    const QRectF content = b.rect.adjusted(9, 7, -7, -6);
    const QString detail = CourseGrid::blockDetail(lesson, _teacher, _location, _notes);
    const auto text = CourseGrid::blockText(content.height(), !detail.isEmpty());
    b.adjusted = lesson.exception.has_value();
    const double nameWidth = content.width() - (b.adjusted ? 16 : 0);
    b.name = wrappedLines(fonts.name, lesson.course.name, nameWidth, text.nameLines);
    if (b.adjusted)
      b.nameWidth = std::min(nameWidth, ovpaint::textWidth(fonts.name, lesson.course.name.section(u'\n', 0, 0)));
    if (text.showDetail) {
      b.detail = wrappedLines(fonts.detail, detail, content.width(), text.detailLines);
      b.detailTop = b.name.size() * 14.4 + 3;
    }
    out << std::move(b);
  }
  return *_prepared.insert(page, std::move(out));
}

const QList<QStaticText>& CourseWeekGrid::wrappedLines(const QFont& font, const QString& text, double width,
                                                    int maxLines) const {
  const QString key = font.key() + u'\x1f' + QString::number(width, 'f', 2) + u'\x1f' + QString::number(maxLines) +
                      u'\x1f' + text;
  if (const auto it = _lines.constFind(key); it != _lines.cend()) return *it;
  if (_lines.size() > 4096) _lines.clear();
  // Wrapped at the width, at most `maxLines` lines over all paragraphs, the last one elided.
  QList<QStaticText> lines;
  for (const QString& para : text.split(u'\n')) {
    QTextLayout layout(para, font);
    layout.beginLayout();
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid() || lines.size() >= maxLines) break;
      line.setLineWidth(width);
      const bool last = lines.size() == maxLines - 1;
      QStaticText piece(ovpaint::elided(font, para.mid(line.textStart(), last ? -1 : line.textLength()), width));
      piece.setTextFormat(Qt::PlainText);
      piece.prepare(QTransform(), font);
      lines << piece;
      if (last) break;
    }
    layout.endLayout();
    if (lines.size() >= maxLines) break;
  }
  return *_lines.insert(key, lines);
}

void CourseWeekGrid::updateScrollRange() {
  const double height = kHeader + _term.periods.size() * periodHeight();
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height - viewport()->height()))));
}

void CourseWeekGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  dropBlocks();
  updateScrollRange();
}

void CourseWeekGrid::scrollContentsBy(int, int) { viewport()->update(); }

CourseWeekGrid::Hit CourseWeekGrid::hitAt(const QPointF& pos) const {
  if (pos.x() < kAxis || _term.uuid.isEmpty()) return {};
  const int page = std::clamp(int(std::floor(_pagePos + (pos.x() - kAxis) / pageWidth())), 0, pageCount() - 1);
  // The sticky header covers the top of the pages.
  QPointF local = pos - pageOrigin(page);
  if (pos.y() < kHeader) local.setY(pos.y());
  return {page, CourseGrid::hitTest(pageLayout(page), blocksOf(page), local)};
}

// ---------------------------------------------------------------------------
// Painting

void CourseWeekGrid::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  p.fillRect(viewport()->rect(), s.surface);
  if (_term.uuid.isEmpty()) return;
  const double w = pageWidth();
  p.save();
  p.setClipRect(QRectF(kAxis, 0, w, viewport()->height()));
  const int first = std::clamp(int(std::floor(_pagePos)), 0, pageCount() - 1);
  for (int page = first; page <= std::min(first + 1, pageCount() - 1); ++page) {
    const double x = kAxis + (page - _pagePos) * w;
    if (x >= kAxis + w || x + w <= kAxis) continue;
    paintPage(p, page, x);
  }
  p.restore();
  paintAxis(p);
  paintHeader(p);
}

void CourseWeekGrid::paintPage(QPainter& p, int page, double x) {
  const double y0 = -verticalScrollBar()->value();
  // A page at rest lies on whole device pixels: there its body can come from a
  // picture painted with the same strokes at the same sub-pixel offsets. It is
  // made at the second paint of an unchanged page, so a zoom or a scroll, which
  // changes it every frame, paints straight into the window as before.
  const double deviceX = x * viewport()->devicePixelRatioF();
  const bool aligned = std::abs(deviceX - std::round(deviceX)) < 1e-6;
  if (const QPixmap* picture = aligned ? bodyPicture(page) : nullptr)
    p.drawPixmap(QPointF(x, 0), *picture);
  else
    paintBody(p, page, x, y0, aligned);
  paintNowLine(p, page, x, y0);
}

CourseWeekGrid::BodyKey CourseWeekGrid::bodyKey(int page) const {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  auto& themes = _engine.get<ThemeProvider>();
  return {{s.surface.rgba(), s.outlineVariant.rgba(), s.primary.rgba(), s.surfaceContainerHighest.rgba()},
          viewport()->size(),
          viewport()->devicePixelRatioF(),
          verticalScrollBar()->value(),
          _today,
          page == _hoverPage ? _hoverLesson : -1,
          themes.font(12, 800).key() + u'\x1f' + themes.font(10, 400).key()};
}

const QPixmap* CourseWeekGrid::bodyPicture(int page) {
  BodyKey key = bodyKey(page);
  auto it = _bodies.find(page);
  if (it != _bodies.end() && !it->picture.isNull() && it->key == key) return &it->picture;
  if (it == _bodies.end() || it->key != key) {
    // The first paint of this state goes straight to the window; it is remembered.
    if (it == _bodies.end()) {
      if (_bodies.size() >= 2) _bodies.clear();
      it = _bodies.insert(page, {});
    }
    it->key = std::move(key);
    it->picture = {};
    return nullptr;
  }
  const qreal dpr = it->key.pixelRatio;
  const QSize size = it->key.size;
  QPixmap picture(QSize(int(std::ceil((size.width() - kAxis) * dpr)), int(std::ceil(size.height() * dpr))));
  picture.setDevicePixelRatio(dpr);
  // The window's own background under the page, as its paint starts with it.
  picture.fill(_engine.get<ThemeProvider>().scheme().surface);
  QPainter bp(&picture);
  bp.setRenderHint(QPainter::Antialiasing);
  paintBody(bp, page, 0, -it->key.scroll, true);
  bp.end();
  it->picture = std::move(picture);
  return &it->picture;
}

void CourseWeekGrid::paintBody(QPainter& p, int page, double x, double y0, bool atRest) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const auto layout = pageLayout(page);
  const double dw = layout.dayWidth();
  const QColor line = at(s.outlineVariant, 0.62);
  p.save();
  p.translate(x, y0);
  for (int c = 0; c < layout.days.size(); ++c) {
    const QDate d = layout.days[c];
    const QRectF column(c * dw, 0, dw, layout.height());
    if (courseIsOutsideTerm(d, _term)) p.fillRect(column, at(s.surfaceContainerHighest, 0.38));
    else if (d == _today) p.fillRect(column, at(s.primary, 0.045));
    p.fillRect(QRectF(c * dw, 0, 1, layout.height()), line);
  }
  for (int r = 0; r < layout.periods.size(); ++r)
    p.fillRect(QRectF(0, layout.header + (r + 1) * layout.periodHeight - 1, layout.width, 1), line);
  auto& themes = _engine.get<ThemeProvider>();
  const BlockFonts fonts{themes.font(12, 800), themes.font(10, 400)};
  const auto& blocks = preparedBlocksOf(page, fonts);
  // Block shapes are kept for a page at rest: while it moves or zooms, their
  // offsets and sizes change every frame and would only fill the store.
  const bool keepShapes = atRest && !_settle.isActive() && !_gesture.touchZooming();
  for (int i = 0; i < blocks.size(); ++i)
    if (blocks[i]) paintBlock(p, *blocks[i], page == _hoverPage && i == _hoverLesson, fonts, keepShapes);
  p.restore();
}

void CourseWeekGrid::paintNowLine(QPainter& p, int page, double x, double y0) {
  if (!_nowMinutes) return;
  const auto layout = pageLayout(page);
  const int c = layout.dayIndex(_today);
  const auto top = CourseGrid::nowLineTop(layout, *_nowMinutes);
  if (!top || c < 0) return;
  const double dw = layout.dayWidth();
  const QColor red(0xE5, 0x39, 0x35);
  p.save();
  p.translate(x, y0);
  p.fillRect(QRectF(c * dw + 3.5, *top - 1, dw - 3.5, 2), red);
  p.setPen(Qt::NoPen);
  p.setBrush(red);
  p.drawEllipse(QPointF(c * dw + 3.5, *top), 3.5, 3.5);
  p.restore();
}

void CourseWeekGrid::paintBlock(QPainter& p, const PreparedBlock& block, bool hovered, const BlockFonts& fonts,
                                bool keepShape) {
  const QRectF& r = block.rect;
  const QColor& color = block.color;
  if (keepShape)
    _blockShapes.paint(p, r, color, hovered);
  else
    CourseBlockShapes::paintInPlace(p, r, color, hovered);
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  const QRectF content = r.adjusted(9, 7, -7, -6);
  p.setPen(color);
  drawLines(p, fonts.name, block.name, content, 14.4);
  if (block.adjusted)
    paintMaterialIcon(p, QStringLiteral("sync"), QRectF(content.left() + block.nameWidth + 2, content.top() + 0.5, 14, 14),
                      color);
  if (!block.detail.isEmpty()) drawLines(p, fonts.detail, block.detail, content.translated(0, block.detailTop), 12);
  p.restore();
}

CourseWeekGrid::ChromeKey CourseWeekGrid::chromeKey(double size) const {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  return {{s.surface.rgba(), s.onSurface.rgba(), s.onSurfaceVariant.rgba(), s.outlineVariant.rgba(), s.primary.rgba()},
          size,
          viewport()->devicePixelRatioF(),
          _today,
          _weekends};
}

const QPixmap& CourseWeekGrid::axisStrip() {
  const double h = periodHeight();
  const ChromeKey key = chromeKey(h);
  if (!_axisStrip.isNull() && key == _axisKey) return _axisStrip;
  _axisKey = key;
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const QColor line = at(s.outlineVariant, 0.62);
  const double height = kHeader + _term.periods.size() * h;
  _axisStrip = QPixmap(QSize(int(std::ceil(kAxis * key.pixelRatio)), int(std::ceil(height * key.pixelRatio))));
  _axisStrip.setDevicePixelRatio(key.pixelRatio);
  _axisStrip.fill(s.surface);
  QPainter p(&_axisStrip);
  p.setRenderHint(QPainter::Antialiasing);
  const double scale = std::clamp(h / 58, 0.7, 1.0);
  const auto [nameFont, timeFont] = axisFonts(h);
  const double nameH = QFontMetricsF(nameFont).height() * 1.05;
  const double timeH = QFontMetricsF(timeFont).height() * 1.05;
  for (int r = 0; r < _term.periods.size(); ++r) {
    const CoursePeriod& period = _term.periods[r];
    const QRectF cell(0, kHeader + r * h, kAxis, h);
    p.fillRect(QRectF(kAxis - 1, cell.top(), 1, h), line);
    p.fillRect(QRectF(0, cell.bottom() - 1, kAxis, 1), line);
    const double total = nameH + (period.hasTime() ? 3 * scale + 2 * timeH : 0);
    double y = cell.center().y() - total / 2;
    p.setFont(nameFont);
    p.setPen(s.onSurface);
    p.drawText(QRectF(2, y, kAxis - 4, nameH), Qt::AlignCenter, ovpaint::elided(nameFont, period.name, kAxis - 6));
    if (period.hasTime()) {
      y += nameH + 3 * scale;
      p.setFont(timeFont);
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(2, y, kAxis - 4, timeH), Qt::AlignCenter, period.start);
      p.drawText(QRectF(2, y + timeH, kAxis - 4, timeH), Qt::AlignCenter, period.end);
    }
  }
  return _axisStrip;
}

CourseWeekGrid::AxisFonts CourseWeekGrid::axisFonts(double rowHeight) const {
  auto& themes = _engine.get<ThemeProvider>();
  const double scale = std::clamp(rowHeight / 58, 0.7, 1.0);
  return {themes.font(11 * scale, 700), themes.font(10 * scale, themes.theme().labelSmall.weight)};
}

void CourseWeekGrid::paintAxis(QPainter& p) {
  p.fillRect(QRectF(0, 0, kAxis, viewport()->height()), _engine.get<ThemeProvider>().scheme().surface);
  // Scrolled by whole pixels, so the strip lands on the pixels it was painted for.
  p.drawPixmap(QPointF(0, -verticalScrollBar()->value()), axisStrip());
}

const QPixmap& CourseWeekGrid::headerStrip(int page) {
  const double w = pageWidth();
  ChromeKey key = chromeKey(w);
  key.colors[0] = headerGround().rgba();
  if (key != _headerKey) {
    _headerStrips.clear();
    _headerKey = key;
  }
  if (const auto it = _headerStrips.constFind(page); it != _headerStrips.cend()) return *it;
  if (_headerStrips.size() >= 8) _headerStrips.clear();
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  QPixmap strip(QSize(int(std::ceil(w * key.pixelRatio)), int(std::ceil(kHeader * key.pixelRatio))));
  strip.setDevicePixelRatio(key.pixelRatio);
  strip.fill(headerGround());
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont plain = themes.font(12, 600), bold = themes.font(12, 800);
  const auto days = courseDisplayWeekDates(courseWeekPageStart(_term, page), _weekends);
  const double dw = w / std::max<qsizetype>(1, days.size());
  for (int c = 0; c < days.size(); ++c) {
    const QDate d = days[c];
    const QRectF cell(c * dw, 0, dw, kHeader);
    const bool today = d == _today;
    if (today) p.fillRect(cell, at(s.primary, 0.045));
    p.fillRect(QRectF(cell.left(), 0, 1, kHeader), at(s.outlineVariant, 0.62));
    p.setFont(today ? bold : plain);
    p.setPen(courseIsOutsideTerm(d, _term) ? at(s.onSurfaceVariant, 0.46) : today ? s.primary : s.onSurfaceVariant);
    p.drawText(cell, Qt::AlignCenter, CourseGrid::dayHeaderText(d));
  }
  p.end();
  return *_headerStrips.insert(page, strip);
}

QColor CourseWeekGrid::headerGround() const {
  // Over a picture theme the day header stands on the picture's tint, made opaque.
  return ImageThemeMaterial::stickyWeekSurface(this, _engine.get<ThemeProvider>().scheme().surface);
}

void CourseWeekGrid::paintHeader(QPainter& p) {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const double width = viewport()->width();
  p.fillRect(QRectF(0, 0, width, kHeader), headerGround());
  p.setFont(themes.font(11, 500));
  p.setPen(s.onSurfaceVariant);
  p.drawText(QRectF(0, 0, kAxis, kHeader), Qt::AlignCenter, QStringLiteral("节次"));
  p.fillRect(QRectF(kAxis - 1, 0, 1, kHeader), at(s.outlineVariant, 0.62));
  const double w = pageWidth();
  p.save();
  p.setClipRect(QRectF(kAxis, 0, w, kHeader));
  // The day headers stay at the first or last week while the pages are pulled past it.
  const double shown = std::clamp(_pagePos, 0.0, double(pageCount() - 1));
  const int first = int(std::floor(shown));
  for (int page = first; page <= std::min(first + 1, pageCount() - 1); ++page) {
    const double x = kAxis + (page - shown) * w;
    if (x >= kAxis + w || x + w <= kAxis) continue;
    p.drawPixmap(QPointF(x, 0), headerStrip(page));
  }
  p.restore();
  p.fillRect(QRectF(0, kHeader - 1, width, 1), s.outlineVariant);
}

// ---------------------------------------------------------------------------
// Input

void CourseWeekGrid::scheduleSettle() { _settle.start(); }

void CourseWeekGrid::settleZoomNow() {
  if (!_settle.isActive()) return;
  _settle.stop();
  Q_EMIT zoomSettled(_zoom);
}

void CourseWeekGrid::applyZoom(double zoom, const QPointF& anchor, std::optional<double> baseOffset) {
  const double old = _zoom;
  if (std::abs(zoom - old) < 0.0001) return;
  const double offset = baseOffset.value_or(verticalScrollBar()->value());
  const double a = std::clamp(anchor.y(), 0.0, double(viewport()->height()));
  _zoom = zoom;
  dropBlocks();
  updateScrollRange();
  verticalScrollBar()->setValue(int(std::lround(CourseGrid::anchoredOffset(kHeader, offset, a, old, zoom))));
  // Fingers still on the screen settle the zoom when they lift (a busy machine can pause
  // longer than the quiet spell between two touch steps); other steps settle after it.
  if (!_gesture.touchZooming()) scheduleSettle();
  viewport()->update();
}

void CourseWeekGrid::wheelEvent(QWheelEvent* event) {
  if (CalendarWheelZoomRegion::isZoomModifier(event->modifiers())) {
    event->accept();
    const QPoint angle = event->angleDelta();
    const double dy = angle.y() != 0 ? -angle.y() : -event->pixelDelta().y();
    if (const auto next = CourseGrid::wheelZoom(_zoom, dy)) applyZoom(*next, event->position());
    return;
  }
  const QPoint angle = event->angleDelta();
  // A sideways scroll (or Shift with the wheel) moves the pages and snaps to the nearest.
  const int dx = event->pixelDelta().x() != 0 ? event->pixelDelta().x()
                                              : (angle.x() != 0 ? angle.x() : (event->modifiers() & Qt::ShiftModifier ? angle.y() : 0));
  if (dx != 0 && !_gesture.touchZooming()) {
    event->accept();
    _pager->stop();
    if (!_wheelPage.isActive()) _wheelRawPos = _pagePos;
    _wheelRawPos -= dx / pageWidth();
    _pagePos = CourseGrid::overscrolledPagePosition(_wheelRawPos, pageCount());
    viewport()->update();
    _wheelPage.start();
    return;
  }
  if (_gesture.touchZooming()) return event->accept();
  QAbstractScrollArea::wheelEvent(event);
}

void CourseWeekGrid::settlePager() {
  const int page = std::clamp(int(std::lround(_pagePos)), 0, pageCount() - 1);
  const bool moved = page != _targetPage;
  showPage(page, true);
  if (moved) Q_EMIT pageSettled(page);
}

void CourseWeekGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    _pressPos = event->position();
    _pressPagePos = _pagePos;
    _dragging = false;
  }
  if (event->button() == Qt::RightButton) {
    const Hit h = hitAt(event->position());
    if (h.hit.kind == CourseGrid::Hit::Kind::lesson)
      Q_EMIT lessonMenuRequested(lessonsOfPage(h.page)[h.hit.lesson], event->globalPosition().toPoint());
  }
  event->accept();
}

void CourseWeekGrid::mouseMoveEvent(QMouseEvent* event) {
  if (_pressPos && (event->buttons() & Qt::LeftButton) && !_gesture.touchZooming()) {
    const double dx = event->position().x() - _pressPos->x();
    if (!_dragging && std::abs(dx) >= QApplication::startDragDistance()) _dragging = true;
    if (_dragging) {
      _pager->stop();
      _pagePos = CourseGrid::overscrolledPagePosition(_pressPagePos - dx / pageWidth(), pageCount());
      viewport()->update();
      return;
    }
  }
  const Hit h = hitAt(event->position());
  const int lesson = h.hit.kind == CourseGrid::Hit::Kind::lesson ? h.hit.lesson : -1;
  if (lesson != _hoverLesson || h.page != _hoverPage) {
    _hoverLesson = lesson;
    _hoverPage = h.page;
    viewport()->setCursor(lesson >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
  }
}

void CourseWeekGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool dragged = std::exchange(_dragging, false);
  const std::optional<QPointF> press = std::exchange(_pressPos, std::nullopt);
  if (dragged) {
    // A swipe of a fifth of a page turns it.
    const double moved = _pagePos - _pressPagePos;
    int page = int(std::lround(_pagePos));
    if (std::abs(moved) > 0.2 && page == int(std::lround(_pressPagePos))) page += moved > 0 ? 1 : -1;
    page = std::clamp(page, 0, pageCount() - 1);
    const bool changed = page != _targetPage;
    showPage(page, true);
    if (changed) Q_EMIT pageSettled(page);
    return;
  }
  if (!press) return;
  const Hit h = hitAt(event->position());
  if (h.hit.kind == CourseGrid::Hit::Kind::lesson) {
    // A click opens the lesson unless a second click follows (that edits the course).
    _pendingClick = lessonsOfPage(h.page)[h.hit.lesson];
    _singleClick.start();
  }
}

void CourseWeekGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _singleClick.stop();
  _pendingClick.reset();
  const Hit h = hitAt(event->position());
  if (h.hit.kind == CourseGrid::Hit::Kind::lesson) Q_EMIT lessonDoubleClicked(lessonsOfPage(h.page)[h.hit.lesson]);
  else if (h.hit.kind == CourseGrid::Hit::Kind::cell) Q_EMIT cellDoubleClicked(h.hit.date, h.hit.periodIndex);
}

void CourseWeekGrid::leaveEvent(QEvent* event) {
  if (_hoverLesson >= 0) {
    _hoverLesson = -1;
    viewport()->update();
  }
  QAbstractScrollArea::leaveEvent(event);
}

bool CourseWeekGrid::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return handleTouch(static_cast<QTouchEvent*>(event));
    case QEvent::NativeGesture:
      return handleNativeGesture(static_cast<QNativeGestureEvent*>(event));
    default:
      return QAbstractScrollArea::viewportEvent(event);
  }
}

bool CourseWeekGrid::handleTouch(QTouchEvent* event) {
  const bool wasLocked = _gesture.touchZooming();
  for (const QEventPoint& point : event->points()) {
    switch (point.state()) {
      case QEventPoint::Pressed:
        _gesture.touchDown(point.id(), point.position(), _zoom);
        if (_gesture.trackedTouches() == 2) _pinchBaseOffset = verticalScrollBar()->value();
        break;
      case QEventPoint::Updated: {
        const auto step = _gesture.touchMove(point.id(), point.position(), _zoom);
        if (step.startedZooming) _pinchBaseOffset = verticalScrollBar()->value();
        if (step.zoom) {
          applyZoom(*step.zoom, step.anchor, _pinchBaseOffset);
          _pinchBaseOffset = verticalScrollBar()->value();
        }
        break;
      }
      case QEventPoint::Released:
        if (_gesture.touchUp(point.id())) scheduleSettle();
        break;
      default:
        break;
    }
  }
  if (event->type() == QEvent::TouchCancel)
    for (const QEventPoint& point : event->points())
      if (_gesture.touchUp(point.id())) scheduleSettle();
  if (wasLocked != _gesture.touchZooming()) viewport()->update();
  event->accept();
  return true;
}

bool CourseWeekGrid::handleNativeGesture(QNativeGestureEvent* event) {
  switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
      _nativeActive = true;
      _nativeScale = 1;
      _gesture.trackpadBegin(_zoom);
      break;
    case Qt::ZoomNativeGesture: {
      // A platform that sends no begin event starts the gesture with its first step.
      if (!_nativeActive) {
        _nativeActive = true;
        _nativeScale = 1;
        _gesture.trackpadBegin(_zoom);
      }
      // Each event carries one step; the gesture's scale is their running product.
      _nativeScale *= 1 + event->value();
      if (const auto next = _gesture.trackpadUpdate(_nativeScale, _zoom)) applyZoom(*next, event->position());
      break;
    }
    case Qt::EndNativeGesture:
      _nativeActive = false;
      if (_gesture.trackpadEnd()) scheduleSettle();
      _nativeScale = 1;
      break;
    default:
      return QAbstractScrollArea::viewportEvent(event);
  }
  event->accept();
  return true;
}
