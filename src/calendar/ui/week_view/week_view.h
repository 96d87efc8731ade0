#pragma once

#include <functional>
#include "calendar/event/event_manager.h"
#include "calendar/month_grid/ui/calendar_view_stores.h"
#include "common/ui/painted_rows_accessible.h"
#include "calendar/week_view/week_grid_layout.h"
#include "calendar/week_view/week_widget.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QTimer>
#include <QVariantAnimation>

#include <list>
#include <map>
#include <memory>
#include <optional>

class Engine;
class TodoManager;
class WeekGridNotifiers;
class SyncScrollController;
class QTouchEvent;

// The calendar's day, 3-day and week mode: a fixed hour timeline beside an
// endless horizontal strip of pages of day columns, each page with its header,
// its resizable all-day row and its timed body (24 hour rows with the entries
// as blocks in overlap columns and the now line). One custom-painted scroll
// area: only the pages in view are laid out and painted; the timeline and the
// bodies share one vertical offset (and with the other time grids of the
// window). Drag on empty time to create, drag blocks and bars to move them,
// drag a block's handles to resize it; Ctrl+wheel, a pinch or a trackpad
// pinch zooms the hour height.
class WeekView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class HeaderType { none, row, column };
  // How the creation editor should present itself.
  enum class ShowStyle { dialog, bottom, popup };
  Q_ENUM(ShowStyle)
  struct Options {
    int dayCount = 7;                    // 7, 3 or 1
    std::optional<DateTime> date;        // none: today
    std::optional<HeaderType> weekHeaderType;  // none: column for 7 days, row otherwise
    bool isPreview = false;
    // The page's stores; none: the engine's (no to-dos in a preview).
    EventManager* eventManager = nullptr;
    TodoManager* todoManager = nullptr;
    bool enableDayTap = true;            // header taps report dayTapped (7-day view)
    // The calendar page's wrappers reset the shared offset before a grid is
    // made, so a new grid opens at the current time.
    bool resetScrollToNow = true;
    // The page's background behind the grid; none: the theme's surface.
    std::function<QColor()> background;  // asked at every paint; none: the theme's surface
  };

  static constexpr double stripMargin = 100;
  static constexpr int pageCacheSize = 8;

  explicit WeekView(Engine& engine, QWidget* parent = nullptr);
  WeekView(Engine& engine, Options options, QWidget* parent = nullptr);
  ~WeekView() override;

  // --- navigation (the calendar page calls these) ---
  void initWeekData(int year, int month, int day);
  void onNext();
  void onPrevious();
  void returnToday();
  void navigateToDate(int year, int month, int day);

  // --- state, for the calendar page and tests ---
  [[nodiscard]] int dayCount() const { return _options.dayCount; }
  [[nodiscard]] bool isPreview() const { return _options.isPreview; }
  [[nodiscard]] double pageWidth() const { return _pageWidth; }
  [[nodiscard]] double horizontalOffset() const { return _hOffset; }
  [[nodiscard]] double verticalOffset() const { return _vOffset; }
  [[nodiscard]] double maxVerticalOffset() const;
  [[nodiscard]] double maxHorizontalOffset() const;
  [[nodiscard]] double cellHeight() const;
  [[nodiscard]] double allDayHeight() const;
  [[nodiscard]] QList<DateTime> pageStarts() const;
  [[nodiscard]] DateTime firstVisibleDay() const;
  [[nodiscard]] const QString& weekNumberLabel() const { return _weekNumber; }
  [[nodiscard]] int cachedPageCount() const { return int(_pages.size()); }
  [[nodiscard]] WeekWidget* cachedPage(const DateTime& firstDay) const;
  [[nodiscard]] qint64 lastPaintNanos() const { return _lastPaintNanos; }
  // Blocks painted anew (not from their kept image) since the view was made.
  [[nodiscard]] int blockImagesMade() const { return _blockImagesMade; }
  void setHorizontalOffset(double offset);
  void setVerticalOffset(double offset);

  // --- geometry in viewport coordinates ---
  [[nodiscard]] double headerHeight() const;
  [[nodiscard]] double allDayTop() const;
  [[nodiscard]] double bodyTop() const;
  [[nodiscard]] double bodyViewportHeight() const;
  [[nodiscard]] double contentHeight() const;
  // The body point of a moment on a day in view, or none.
  [[nodiscard]] std::optional<QPointF> pointAt(const DateTime& moment) const;
  // The first drawn block (or all-day bar) of an entry id.
  [[nodiscard]] std::optional<QRectF> blockRect(const QString& eventId) const;
  [[nodiscard]] std::optional<QRectF> allDayBarRect(const QString& eventId) const;
  [[nodiscard]] std::optional<QRectF> allDayCellRect(const DateTime& day) const;
  // The bars (more entries included) drawn on a day's all-day cell.
  [[nodiscard]] QList<WeekGridMath::AllDayBar> allDayBarsOn(const DateTime& day) const;

  // What a screen reader reads of the painted grid (painted_rows_accessible.h).
  static constexpr QAccessible::Role accessibleRole = QAccessible::Table;
  [[nodiscard]] QWidget* accessibleSurface() const { return viewport(); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;
  // Question for series changes (tests answer it); default: the scope dialog.
  EventManager::ScopeQuestion scopeQuestion;
  // Removes the drafts this view made that were not saved.
  void discardPendingDrafts();
  // The day the keys act on: the one they moved to while it is in view, else today
  // when it is in view, else the first day in view.
  [[nodiscard]] DateTime keyDay() const;

 Q_SIGNALS:
  // The first day in view (or the date navigated to).
  void dateChanged(int year, int month, int day);
  void dayTapped(const DateTime& day);
  // The weather badge of a header cell was tapped: that day's weather should open.
  void weatherClicked(const DateTime& day);
  // The creation editor should open on a new draft (already in the store's
  // memory only). Nobody listening: the draft is discarded at once.
  void createEventRequested(const EventPtr& draft, const DateTime& initTime, const QPoint& globalAnchor,
                            WeekView::ShowStyle style, double popoverDyOffset);
  void eventClicked(const Event& event, const QPoint& globalAnchor);
  void moreClicked(const DateTime& day, const QPoint& globalAnchor);
  void contextMenuRequested(const Event& event, const DateTime& day, const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // The keys of a time grid: Left and Right move the day the keys act on, Up and
  // Down scroll an hour, PageUp and PageDown a page, Home goes to today, Return
  // opens the day and Shift+Return a new event on it at the next full hour.
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // A hit on the strip: the page, the point in the page's coordinates.
  struct StripHit {
    int pageIndex = -1;
    QPointF pagePoint;
  };
  // The day whose header weather badge lies under `pt`, if any.
  [[nodiscard]] std::optional<DateTime> headerWeatherDayAt(QPointF pt) const;
  // That day and its badge, in the viewport.
  [[nodiscard]] std::optional<std::pair<DateTime, QRectF>> headerWeatherAt(QPointF pt) const;
  struct BlockHit {
    int pageIndex = -1;
    WeekEventBlock block;
    QRectF rect;  // viewport
  };
  struct BarHit {
    int pageIndex = -1;
    WeekGridMath::AllDayBar bar;
    QRectF rect;  // viewport
  };
  enum class Gesture {
    none,
    createPending,
    creating,
    blockPending,
    blockMoving,
    resizeTop,
    resizeBottom,
    barPending,
    barMoving,
    allDayResize,
    circlePending,  // a press on a to-do's completion circle
  };
  struct CreateDraft {
    int pageIndex = 0;
    int dayIndex = 0;
    double startDy = 0;
    double currentDy = 0;
  };

  // Moves the day the keys act on, paging when it leaves the view.
  void moveKeyDay(const DateTime& day);
  // The viewport column of a day in view, or none.
  [[nodiscard]] std::optional<QRectF> dayColumnRect(const DateTime& day) const;
  std::optional<DateTime> _keyDay;

  // Pages.
  [[nodiscard]] DateTime pageStart(int index) const;
  [[nodiscard]] double pageLeft(int index) const;
  WeekWidget& pageAt(int index);
  [[nodiscard]] double cellWidth() const;
  [[nodiscard]] double bottomSpacer() const;
  [[nodiscard]] double bodyMargin() const;
  [[nodiscard]] StripHit stripHitAt(QPointF viewportPoint) const;
  [[nodiscard]] bool inBody(QPointF viewportPoint) const;
  [[nodiscard]] bool inAllDayRow(QPointF viewportPoint) const;
  [[nodiscard]] double bodyY(double viewportY) const { return viewportY - bodyTop() + _vOffset; }
  [[nodiscard]] int weekColumnOf(const DateTime& date) const;
  void growStrip();
  void scrollActivity();
  void scrollEnded();
  void updateShowWeek();
  void handleAutoSnap();
  void animateHorizontalTo(double offset);
  void syncAllScrollControllers();
  void applyVerticalOffset(double offset, bool report);
  void applyCellHeightWithAnchor(double anchorViewportY, double h0, double h1,
                                 std::optional<double> baseScrollOffset = std::nullopt);
  void applyFullDayHeight(double height, bool persist);
  [[nodiscard]] WeekGridNotifiers& shared() const;
  [[nodiscard]] SyncScrollController& sync() const;
  [[nodiscard]] bool isPhoneLayout() const;
  [[nodiscard]] QColor backgroundColour() const;

  // Painting (week_view_paint.cpp).
  void paintPage(QPainter& p, int index);
  void paintHeader(QPainter& p, const WeekWidget& page, double left);
  void paintAllDayRow(QPainter& p, WeekWidget& page, int index, double left);
  void paintAllDayBar(QPainter& p, const WeekGridMath::AllDayBar& bar, const QRectF& box, bool hovered);
  void paintBody(QPainter& p, WeekWidget& page, int index, double left);
  void paintBlock(QPainter& p, const WeekEventBlock& block, QRectF box, bool hovered, bool handles);
  // The block's fill and text, drawn at full opacity into `box`.
  void paintBlockContent(QPainter& p, const WeekEventBlock& block, const QRectF& box, bool hovered);
  // The same from a pixmap kept per block, size and look (see BlockImageKey).
  void paintCachedBlock(QPainter& p, const WeekWidget& page, const WeekEventBlock& block, QRectF box, bool hovered,
                        bool handles);
  void paintBlockHandles(QPainter& p, const WeekEventBlock& block, const QRectF& box);
  [[nodiscard]] double blockOpacity(const Event& e, const DateTime& now) const;
  void paintTimeline(QPainter& p);
  void paintDragOverlay(QPainter& p);
  // Icons drawn from a pixmap made once per name, colour and size.
  void paintCachedIcon(QPainter& p, const QString& name, const QRectF& rect, const QColor& colour);

  // Input (week_view_input.cpp).
  [[nodiscard]] std::optional<BlockHit> blockAt(QPointF viewportPoint) const;
  [[nodiscard]] std::optional<BarHit> barAt(QPointF viewportPoint) const;
  [[nodiscard]] bool onAllDayResizeHandle(QPointF viewportPoint) const;
  // Which handle of the hovered block lies under the point: -1 top, 1 bottom, 0 none.
  [[nodiscard]] int handleAt(QPointF viewportPoint, const BlockHit& hit) const;
  [[nodiscard]] bool blockDraggable(const Event& e) const;
  [[nodiscard]] std::function<bool(const QString&)> writableCalendars() const;
  // The completion circle of a to-do block or bar drawn in `box` (viewport or image coordinates).
  [[nodiscard]] static QRectF todoCircleInBlock(const QRectF& box);
  [[nodiscard]] static QRectF todoCircleInBar(const QRectF& box);
  // A press on the completion circle of the to-do under the point starts a circle tap.
  bool pressCircle(const Event& entry, const QRectF& circle, QPointF pt, bool touch);
  [[nodiscard]] std::optional<QRectF> blockRectFor(const QString& eventId, int pageIndex, int dayIndex) const;
  void pressAt(QPointF pt, bool touch);
  // For a finger on a bar or block not yet held long enough: gives the press up (it scrolls) and answers true.
  bool touchMovesBeforeHold();
  void moveTo(QPointF pt);
  void releaseAt(QPointF pt);
  void cancelGesture();
  void resetDragCreateState();
  void finishMove(QPointF pt);
  void finishResize();
  void clickCreate(QPointF pt);
  void allDayClickCreate(QPointF pt);
  void createTimedDraft(const DateTime& start, const DateTime& end, QPointF anchor);
  void createFullDayDraft(const DateTime& day, QPointF anchor);
  void requestCreate(const EventPtr& draft, const DateTime& initTime, QPointF anchor, double popoverDyOffset);
  // Saves an entry's new times (through the scope question for a series).
  void saveEntryTimes(const QString& id, const WeekGridMath::DropResult& result, const QList<DateRange>& refresh);
  void handleTouch(QTouchEvent* event);
  void pinchStep(double distance, double midY);
  void endPinch();

  Engine& _engine;
  Options _options;
  CalendarViewStores _stores;
  EventManager& _events;
  TodoManager* _todos;
  HeaderType _headerType = HeaderType::column;
  DateTime _date;

  // The strip: consecutive pages from _firstPageStart, _pageCount of them.
  DateTime _firstPageStart;
  int _pageCount = 0;
  double _pageWidth = 0;
  double _hOffset = 0;
  double _vOffset = 0;
  bool _pagesPositioned = false;
  bool _hScrolling = false;
  QString _weekNumber;
  std::map<qint64, std::unique_ptr<WeekWidget>> _pages;  // by the first day's day number
  std::list<qint64> _lru;
  QTimer _scrollEndTimer;
  QTimer _autoSnapTimer;
  bool _isAutoSnapping = false;
  QVariantAnimation _hAnimation;
  QTimer _minuteTimer;
  QTimer _nowLineTimer;
  qint64 _lastPaintNanos = 0;
  QHash<QString, QPixmap> _iconCache;
  qint64 _settingsRevision = 0;
  qint64 _themeRevision = 0;
  // Painted blocks: the text layout is most of a frame, so each block's fill
  // and text are kept as a pixmap until what it shows of its entry (`look`),
  // its size or the look of the app changes: a store change repaints only the
  // blocks it changed. Blocks not drawn in a frame leave the cache when it grows.
  struct BlockImageKey {
    qint64 pageDay = 0;
    size_t look = 0;
    qint64 settingsRevision = 0;
    qint64 themeRevision = 0;
    QString eventId;
    int dayIndex = 0;
    int width = 0, height = 0;  // device pixels
    bool hovered = false;
    bool operator==(const BlockImageKey&) const = default;
    friend size_t qHash(const BlockImageKey& k, size_t seed = 0) {
      return qHashMulti(seed, k.pageDay, k.look, k.settingsRevision, k.themeRevision, k.eventId, k.dayIndex,
                        k.width, k.height, k.hovered);
    }
  };
  struct BlockImage {
    QPixmap pixmap;
    quint64 frame = 0;
    qint64 bytes = 0;
  };
  // What the kept images may hold beyond those of the last frame: paging
  // through years or zooming makes new ones, which must not pile up.
  static constexpr qint64 blockImageBudget = qint64(24) << 20;
  QHash<BlockImageKey, BlockImage> _blockImages;
  qint64 _blockImageBytes = 0;
  quint64 _paintFrame = 0;
  int _blockImagesMade = 0;

  // Gestures.
  Gesture _gesture = Gesture::none;
  QPointF _pressPoint;
  QPointF _pointer;
  std::optional<BlockHit> _blockPressed;
  std::optional<BarHit> _barPressed;
  EventRef _circlePressed;
  QPointF _dragGrabOffset;
  double _currentY = 0, _currentHeight = 0;  // resize preview, page body coordinates
  std::optional<CreateDraft> _createDraft;
  int _createPageIndex = -1;
  int _createDayIndex = 0;
  double _createStartDy = 0;
  bool _touchGesture = false;
  QTimer _longPressTimer;
  bool _longPressActivated = false;
  // A finger moves a bar or block only after holding it this long; before
  // that a move scrolls the grid.
  static constexpr int touchDragHoldMs = 500;
  QTimer _touchDragHoldTimer;
  bool _touchDragReady = false;
  std::optional<QString> _hoveredBlockKey;
  std::optional<QString> _hoveredBarKey;
  double _allDayResizeStartY = 0;
  QStringList _draftIds;

  // Pinch.
  QHash<int, QPointF> _touchPoints;
  QList<int> _touchOrder;
  std::optional<double> _pinchStartDistance;
  std::optional<double> _pinchStartCellHeight;
  std::optional<double> _pinchBaseScrollOffset;
  std::optional<double> _pinchSavedPageOffset;
  bool _pinchActive = false;
  bool _isPinching = false;
  bool _fullDayPinch = false;
  std::optional<double> _trackpadLastScale;
  std::optional<double> _trackpadBaseCellHeight;
  double _trackpadScale = 1;
  bool _trackpadPinchActive = false;
  std::optional<QPointF> _touchScrollLast;
};
