#include "calendar/ui/year_view/year_view.h"

#include "common/ui/ov_tooltip.h"
#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "calendar/ui/calendar_page.h"
#include "calendar/ui/year_view/mini_calendar.h"
#include "calendar/ui/year_view/year_month_painter.h"
#include "calendar/year_view/year_card_rules.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace yvg = year_view_geometry;

namespace year_view_accessibility {

qint64 cellKey(int year, int month, int day) { return (qint64(year) * 100 + month) * 100 + day; }

// The cells in view of the view's interface, computed once per turn of the event loop.
const QList<YearView::AccessibleCell>& cellsInView(YearView* view);

// One day cell of a card: its label is the whole element; the texts inside it
// are not exposed apart.
class CellAccessible final : public QAccessibleInterface {
 public:
  CellAccessible(YearView* view, int year, int month, int day) : _view(view), _year(year), _month(month), _day(day) {}
  bool isValid() const override { return !_view.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
    return {};
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return _view ? QAccessible::queryAccessibleInterface(_view) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const auto cell = current();
    return t == QAccessible::Name && cell ? cell->label : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const auto cell = current();
    if (!cell || !_view) return {};
    const QRect local = cell->rect.toAlignedRect();
    return QRect(_view->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State st;
    st.invisible = !_view || !_view->isVisible() || !current().has_value();
    return st;
  }

 private:
  std::optional<YearView::AccessibleCell> current() const {
    if (!_view) return std::nullopt;
    for (const YearView::AccessibleCell& c : cellsInView(_view))
      if (c.year == _year && c.month == _month && c.day == _day) return c;
    return std::nullopt;
  }
  QPointer<YearView> _view;
  int _year, _month, _day;
};

// The view lists the day cells in view as its children.
class ViewAccessible final : public QAccessibleWidget {
 public:
  explicit ViewAccessible(YearView* view) : QAccessibleWidget(view, QAccessible::Table) {}
  ~ViewAccessible() override {
    for (const QAccessible::Id id : std::as_const(_cells)) QAccessible::deleteAccessibleInterface(id);
  }
  // A screen reader walks the children one call at a time: the list is kept
  // for the rest of this turn instead of being measured again for each.
  const QList<YearView::AccessibleCell>& cells() const {
    if (!_cellsThisTurn) {
      _cellsThisTurn = view()->accessibleCells();
      QTimer::singleShot(0, view(), [this] { _cellsThisTurn.reset(); });
    }
    return *_cellsThisTurn;
  }
  // Focused, it is named by the month the keys act on.
  QString text(QAccessible::Text t) const override {
    const QString own = QAccessibleWidget::text(t);
    if (t != QAccessible::Name || !own.isEmpty() || !view()->hasFocus()) return own;
    const auto [year, month] = view()->keyMonth();
    return QStringLiteral("%1年%2月").arg(year).arg(month);
  }
  int childCount() const override { return int(cells().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<YearView::AccessibleCell>& cells = this->cells();
    if (index < 0 || index >= cells.size()) return nullptr;
    return cellInterface(cells[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const QList<YearView::AccessibleCell>& cells = this->cells();
    for (int i = 0; i < cells.size(); ++i)
      if (cellInterface(cells[i]) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    for (const YearView::AccessibleCell& c : cells())
      if (c.rect.contains(local)) return cellInterface(c);
    return nullptr;
  }

 private:
  YearView* view() const { return static_cast<YearView*>(widget()); }
  // One interface a day, kept while the view lives (screen readers hold on to them).
  QAccessibleInterface* cellInterface(const YearView::AccessibleCell& c) const {
    const qint64 key = cellKey(c.year, c.month, c.day);
    auto it = _cells.find(key);
    if (it == _cells.end())
      it = _cells.insert(key, QAccessible::registerAccessibleInterface(new CellAccessible(view(), c.year, c.month, c.day)));
    return QAccessible::accessibleInterface(*it);
  }
  mutable QHash<qint64, QAccessible::Id> _cells;
  mutable std::optional<QList<YearView::AccessibleCell>> _cellsThisTurn;
};

const QList<YearView::AccessibleCell>& cellsInView(YearView* view) {
  return static_cast<ViewAccessible*>(QAccessible::queryAccessibleInterface(view))->cells();
}

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<YearView*>(object)) return new ViewAccessible(view);
  return nullptr;
}

}  // namespace year_view_accessibility

YearView::YearView(Engine& engine, Options options, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine), _themes(engine.get<ThemeProvider>()), _options(std::move(options)) {
  static std::once_flag accessibilityInstalled;  // a one-time registration, no state
  std::call_once(accessibilityInstalled, [] { QAccessible::installFactory(&year_view_accessibility::factory); });
  setObjectName(QStringLiteral("year_view"));
  ovpaint::trackKeyboardFocus(this);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(true);
  styleOvScrollBars(engine, this);
  auto& calendar = engine.get<CalendarManager>();
  _baseYear = _shownYear = _options.initialDate.year();
  _focusMonth = _options.initialDate.month();
  initYearData(_baseYear);

  _scrollEndTimer.setSingleShot(true);
  _scrollEndTimer.setInterval(scrollEndMs);
  connect(&_scrollEndTimer, &QTimer::timeout, this, [this] { onScrollEnd(); });
  _snapTimer.setSingleShot(true);
  _snapTimer.setInterval(snapDelayMs);
  _snapAnimation.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_snapAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
  connect(&_snapAnimation, &QVariantAnimation::finished, this, [this] { _snapping = false; });

  if (_options.isDesktop) {
    // The cards follow the settings, the holiday list and the work-state table.
    connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, [this] { relayout(); });
    connect(&engine.get<HolidayManager>(), &HolidayManager::versionChanged, this, [this] { relayout(); });
    connect(&calendar, &CalendarManager::workStateChanged, this, [this] { relayout(); });
  }
  connect(&_themes, &ThemeProvider::themeChanged, viewport(), [this] { viewport()->update(); });
}

YearView::~YearView() {
  _snapTimer.stop();
  _snapAnimation.stop();
}

double YearView::offset() const { return verticalScrollBar()->value(); }

const QList<YearMonthLayout>& YearView::layoutsOf(int year) const {
  static const QList<YearMonthLayout> none;
  const auto it = _layouts.constFind(year);
  return it == _layouts.cend() ? none : *it;
}

void YearView::initYearData(int year) {
  _years = {year - 1, year, year + 1};
  _baseYear = year;
}

YearTextMetrics YearView::textMetrics() const {
  return {_themes.font(12), _options.textScale};
}

void YearView::relayout() {
  const double width = viewport()->width();
  const QWidget* win = window();
  const bool phone = Utils::isPhoneLayout(win ? win->width() : width);
  _sizing = yvg::compact(width, phone);
  const double previousExtent = _extent;
  double extent = 0;

  const YearDataKey key = YearDataKey::current(_engine);
  if (key != _cacheKey) {
    _cache.clear();
    _compactMarks.clear();
    _cacheKey = key;
  }
  for (auto it = _cache.begin(); it != _cache.end();) it = _years.contains(it.key()) ? std::next(it) : _cache.erase(it);

  if (_options.isDesktop) {
    _sizing = yvg::desktop(width, _options.textScale);
    auto& settings = _engine.get<SettingsManager>();
    _showLunar = settings.get(Setting::yearViewShowLunar);
    _showBadges = settings.get(Setting::yearViewShowWorkBadges);
    _layouts.clear();
    _dataError.clear();
    const YearTextMetrics metrics = textMetrics();
    for (int year : _years) {
      auto data = _cache.value(year);
      if (!data) {
        auto built = YearCalendarData::build(_engine, year);
        if (!built.ok()) {
          // A year without data is a header alone; the view still paints and scrolls.
          _dataError = built.error;
          extent = std::max(extent, 44.0);
          continue;
        }
        data = built.data;
        _cache.insert(year, data);
      }
      QList<YearMonthLayout> months;
      months.reserve(12);
      for (int m = 1; m <= 12; ++m)
        months.append(YearMonthLayout::measure(metrics, *data, m, _showLunar,
                                               yvg::desktopContentWidth(_sizing.monthWidth)));
      extent = std::max(extent, yvg::desktopYearHeight(months, _sizing.columns, _sizing.spacing));
      _layouts.insert(year, std::move(months));
    }
  } else {
    extent = yvg::compactExtent(_sizing);
  }

  if (_options.isDesktop && !_jumpPending && !_growing && previousExtent > 0 && extent != previousExtent) {
    const double target = yvg::rescaledOffset(offset(), previousExtent, extent);
    QTimer::singleShot(0, this, [this, target] { jumpGuarded(target); });
  }
  _extent = extent;
  applyScrollRange();
  logLine(QStringLiteral("View width:") + QString::number(width) + QStringLiteral(" height:") +
          QString::number(_extent));
  if (!_initialPositionDone && _extent > 0) {
    QTimer::singleShot(0, this, [this] {
      if (_initialPositionDone || _extent <= 0) return;
      _initialPositionDone = true;
      logLine(QStringLiteral("_isInitScrollPos: ") + QString::number(_extent));
      const int index = std::max(0, int(_years.indexOf(_baseYear)));
      jumpGuarded(yvg::jumpOffset(index, _extent, _options.isDesktop, _focusMonth, _sizing,
                                verticalScrollBar()->maximum()));
    });
  }
  viewport()->update();
}

void YearView::applyScrollRange() {
  const double content = _years.size() * _extent;
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setSingleStep(48);
  bar->setRange(0, int(std::ceil(std::max(0.0, content - viewport()->height()))));
}

void YearView::setOffset(double value) { verticalScrollBar()->setValue(int(std::lround(value))); }

void YearView::jumpGuarded(double target) {
  _jumping = true;
  setOffset(std::clamp(target, 0.0, double(verticalScrollBar()->maximum())));
  _jumping = false;
}

void YearView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void YearView::scrollContentsBy(int, int) {
  viewport()->update();
  _lastStepWasJump = _jumping;
  onScroll();
  _scrollEndTimer.start();
}

void YearView::onScroll() {
  if (_growing || _jumpPending || !_initialPositionDone || _extent <= 0 || _years.isEmpty()) return;
  const double o = offset();
  switch (yvg::growthAt(o, verticalScrollBar()->maximum())) {
    case yvg::Growth::prepend: {
      logLine(QStringLiteral("接近顶部"));
      _growing = true;
      const double oldExtent = _extent;
      _years.prepend(_years.first() - 1);
      relayout();
      // The same year stays in view.
      jumpGuarded(yvg::rescaledOffset(o, oldExtent, _extent) + _extent);
      _growing = false;
      break;
    }
    case yvg::Growth::append:
      logLine(QStringLiteral("接近底部"));
      _growing = true;
      _years.append(_years.last() + 1);
      relayout();
      _growing = false;
      break;
    case yvg::Growth::none: break;
  }
}

void YearView::onScrollEnd() {
  if (_initialPositionDone) updateShowYear();
  const bool fromJump = _lastStepWasJump;
  if (!_engine.get<SettingsManager>().get(Setting::autoScrollSnap) || _snapping || _jumping || fromJump || _extent <= 0) return;
  const int index = yvg::snapIndex(offset(), _extent);
  if (index < 0 || index >= _years.size()) return;
  _snapTimer.stop();
  _snapTimer.disconnect();
  connect(&_snapTimer, &QTimer::timeout, this, [this, index] {
    const double target = index * _extent;
    logLine(QStringLiteral("Scrolling ended at offset: ") + QString::number(offset()) + QStringLiteral(" monthIndex:") +
            QString::number(index));
    if (std::abs(target - offset()) < 0.5) return;
    _snapping = true;
    _snapAnimation.stop();
    _snapAnimation.setDuration(std::max(1, _themes.animationsEnabled() ? 300 : 1));
    _snapAnimation.setStartValue(offset());
    _snapAnimation.setEndValue(target);
    _snapAnimation.start();
  });
  _snapTimer.start();
}

void YearView::updateShowYear() {
  const auto index = yvg::shownIndex(offset(), viewport()->height(), _extent, int(_years.size()));
  if (!index) return;
  _shownYear = _years[*index];
  const int year = _shownYear;
  QTimer::singleShot(0, this, [this, year] {
    if (_shownYear == year) reportYear(year);
  });
}

void YearView::reportYear(int year) {
  if (_options.onYearChanged) _options.onYearChanged(year);
}

void YearView::jumpToDate(const DateTime& date) {
  _snapTimer.stop();
  _jumpPending = true;
  _shownYear = date.year();
  _focusMonth = date.month();
  initYearData(date.year());
  relayout();
  reportYear(date.year());
  const int year = date.year();
  QTimer::singleShot(0, this, [this, year] {
    if (_extent <= 0) return;  // stays pending until a jump can run
    const int index = std::max(0, int(_years.indexOf(year)));
    jumpGuarded(yvg::jumpOffset(index, _extent, _options.isDesktop, _focusMonth, _sizing,
                              verticalScrollBar()->maximum()));
    _jumpPending = false;
  });
}

void YearView::jumpToYear(int year) { jumpToDate(DateTime::local(year, 1, 1)); }

void YearView::onNext() {
  if (_options.isDesktop) return jumpToYear(_shownYear + 1);
  jumpGuarded(offset() + _extent);
}

void YearView::onPrevious() {
  if (_options.isDesktop) return jumpToYear(_shownYear - 1);
  jumpGuarded(offset() - _extent);
}

void YearView::returnToday() { jumpToDate(DateTime::now(_engine.clock())); }

QList<QRectF> YearView::cardRects(int year) const {
  QList<QRectF> out;
  const double width = viewport()->width();
  const int columns = _sizing.columns;
  const double pitch = _sizing.monthWidth + _sizing.spacing;
  // Every column is a card and its spacing; the desktop's last column has none.
  const double table = columns * pitch - (_options.isDesktop ? _sizing.spacing : 0);
  const double left = std::max(0.0, (width - table) / 2);
  if (_options.isDesktop) {
    const QList<YearMonthLayout>& months = layoutsOf(year);
    if (months.size() != 12) return out;
    double top = 44;
    for (int start = 0; start < 12; start += columns) {
      double tallest = 0;
      for (int i = start; i < start + columns; ++i) {
        out.append(QRectF(left + (i - start) * pitch, top, _sizing.monthWidth, months[i].cardHeight()));
        tallest = std::max(tallest, months[i].cardHeight());
      }
      top += tallest + _sizing.spacing;
    }
  } else {
    for (int i = 0; i < 12; ++i)
      out.append(QRectF(left + (i % columns) * pitch, 40 + (i / columns) * (_sizing.monthHeight + _sizing.spacing),
                        _sizing.monthWidth, _sizing.monthHeight));
  }
  return out;
}

QList<YearView::AccessibleCell> YearView::accessibleCells() const {
  QList<AccessibleCell> out;
  if (!_options.isDesktop || _extent <= 0) return out;
  const QRectF visible(0, 0, viewport()->width(), viewport()->height());
  const double o = offset();
  const int first = std::max(0, int(std::floor(o / _extent)));
  const int last = std::min(int(_years.size()) - 1, int(std::floor((o + viewport()->height()) / _extent)));
  for (int i = first; i <= last; ++i) {
    const int year = _years[i];
    const auto data = dataOf(year);
    const QList<YearMonthLayout>& layouts = layoutsOf(year);
    const QList<QRectF> rects = cardRects(year);
    if (!data || layouts.size() != 12 || rects.size() != 12) continue;
    for (int m = 1; m <= 12; ++m) {
      const QRectF card = rects[m - 1].translated(0, yearTop(i));
      if (!card.intersects(visible)) continue;
      const QList<YearCalendarDay>& days = data->daysOf(m);
      for (int d = 1; d <= days.size(); ++d) {
        const auto rect = desktopDayRect(card, *data, m, layouts[m - 1], d);
        if (!rect || !rect->intersects(visible)) continue;
        out.append({year, m, d, *rect, year_cards::cellAccessibleLabel(days[d - 1], _showLunar, _showBadges)});
      }
    }
  }
  return out;
}

std::optional<QRectF> YearView::monthRect(int year, int month) const {
  const int index = int(_years.indexOf(year));
  if (index < 0 || month < 1 || month > 12) return std::nullopt;
  const QList<QRectF> rects = cardRects(year);
  if (rects.size() != 12) return std::nullopt;
  return rects[month - 1].translated(0, yearTop(index));
}

std::optional<std::pair<int, int>> YearView::monthAt(QPointF pos) const {
  if (_extent <= 0) return std::nullopt;
  const int index = int(std::floor((pos.y() + offset()) / _extent));
  if (index < 0 || index >= _years.size()) return std::nullopt;
  const int year = _years[index];
  const QList<QRectF> rects = cardRects(year);
  for (int i = 0; i < rects.size(); ++i)
    if (rects[i].translated(0, yearTop(index)).contains(pos)) return std::pair{year, i + 1};
  return std::nullopt;
}

const std::array<mini_calendar::DayMarks, 42>& YearView::compactMarks(int year, int month) {
  const qint64 key = qint64(year) * 12 + month - 1;
  auto it = _compactMarks.find(key);
  if (it == _compactMarks.end()) it = _compactMarks.insert(key, mini_calendar::monthMarks(_engine, year, month));
  return *it;
}

void YearView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  if (_extent <= 0) return;
  const double o = offset();
  const int first = std::max(0, int(std::floor(o / _extent)));
  const int last = std::min(int(_years.size()) - 1, int(std::floor((o + viewport()->height()) / _extent)));
  for (int i = first; i <= last; ++i) {
    if (i < _paintedFirst || i > _paintedLast) logLine(QStringLiteral("itemBuilder index:") + QString::number(i));
    paintYear(p, _years[i], yearTop(i));
  }
  _paintedFirst = first;
  _paintedLast = last;
  const auto [keyYear, keyMonthOfYear] = keyMonth();
  if (const auto card = monthRect(keyYear, keyMonthOfYear))
    ovpaint::focusMark(p, *this, card->adjusted(-3, -3, 3, 3), 10, colorops::at(_themes.scheme().primary, 0.8));
}

void YearView::paintYear(QPainter& p, int year, double top) {
  const ColorScheme& s = _themes.scheme();
  const QList<QRectF> rects = cardRects(year);
  const double left = rects.isEmpty() ? 16 : rects.first().left();
  const QRectF visible(0, 0, viewport()->width(), viewport()->height());
  const DateTime today = DateTime::now(_engine.clock());
  if (_options.isDesktop) {
    p.setFont(_themes.font(14 * _options.textScale));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(left, top + 8, 400, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(year) + QStringLiteral("年"));
    const auto data = _cache.value(year);
    if (!data) {
      p.drawText(QRectF(left + 80, top + 8, 600, 28), Qt::AlignLeft | Qt::AlignVCenter, _dataError);
      return;
    }
    const QList<YearMonthLayout>& months = layoutsOf(year);
    for (int m = 1; m <= rects.size(); ++m) {
      const QRectF card = rects[m - 1].translated(0, top);
      if (!card.intersects(visible)) continue;
      YearCardPaint in{*data, m, months[m - 1], _showLunar, _showBadges, today, _options.textScale,
                       _hoveredMonth == std::pair{year, m}};
      paintDesktopMonthCard(p, _themes, card, in);
    }
    return;
  }
  paintCompactYearHeader(p, _themes, QRectF(0, top, viewport()->width(), 40), year);
  MiniCalendar::Options mini;
  mini.showHeader = false;
  mini.showNavigation = false;
  mini.showOtherMonthDays = true;
  mini.showWeekNumbers = _engine.get<SettingsManager>().get(Setting::showWeeks);
  mini.cellSize = _sizing.monthWidth >= 180 ? 24 : 19;
  mini.weekdayTextSize = _sizing.monthWidth >= 180 ? 10 : 9;
  mini.interactive = false;
  const bool roundedRect = _engine.get<SettingsManager>().get(Setting::daySelectionShape) == QStringLiteral("roundedRect");
  for (int m = 1; m <= rects.size(); ++m) {
    const QRectF card = rects[m - 1].translated(0, top);
    if (!card.intersects(visible)) continue;
    if (_hoveredMonth == std::pair{year, m}) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.onSurface, 0.05));
      p.drawRoundedRect(card, 8, 8);
    }
    p.setFont(_themes.font(14));
    p.setPen(s.onSurface);
    p.drawText(QRectF(card.left() + 8, card.top() + 4, card.width() - 8, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(m) + QStringLiteral("月"));
    MiniCalendar::Paint in;
    in.year = year;
    in.month = m;
    in.options = &mini;
    in.marks = &compactMarks(year, m);
    in.today = today;
    in.roundedRectShape = roundedRect;
    in.engine = &_engine;
    MiniCalendar::paintMonth(p, s, _themes,
                             QRectF(card.left(), card.top() + 28, card.width(), MiniCalendar::gridHeight(mini.cellSize)),
                             in);
  }
}

