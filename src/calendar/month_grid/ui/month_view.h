#pragma once

#include <functional>
#include "arrange/arrange_quick_edit.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_grid/ui/calendar_view_stores.h"
#include "common/ui/painted_rows_accessible.h"
#include "calendar/month_view/day_widget.h"
#include "calendar/month_view/month_event_work_queue.h"
#include "calendar/month_view/month_widget.h"
#include "calendar/month_grid/ui/day_cell_painter.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Engine;
class QTouchEvent;
class TodoManager;

// The calendar's month mode: a weekday row over an endless list of months
// (January 1900 to December 2100), each month one grid of day cells with its
// entries as bars. One custom-painted scroll area; only the months in view
// are laid out and painted, each month's day cells from a cached pixmap.
// Zoom with Ctrl+wheel or a pinch; drag across days to create an all-day
// range; long-press a bar to move it, drag an all-day bar's ends to resize it.
class MonthView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct Options {
    std::optional<DateTime> initialDate;  // none: today
    std::function<QColor()> background;  // asked at every paint; none: the theme's own
    bool enableScrollSnap = true;
    bool isPreview = false;
    // The page's stores; none: the engine's (no to-dos in a preview).
    EventManager* eventManager = nullptr;
    TodoManager* todoManager = nullptr;
    bool showEvent = true;
    bool enableRangeCreate = true;
    bool enableScale = true;
    bool enableSelectDay = false;
    bool useAnimatedSelection = false;
    bool showWeekNumbers = true;
    double minHeight = 0;
    double weekTextSize = 12;
    // The day selected when the view positions itself; none: the current date.
    std::optional<DateTime> initialSelectedDate;
    // Sizes of a small grid (a date picker's); none: the settings' and the grid's own.
    std::optional<QSizeF> dayCellSize;  // the day-number box
    std::optional<double> dayTextSize, descTextSize, workTextSize, weekNumberTextSize, monthHeaderTextSize,
        monthHeaderHeight;
    // A secondary click on a day opens the quick shift menu.
    bool enableArrangeQuickEdit = false;
    ArrangeEditContext arrangeEdit;
    // Day 1 of each month carries a month tag.
    bool showMonthStartLabel = false;
    // Asked once per drawn day; call refreshDayHighlights() when its answers change.
    std::function<std::optional<CalendarDayHighlight>(const DateTime& day)> dayHighlightBuilder;
  };

  static constexpr double weekdayRowHeight = 24;
  static constexpr int monthCacheSize = 16;

  explicit MonthView(Engine& engine, QWidget* parent = nullptr);
  MonthView(Engine& engine, Options options, QWidget* parent = nullptr);
  ~MonthView() override;

  // --- navigation (the calendar page calls these) ---
  void onNext();
  void onPrevious();
  void returnToday();
  void jumpToDate(int year, int month, int day);
  // Draws the days again with the highlight builder's new answers.
  void refreshDayHighlights();

  [[nodiscard]] double monthHeight() const { return _monthHeight; }
  [[nodiscard]] double scrollOffset() const { return _offset; }
  [[nodiscard]] int primaryVisibleMonthIndex() const;
  [[nodiscard]] MonthEventWorkQueue& workQueue() { return _eventWorkQueue; }
  // The built grid of a month index, or null when it is not cached.
  [[nodiscard]] MonthWidget* cachedMonth(int index) const;
  [[nodiscard]] int cachedMonthCount() const { return int(_cache.size()); }
  // Viewport point at the centre of a day's cell, when its month is in view.
  [[nodiscard]] std::optional<QPointF> cellCenter(const DateTime& day) const;
  // The 1 × 1 box the creation editor anchors at while it is being opened.
  [[nodiscard]] std::optional<QRect> createAnchorBox() const { return _createAnchorBox; }
  // Viewport rectangle of the selection mark where it is drawn now, or none.
  [[nodiscard]] std::optional<QRectF> selectionMarkRect() const;
  // Viewport rectangle of the first bar drawn for an entry id.
  [[nodiscard]] std::optional<QRectF> barRect(const QString& eventId) const;
  // Time spent in the last paint, for the benchmarks.
  [[nodiscard]] qint64 lastPaintNanos() const { return _lastPaintNanos; }
  // How many times a month's day cells were drawn into their pixmap.
  [[nodiscard]] int cellsBuildCount() const { return _cellsBuildCount; }
  // Whether the neighbours' cells are still to be drawn after the last frame (one month a turn).
  [[nodiscard]] bool prefetchPending() const { return _prefetchScheduled; }
  // What a screen reader reads of the painted grid (painted_rows_accessible.h).
  static constexpr QAccessible::Role accessibleRole = QAccessible::Table;
  [[nodiscard]] QWidget* accessibleSurface() const { return viewport(); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;
  // Question for series changes (tests answer it); default: the scope dialog.
  EventManager::ScopeQuestion scopeQuestion;

 Q_SIGNALS:
  void monthChanged(int year, int month);
  void daySelected(int year, int month, int day);
  // The creation editor should open: on a new all-day draft (range), or empty at a time.
  void createEventRequested(const EventPtr& draft, const DateTime& initTime, const QPoint& anchor);
  void eventClicked(const Event& event, const QPoint& anchor);
  void moreClicked(const DateTime& day, const QPoint& anchor);
  // A single tap on a day, not followed by a second within 300 ms: the
  // popover of the day's entries should open.
  void dayPopupRequested(const DateTime& day, const QPoint& anchor);
  // A secondary click on an entry's bar, at the pointer (viewport coordinates).
  void eventContextMenuRequested(const Event& event, const QPoint& pos);
  // A tap on a day's weather icon: the weather of that day should open.
  void weatherClicked(const DateTime& day);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The keys of a day grid: the arrows move the selected day, PageUp and PageDown a
  // month, Home goes to today, Return opens the day and Shift+Return a new event there.
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // The ground under the cells: the page's, or the theme's own when the page gives none.
  [[nodiscard]] QColor pageBackground(const QColor& themeOwn) const;
  // What the grid's texts are read against: its ground, over the picture under a picture theme.
  [[nodiscard]] QColor readingGround() const;
  struct CachedMonth {
    std::unique_ptr<MonthWidget> grid;
    QPixmap cells;
    QString cellsKey;
    std::vector<std::pair<double, QString>> weekLabels;  // top in the month, text
    // The cells' weather icons and ticket labels, in the month's coordinates.
    std::vector<std::pair<DateTime, DayCellHitAreas>> hitAreas;
  };
  // A hit on the list: the month, and the point in its grid area.
  struct ListHit {
    int index = -1;
    QPointF gridPoint;
  };
  enum class BarDrag { none, pending, moving, resizeLeft, resizeRight };

  MonthWidget& monthAt(int index);
  void setOffset(double offset);
  [[nodiscard]] double listHeight() const;
  [[nodiscard]] double maxOffset() const;
  [[nodiscard]] double headerHeight() const;
  [[nodiscard]] double dayTextColumnHeight() const;
  [[nodiscard]] MonthHitGeometry hitGeometry(int index) const;
  [[nodiscard]] ListHit hitAt(QPointF viewportPoint) const;
  [[nodiscard]] double monthTop(int index) const;
  [[nodiscard]] EventRef previewEventFor(int year, int month) const;
  void layoutMonth(int index);
  void positionList();
  void scrollActivity();
  void scrollEnded();
  void animateTo(double offset);
  void updateShowMonth();
  void applyMonthHeight(double newHeight, double anchorY, std::optional<double> base = std::nullopt);
  void selectDay(const DateTime& day);
  // Selects a day from the keyboard and brings its month into view.
  void moveSelectedDay(const DateTime& day);
  void updateIndicator(bool animate);

  void paintMonth(QPainter& p, int index, double top);
  // The month's title strip, day cells and week numbers, drawn once per look.
  const QPixmap& cellsPixmap(int index);
  // The month's title strip, cells and week numbers, into `entry`'s hit areas and labels.
  void drawCells(QPainter& painter, int index, CachedMonth& entry);
  void paintCells(QPainter& p, MonthWidget& grid, double width, std::vector<std::pair<DateTime, DayCellHitAreas>>& areas);
  // One day cell with its borders, in grid coordinates.
  DayCellHitAreas paintCell(QPainter& p, const MonthWidget& grid, const GridCell& cell, bool hovered);
  // The day whose compact day-number box lies under a viewport point.
  [[nodiscard]] std::optional<DateTime> numberBoxDayAt(QPointF point) const;
  // The day whose weather icon lies under a viewport point, with its areas.
  [[nodiscard]] std::optional<std::pair<DateTime, DayCellHitAreas>> cellPartsAt(QPointF viewportPoint) const;
  void paintBar(QPainter& p, const MonthWidget& grid, const EventPosInfo& bar);
  void paintPreviewBars(QPainter& p, int index);
  void paintIndicator(QPainter& p, int index);
  // S, the side of the selection mark.
  [[nodiscard]] double indicatorMarkSize(bool compactLayout) const;
  void paintWeekNumbers(QPainter& p, int index, double top);
  void paintWeekdayRow(QPainter& p);
  void paintDragOverlay(QPainter& p);

  // Range creation.
  void rangePress(const ListHit& hit, QPointF viewportPoint);
  void rangeMove(QPointF viewportPoint);
  void rangeRelease();
  void clearRangeGesture();
  void activateTouchRangeSelection();

  // Touch: two-finger pinch, one-finger hold-to-select, scroll and tap.
  void touchEvent(QTouchEvent* event);
  void pinchPointerDown(int id, QPointF point);
  [[nodiscard]] bool pinchPointerMove(int id, QPointF point);  // false for a finger not in the pinch
  void pinchUpdate();
  void pinchPointerUp(int id);
  void touchTap(QPointF point, ulong timestamp);
  // A tap on a day (not on a bar): selects it; a second tap on the same day
  // within 300 ms creates there, else the day's popover opens after 300 ms.
  void dayTap(QPointF point, ulong timestamp, const std::optional<DateTime>& weatherDay);
  // The day whose weather icon lies under a viewport point.
  [[nodiscard]] std::optional<DateTime> weatherDayAt(QPointF point) const;
  // The editor opens after the next frame, anchored at a 1 × 1 box (viewport
  // coordinates) that stays in place until it has been asked to open.
  void requestCreate(const EventPtr& draft, const DateTime& initTime, QPointF anchor);
  void createAllDayDraft(const DateTime& a, const DateTime& b, QPoint anchor);

  // Bars.
  struct BarHit {
    int monthIndex = -1;
    EventPosInfo bar;
    QRectF rect;  // viewport
  };
  [[nodiscard]] std::optional<BarHit> barAt(QPointF viewportPoint) const;
  void startBarMove();
  void finishBarMove(QPointF viewportPoint);
  void finishResize();
  void saveMovedEvent(const Event& shown, const DateTime& newStart, const std::optional<DateTime>& newEnd,
                      const QList<DateRange>& refresh);
  [[nodiscard]] bool categoryWritable(const QString& categoryId) const;

  Engine& _engine;
  Options _options;
  CalendarViewStores _stores;
  EventManager& _events;
  TodoManager* _todos;
  DateTime _currentDate;
  MonthEventWorkQueue _eventWorkQueue;
  double _monthHeight = 0;
  double _offset = 0;
  bool _userScaled = false;
  bool _positioned = false;
  std::optional<double> _pendingMonthFraction;
  bool _suppressNextSnap = false;
  bool _isSnapping = false;
  bool _scrolling = false;
  QTimer _scrollEndTimer;
  QTimer _snapTimer;
  QVariantAnimation _scrollAnimation;
  std::map<int, CachedMonth> _cache;
  std::list<int> _lru;  // least recently used first
  qint64 _settingsRevision = 0;
  qint64 _themeRevision = 0;
  qint64 _previewRevision = 0;
  qint64 _lastPaintNanos = 0;
  int _cellsBuildCount = 0;
  int _lastSyncedMonth = -1;
  bool _prefetchScheduled = false;

  // Selection indicator.
  QVariantAnimation _indicatorAnimation;
  QPointF _indicatorFrom, _indicatorTo, _indicatorPoint;
  int _indicatorMonth = -1;
  bool _indicatorPlaced = false;

  // Range gesture.
  std::optional<QPointF> _rangeDownPosition;
  std::optional<DateTime> _rangeAnchorDate, _rangeFocusDate;
  int _rangeMonthIndex = -1;
  bool _rangeSelecting = false;
  bool _rangeFromDayPress = false;
  bool _rangeIsTouch = false;
  QTimer _rangeHoldTimer;
  QTimer _zoomSettleTimer;
  std::optional<QRect> _createAnchorBox;

  // Touch pinch: fingers in the order they went down, and the baseline.
  std::vector<std::pair<int, QPointF>> _pinchPointers;
  std::optional<double> _pinchStartDistance, _pinchBaseHeight, _pinchBaseScrollOffset;
  bool _pinchActive = false;
  // Trackpad pinch: cumulative scale and baseline.
  double _trackpadScale = 1;
  std::optional<double> _trackpadLastScale, _trackpadBaseHeight;
  bool _trackpadPinchActive = false;
  // The finger that owns a one-finger gesture.
  std::optional<int> _touchPointer;
  QPointF _touchDown, _touchLast;
  bool _touchScrolling = false;

  // Bar gestures.
  BarDrag _barDrag = BarDrag::none;
  std::optional<BarHit> _barPressed;
  QPointF _barPressPoint, _barPointer;
  QTimer _longPressTimer;
  std::optional<QString> _hoveredBarId;
  std::optional<QString> _hoveredBarKey;
  double _resizeDx = 0;

  // Day taps.
  std::optional<QPointF> _dayDownPosition;
  std::optional<DateTime> _weatherPressedDay;
  std::optional<DateTime> _hoveredDay;  // its compact day-number box is under the mouse
  // The last tap's day and event time (ms), for double taps.
  std::optional<std::pair<DateTime, ulong>> _lastDayTap;
  QTimer _dayTapTimer;
  std::optional<std::pair<DateTime, QPoint>> _pendingDayPopup;
};
