#pragma once

#include "calendar/year_view/mini_calendar_model.h"
#include "calendar/year_view/year_calendar_data.h"
#include "calendar/year_view/year_month_layout.h"
#include "calendar/year_view/year_view_geometry.h"
#include "time/date_time.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class ThemeProvider;

// The endless list of whole years, one fixed-height item per year, painted in one
// scroll area (only the years and cards in view). Desktop mode draws measured month
// cards with day labels and badges; compact mode draws small month calendars. The
// list grows a year at a time near either end, reports the year that fills most of
// the view when scrolling settles, and jumps to any date.
class YearView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct Options {
    DateTime initialDate;
    bool isDesktop = true;
    std::function<void(int year)> onYearChanged;
    // A tapped month; none: the calendar page's month view opens.
    std::function<void(int year, int month)> onSelect;
    double textScale = 1.0;
  };

  YearView(Engine& engine, Options options, QWidget* parent = nullptr);
  ~YearView() override;

  void jumpToDate(const DateTime& date);
  void jumpToYear(int year);
  void onNext();
  void onPrevious();
  void returnToday();

  [[nodiscard]] const QList<int>& years() const { return _years; }
  [[nodiscard]] int shownYear() const { return _shownYear; }
  [[nodiscard]] double extent() const { return _extent; }
  [[nodiscard]] const year_view_geometry::Sizing& sizing() const { return _sizing; }
  [[nodiscard]] double offset() const;
  [[nodiscard]] bool isDesktop() const { return _options.isDesktop; }
  // The data the view paints for a year (none before its first layout or on an error).
  [[nodiscard]] std::shared_ptr<const YearCalendarData> dataOf(int year) const { return _cache.value(year); }
  [[nodiscard]] const QList<YearMonthLayout>& layoutsOf(int year) const;
  // Why the year data could not be built (a bad week start); empty when fine.
  [[nodiscard]] const QString& dataError() const { return _dataError; }
  // The month card under a point of the viewport, and a card's rectangle in the viewport.
  [[nodiscard]] std::optional<std::pair<int, int>> monthAt(QPointF viewportPos) const;
  [[nodiscard]] std::optional<QRectF> monthRect(int year, int month) const;
  // The day cells of the desktop cards in view, as screen readers get them: one
  // element a day, named by its accessible label, in viewport coordinates.
  struct AccessibleCell {
    int year = 0, month = 0, day = 0;
    QRectF rect;
    QString label;
  };
  [[nodiscard]] QList<AccessibleCell> accessibleCells() const;
  // The month the keys act on (year, month): the one they moved to while its year
  // shows, else today's month in the year shown, else the month the view went to.
  [[nodiscard]] std::pair<int, int> keyMonth() const;
  // How long the view waits after the last scroll step before it counts as ended.
  static constexpr int scrollEndMs = 120;
  static constexpr int snapDelayMs = 500;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  // The keys of the year grid: the arrows move the month the keys act on (a ring
  // around its card while the keyboard brought the focus), PageUp and PageDown a
  // year, Home goes to today's month, Return, Enter and Space open the month.
  void keyPressEvent(QKeyEvent*) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // What a tap on a month card does.
  void openMonth(int year, int month);
  void moveKeyMonth(int year, int month);
  void initYearData(int year);
  void relayout();
  void applyScrollRange();
  void setOffset(double offset);
  void jumpGuarded(double offset);
  void onScroll();
  void onScrollEnd();
  void updateShowYear();
  void reportYear(int year);
  [[nodiscard]] double yearTop(int index) const { return index * _extent - offset(); }
  [[nodiscard]] QList<QRectF> cardRects(int year) const;
  [[nodiscard]] YearTextMetrics textMetrics() const;
  [[nodiscard]] const std::array<mini_calendar::DayMarks, 42>& compactMarks(int year, int month);
  void paintYear(QPainter& p, int year, double top);

  Engine& _engine;
  ThemeProvider& _themes;
  Options _options;
  QList<int> _years;
  int _baseYear = 0;
  int _focusMonth = 1;
  int _shownYear = 0;
  double _extent = 0;
  year_view_geometry::Sizing _sizing;
  YearDataKey _cacheKey;
  QHash<int, std::shared_ptr<const YearCalendarData>> _cache;
  QHash<int, QList<YearMonthLayout>> _layouts;
  QHash<qint64, std::array<mini_calendar::DayMarks, 42>> _compactMarks;
  bool _showLunar = false;
  bool _showBadges = true;
  QString _dataError;
  // The list items the last paint drew; one coming into view logs its index.
  int _paintedFirst = -1, _paintedLast = -1;
  bool _initialPositionDone = false;
  bool _snapping = false;
  bool _jumping = false;
  bool _jumpPending = false;
  bool _growing = false;
  bool _lastStepWasJump = false;  // the last scroll step came from a programmatic jump
  QTimer _scrollEndTimer;
  QTimer _snapTimer;
  QVariantAnimation _snapAnimation;
  std::optional<std::pair<int, int>> _hoveredMonth;
  std::optional<std::pair<int, int>> _keyMonth;
};
