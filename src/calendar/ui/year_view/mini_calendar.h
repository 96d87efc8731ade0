#pragma once

#include "calendar/year_view/mini_calendar_model.h"
#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"
#include "time/date_time.h"

#include <QColor>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

struct ColorScheme;

// What a tap does to the selection (every screen passes `single`).
enum class SelectionMode { single };

// A compact month calendar: an optional title with month arrows, the weekday row
// (Monday first), six week rows and optional ISO week numbers. Days show today,
// rest and work days, lunar month starts, the selection as a joined band, the
// hover and an optional per-day count tint. The parent gives the month, the
// selection and the counts (again with `setOptions` when it rebuilds) and hears
// about taps through `onSelectionChanged`.
class MiniCalendar final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    DateTime date;  // any day of the month shown when nothing is selected
    bool showHeader = true;
    bool showNavigation = true;
    bool showOtherMonthDays = true;
    bool showWeekNumbers = false;
    double cellSize = 24;
    double weekdayTextSize = 10;
    double dayTextSize = 10;
    bool interactive = true;
    SelectionMode selectionMode = SelectionMode::single;
    std::optional<QList<DateTime>> selectedDates;
    std::function<void(const QList<DateTime>& selected)> onSelectionChanged;
    std::optional<QHash<qint64, int>> dayCounts;  // by DateTime::daysFromCivil of the day
    std::optional<QColor> countColor;
    // Nothing is painted under it but the page's own ground (a sidebar over the
    // picture of a picture theme): its texts are read against the picture.
    bool onBareGround = false;
  };

  MiniCalendar(Engine& engine, Options options, QWidget* parent = nullptr);

  // A parent rebuild: the shown month and the selection follow the new options.
  void setOptions(Options options);
  [[nodiscard]] const Options& options() const { return _options; }
  [[nodiscard]] int year() const { return _currentDate.year(); }
  [[nodiscard]] int month() const { return _currentDate.month(); }
  [[nodiscard]] const QList<DateTime>& selected() const { return _selected; }
  [[nodiscard]] std::optional<DateTime> hoveredDate() const { return _hoveredDate; }
  void previousMonth();
  void nextMonth();

  // Geometry, in widget coordinates.
  [[nodiscard]] std::optional<DateTime> dayAt(QPointF point) const;
  [[nodiscard]] std::optional<QPointF> cellCenter(const DateTime& day) const;
  [[nodiscard]] QRectF previousArrowRect() const;
  [[nodiscard]] QRectF nextArrowRect() const;
  QSize sizeHint() const override;

  // What a screen reader reads of the painted month (painted_rows_accessible.h).
  static constexpr QAccessible::Role accessibleRole = QAccessible::Table;
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<MiniCalendar*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

  // Everything one month needs to be painted, so the compact year view paints
  // the same month without a widget per month.
  struct Paint {
    int year = 0, month = 0;
    const Options* options = nullptr;
    const std::array<mini_calendar::DayMarks, 42>* marks = nullptr;
    QList<DateTime> selected;
    std::optional<DateTime> hovered;
    DateTime today;
    bool roundedRectShape = false;
    QColor ground;  // what lies under the days as painted (opaque); invalid: the surface
    Engine* engine = nullptr;  // counts the week numbers; needed with showWeekNumbers
  };
  // Paints the week-number column, the weekday row and the days inside `rect`
  // (no header).
  static void paintMonth(QPainter& p, const ColorScheme& scheme, const ThemeProvider& themes, const QRectF& rect,
                         const Paint& paint);
  // Height of the grid part: the weekday row and six week rows.
  [[nodiscard]] static double gridHeight(double cellSize) { return 7 * cellSize; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  // The keys of an interactive calendar: the arrows move the day the keys act on
  // (a ring around it while the keyboard brought the focus), PageUp and PageDown a
  // month, Home goes to today, Return, Enter and Space tap the day.
  void keyPressEvent(QKeyEvent*) override;

 private:
  // The day the keys act on: the one they moved to while its month shows, else the
  // first selected day of the month, else today in it, else the month's first day.
  [[nodiscard]] DateTime keyDay() const;
  void moveKeyDay(const DateTime& day);
  void showMonthOf(const DateTime& day);
  void onDayTap(const DateTime& day);
  [[nodiscard]] double headerHeight() const { return _options.showHeader ? 28 : 0; }
  [[nodiscard]] QRectF gridRect() const;
  const std::array<mini_calendar::DayMarks, 42>& marks();

  Options _options;
  DateTime _currentDate;  // first day of the shown month
  QList<DateTime> _selected;
  std::optional<DateTime> _hoveredDate;
  std::optional<DateTime> _keyDay;
  std::optional<std::pair<qint64, std::array<mini_calendar::DayMarks, 42>>> _marks;  // of one month
};
