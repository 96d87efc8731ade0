#pragma once

#include "course/course_grid_geometry.h"
#include "course/course_zoom_gesture.h"
#include "common/ui/painted_rows_accessible.h"
#include "course/ui/course_block_shapes.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

class Engine;
class QNativeGestureEvent;
class QTouchEvent;
class QVariantAnimation;

// The desktop week grid of the timetable tab: the period axis at the left, the
// sticky day header at the top and the week pages beside it, paged
// horizontally, scrolled vertically and zoomed, all painted in one viewport.
// Only the one or two pages in view are painted. Ctrl or Meta with the wheel,
// a trackpad pinch and a two-finger touch pinch zoom about the pointer; the
// zoom settles 220 ms after its last step.
class CourseWeekGrid final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // The lessons of the seven days from `firstDay` (the page owns the cache).
  using LessonSource = std::function<const QList<CourseOccurrence>&(const QDate& firstDay)>;

  CourseWeekGrid(Engine& engine, LessonSource lessons, QWidget* parent = nullptr);
  // The ground of the day header row and its corner: over a picture theme the
  // picture's tint, made opaque.
  [[nodiscard]] QColor headerGround() const;

  void setTerm(const TimetableEntity& term);
  [[nodiscard]] const TimetableEntity& term() const { return _term; }
  void setDisplay(bool weekends, bool teacher, bool location, bool notes);
  // Today and the wall clock in the term's zone (minutes of the day; none hides the now line).
  void setNow(const QDate& today, std::optional<int> minutes);
  // The lessons changed: pages are laid out again.
  void invalidateLessons();

  [[nodiscard]] int pageCount() const;
  // The page at rest (or being moved to).
  [[nodiscard]] int currentPage() const { return _targetPage; }
  [[nodiscard]] double pagePosition() const { return _pagePos; }
  // Moves to the page: at once, or with the 240 ms ease-out of the pager.
  void showPage(int page, bool animate);

  [[nodiscard]] double zoom() const { return _zoom; }
  void setZoom(double zoom);  // without a settle (a restored zoom)
  // A zoom still waiting for its quiet spell settles at once (its page is going).
  void settleZoomNow();
  [[nodiscard]] bool isScrollLocked() const { return _gesture.touchZooming(); }

  // Geometry for tests and the page: the layout of a page and where it lies in the viewport.
  [[nodiscard]] CourseGrid::Layout pageLayout(int page) const;
  [[nodiscard]] QPointF pageOrigin(int page) const;
  [[nodiscard]] QRectF lessonRect(int page, int lesson) const;
  [[nodiscard]] QPointF cellCenter(const QDate& date, int periodIndex) const;
  [[nodiscard]] const QList<CourseOccurrence>& lessonsOfPage(int page) const;
  // The period axis's fonts for rows `rowHeight` high: the name bold and the clock
  // times in the small label style, both shrinking with rows under 58.
  struct AxisFonts {
    QFont name, time;
  };
  [[nodiscard]] AxisFonts axisFonts(double rowHeight) const;

  // What a screen reader reads of the painted week (painted_rows_accessible.h):
  // every cell of the shown week by its day and period, then its lessons.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Table;
  [[nodiscard]] QWidget* accessibleSurface() const { return viewport(); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

 Q_SIGNALS:
  void lessonClicked(const CourseOccurrence& lesson);
  void lessonDoubleClicked(const CourseOccurrence& lesson);
  void lessonMenuRequested(const CourseOccurrence& lesson, QPoint globalPos);
  void cellDoubleClicked(const QDate& date, int periodIndex);
  // The pager came to rest on another page by a drag or a swipe.
  void pageSettled(int page);
  // Once per burst of zoom steps, 220 ms after the last.
  void zoomSettled(double zoom);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Hit {
    int page = -1;
    CourseGrid::Hit hit;
  };
  [[nodiscard]] double pageWidth() const;
  [[nodiscard]] double periodHeight() const { return CourseGrid::rowHeight * _zoom; }
  [[nodiscard]] Hit hitAt(const QPointF& viewportPos) const;
  void updateScrollRange();
  // One zoom step about a viewport point; `baseOffset` replaces the current offset.
  void applyZoom(double zoom, const QPointF& anchor, std::optional<double> baseOffset = std::nullopt);
  void scheduleSettle();
  void settlePager();
  void paintPage(QPainter& p, int page, double x);
  // The columns, lines and blocks of a page; the now line goes over them.
  // `atRest`: the page lies on whole device pixels.
  void paintBody(QPainter& p, int page, double x, double y0, bool atRest);
  void paintNowLine(QPainter& p, int page, double x, double y0);
  // What a page's body looks like depends on, besides its blocks (dropped with them).
  struct BodyKey {
    std::array<QRgb, 4> colors{};
    QSize size;
    qreal pixelRatio = 0;
    int scroll = 0;
    QDate today;
    int hoveredLesson = -1;
    QString fonts;
    bool operator==(const BodyKey&) const = default;
  };
  [[nodiscard]] BodyKey bodyKey(int page) const;
  // The page's body painted into a picture once it paints twice unchanged; none before.
  [[nodiscard]] const QPixmap* bodyPicture(int page);
  struct PageBody {
    BodyKey key;
    QPixmap picture;
  };
  void paintAxis(QPainter& p);
  void paintHeader(QPainter& p);
  // The period axis (all periods) and a page's day header, painted into pixmaps
  // once: their texts would otherwise be shaped again on every frame.
  struct ChromeKey {
    std::array<QRgb, 5> colors{};
    double size = 0;  // the period height (axis) or the page width (header)
    qreal pixelRatio = 0;
    QDate today;
    bool weekends = true;
    bool operator==(const ChromeKey&) const = default;
  };
  [[nodiscard]] ChromeKey chromeKey(double size) const;
  [[nodiscard]] const QPixmap& axisStrip();
  [[nodiscard]] const QPixmap& headerStrip(int page);
  void dropChrome() {
    _axisStrip = {};
    _headerStrips.clear();
  }
  struct BlockFonts {
    QFont name, detail;
  };
  // A lesson's block as painted: its rectangle (page coordinates), colour and
  // laid-out texts, kept with the page's layout so a frame only draws.
  struct PreparedBlock {
    QRectF rect;
    QColor color;
    QList<QStaticText> name, detail;
    bool adjusted = false;
    double nameWidth = 0;  // where the adjustment mark starts, from the content's left
    double detailTop = 0;  // from the content's top
  };
  // `keepShape`: its background and bar may come from (and go to) the kept images.
  void paintBlock(QPainter& p, const PreparedBlock& block, bool hovered, const BlockFonts& fonts, bool keepShape);
  // The lessons' rectangles on a page (page coordinates), kept until the layout changes.
  [[nodiscard]] const QList<std::optional<QRectF>>& blocksOf(int page) const;
  [[nodiscard]] const QList<std::optional<PreparedBlock>>& preparedBlocksOf(int page, const BlockFonts& fonts) const;
  // A text wrapped into at most `maxLines` lines of `width`, the last one elided; kept
  // until the layout changes, as shaping the same texts again is most of a frame.
  [[nodiscard]] const QList<QStaticText>& wrappedLines(const QFont& font, const QString& text, double width,
                                                       int maxLines) const;
  void dropBlocks() {
    _bodies.clear();
    _blocks.clear();
    _prepared.clear();
    _lines.clear();
    _blockShapes.clear();
  }
  bool handleTouch(QTouchEvent* event);
  bool handleNativeGesture(QNativeGestureEvent* event);

  Engine& _engine;
  LessonSource _lessons;
  TimetableEntity _term;
  bool _weekends = true, _teacher = true, _location = true, _notes = false;
  QDate _today;
  std::optional<int> _nowMinutes;

  double _zoom = 1.0;
  double _pagePos = 0;  // fractional page at the left edge of the pages
  int _targetPage = 0;
  QVariantAnimation* _pager;
  QTimer _settle;     // the zoom's quiet spell
  QTimer _wheelPage;  // a horizontal scroll's quiet spell
  double _wheelRawPos = 0;  // where that scroll would put the pages, before the pull past the ends
  QTimer _singleClick;
  std::optional<CourseOccurrence> _pendingClick;
  CourseZoomGesture _gesture;
  double _nativeScale = 1;  // running product of the native zoom steps
  bool _nativeActive = false;
  std::optional<double> _pinchBaseOffset;

  // A drag of the pages with the mouse.
  std::optional<QPointF> _pressPos;
  double _pressPagePos = 0;
  bool _dragging = false;
  mutable QHash<int, QList<std::optional<QRectF>>> _blocks;
  mutable QHash<int, QList<std::optional<PreparedBlock>>> _prepared;
  mutable QString _preparedFonts;  // the fonts' keys the prepared blocks were laid out with
  mutable QHash<QString, QList<QStaticText>> _lines;
  QPixmap _axisStrip;
  ChromeKey _axisKey;
  QHash<int, QPixmap> _headerStrips;
  QHash<int, PageBody> _bodies;
  CourseBlockShapes _blockShapes;
  ChromeKey _headerKey;
  int _hoverPage = -1;
  int _hoverLesson = -1;
};