void YearView::mouseMoveEvent(QMouseEvent* e) {
  const auto month = monthAt(e->position());
  if (month != _hoveredMonth) {
    _hoveredMonth = month;
    viewport()->setCursor(month ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
  }
  QAbstractScrollArea::mouseMoveEvent(e);
}

void YearView::mouseReleaseEvent(QMouseEvent* e) {
  QAbstractScrollArea::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const auto month = monthAt(e->position());
  if (!month) return;
  openMonth(month->first, month->second);
}

void YearView::openMonth(int year, int month) {
  Utils::playVibration();
  if (_options.onSelect) return _options.onSelect(year, month);
  if (QPointer<CalendarPage> page = _engine.get<CalendarPageKey>().page)
    page->showMonthViewForDate(DateTime::local(year, month, 1));
}

std::pair<int, int> YearView::keyMonth() const {
  if (_keyMonth && _keyMonth->first == _shownYear) return *_keyMonth;
  const DateTime today = DateTime::now(_engine.clock());
  return {_shownYear, today.year() == _shownYear ? today.month() : _focusMonth};
}

void YearView::moveKeyMonth(int year, int month) {
  _keyMonth = std::pair{year, month};
  if (year != _shownYear) {
    jumpToDate(DateTime::local(year, month, 1));
  } else if (const auto card = monthRect(year, month)) {
    // Into view, with a margin for the ring.
    if (card->top() < 8) jumpGuarded(offset() + card->top() - 8);
    else if (card->bottom() > viewport()->height() - 8) jumpGuarded(offset() + card->bottom() - viewport()->height() + 8);
  }
  viewport()->update();
}

void YearView::keyPressEvent(QKeyEvent* e) {
  if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return QAbstractScrollArea::keyPressEvent(e);
  const auto [year, month] = keyMonth();
  const int index = year * 12 + month - 1;  // months since year 0
  const auto moveBy = [&](int months) { moveKeyMonth((index + months) / 12, (index + months) % 12 + 1); };
  switch (e->key()) {
    case Qt::Key_Left: moveBy(-1); break;
    case Qt::Key_Right: moveBy(1); break;
    case Qt::Key_Up: moveBy(-std::max(1, _sizing.columns)); break;
    case Qt::Key_Down: moveBy(std::max(1, _sizing.columns)); break;
    case Qt::Key_PageUp: moveBy(-12); break;
    case Qt::Key_PageDown: moveBy(12); break;
    case Qt::Key_Home: {
      const DateTime today = DateTime::now(_engine.clock());
      moveKeyMonth(today.year(), today.month());
      break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: openMonth(year, month); break;
    default: return QAbstractScrollArea::keyPressEvent(e);
  }
  e->accept();
}

bool YearView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && _options.isDesktop && _showLunar) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto month = monthAt(help->pos());
    if (month) {
      if (auto data = _cache.value(month->first)) {
        const QRectF card = *monthRect(month->first, month->second);
        if (auto day = desktopDayAt(card, *data, month->second, layoutsOf(month->first)[month->second - 1],
                                    help->pos())) {
          OvTooltip::showText(_engine, viewport(), help->globalPos(), data->daysOf(month->second)[*day - 1].label);
          return true;
        }
      }
    }
    OvTooltip::hideText(viewport());
    return true;
  }
  if (event->type() == QEvent::Leave && _hoveredMonth) {
    _hoveredMonth.reset();
    viewport()->update();
  }
  return QAbstractScrollArea::viewportEvent(event);
}
