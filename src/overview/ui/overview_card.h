#pragma once

#include "common/data/daily_quotes.h"
#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"
#include "overview/overview_item.h"
#include "overview/overview_options.h"
#include "overview/overview_snapshot.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class AlmanacPaper;
class CalendarItem;
class OvAppBarActionButton;
class QGraphicsDropShadowEffect;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QTimer;
class QVariantAnimation;
class TodoItem;

// What the page hands one card; the callbacks are absent in gallery previews.
struct OverviewCardInputs {
  OverviewItem item;
  OverviewSnapshot snapshot{DateTime()};
  bool editing = false;
  bool live = false;  // a real card on the board, not the drag copy or a preview
  bool highlighted = false;
  std::optional<DateTime> date;
  std::optional<DateTime> birthday;
  int lifeYears = 79;
  OverviewOptions options;
  int refreshCount = 0;

  std::function<void()> onOpen;
  std::function<void()> onRemove;
  std::function<void()> onConfigure;
  std::function<void()> onNewNote;
  std::function<void(const OverviewEntry&)> onEntry;
  std::function<void(const QString& toolId)> onTool;
  std::function<void(QPoint globalPos)> onMenu;
  std::function<void(const DateTime&)> onDateChanged;
  std::function<void(const DateTime&)> onOpenCalendarDate;
  // The almanac card: the full almanac page at a date, the good days of an activity.
  std::function<void(const DateTime&)> onOpenAlmanac;
  std::function<void(const QString& activity)> onOpenActivity;
  std::function<QList<std::shared_ptr<CalendarItem>>(const DateTime& start, const DateTime& end)> eventsForRange;
  // The completion mark of to-do rows.
  std::function<void(const TodoItem&)> onToggleTodo;
};

// The frame of every dashboard card: its surface, the category title of list
// cards, the painted content of its kind and the action bar (open, settings,
// new note, quote actions; adjust and remove in edit mode).
// One flip tile as it shows: its text, the text it turns from, and the turn's
// progress (1: at rest).
struct OverviewFlipTileState {
  QString text;
  QString previous;
  double value = 1;
};
// The flip clock's content in `r` at `now` with a card's options ("flip": 1 the
// card flip, else the digit flip; "seconds"): the plates of the hour, the minute
// (and the second) and the date under them, scaled down to fit, never up. Each
// tile's state comes from `flipState` by its identity ("flip-unit-0",
// "flip-digit-3"); none: every tile at rest. The card and its settings' previews
// draw it alike.
void paintOverviewFlipClock(QPainter& p, const QRectF& r, const DateTime& now, const OverviewOptions& options,
                            const ThemeProvider& themes,
                            const std::function<OverviewFlipTileState(const QString& id, const QString& text)>& flipState = {});

class OverviewWidgetCard final : public OvWidget {
  Q_OBJECT

 public:
  OverviewWidgetCard(Engine& engine, OverviewCardInputs inputs, QWidget* parent = nullptr);
  ~OverviewWidgetCard() override;

  // A rebuild with new inputs: keeps the shown date and the card's own state.
  void setInputs(OverviewCardInputs inputs);
  [[nodiscard]] const OverviewCardInputs& inputs() const { return _in; }
  [[nodiscard]] const OverviewItem& item() const { return _in.item; }
  [[nodiscard]] const DateTime& shownDate() const { return _date; }
  [[nodiscard]] bool agendaToday() const { return _agendaToday; }
  [[nodiscard]] int quoteOffset() const { return _quoteOffset; }
  // The action buttons shown now (by their tooltip text).
  [[nodiscard]] QStringList actionLabels() const;
  [[nodiscard]] OvAppBarActionButton* action(const QString& label) const;
  [[nodiscard]] bool actionBarVisible() const;
  // The bar stands fully in view (its fade is over).
  [[nodiscard]] bool actionBarShown() const;
  // Where a content element was painted last (tests): rows, tiles, days.
  struct Target {
    QRectF rect;
    QString name;  // "row:<title>", "day:2025-3-5", "tool:<id>", "note:<title>", "life"
    std::function<void()> tap;
    std::function<void()> doubleTap;
    QString tooltip;  // the tool tip's message
    QString label;  // what a screen reader hears when it is not the tool tip
    bool selected = false;
    QString tooltipTitle;  // the tool tip's first line, in semi-bold
    // The tool tip as one text: its title, a line break and its message.
    [[nodiscard]] QString tooltipText() const {
      return tooltipTitle.isEmpty() ? tooltip : tooltipTitle + QLatin1Char('\n') + tooltip;
    }
  };
  [[nodiscard]] const QList<Target>& targets() const { return _targets; }
  // What a screen reader reads of the painted content: one element per target
  // that explains itself (its label, else its tool tip), then the card's own buttons.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Grouping;
  static constexpr bool accessibleWidgetChildren = true;
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<OverviewWidgetCard*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;
  [[nodiscard]] const Target* target(const QString& name) const;
  // The clock's own time while live.
  [[nodiscard]] const DateTime& clockNow() const { return _clockNow; }
  [[nodiscard]] bool clockTicking() const;
  // A flip tile's turn progress (1 at rest), by its identity.
  [[nodiscard]] double flipProgress(const QString& id) const { return _flipTiles.value(id).value; }
  // The page allows the clock to tick (dashboard shown, window not minimised).
  void setClockAllowed(bool allowed);
  // The large calendar card's selected cell as (column, row), mid-glide too.
  [[nodiscard]] QPointF selectionCell() const { return _selectionAt; }
  [[nodiscard]] bool selectionMoving() const;
  // The almanac card's paper (none for other kinds).
  [[nodiscard]] AlmanacPaper* almanacPaper() const { return _almanac; }
  // A drag took the press: its release taps nothing.
  void cancelPress() { _pressTarget = -1; }
  // The weather card's sideways strips ("24小时天气", "7天天气"): where they were
  // painted, how wide their content is and how far it is scrolled.
  struct Strip {
    QRectF area;
    double content = 0;
    double scroll = 0;
    [[nodiscard]] double maxScroll() const { return std::max(0.0, content - area.width()); }
  };
  [[nodiscard]] const Strip& hourlyStrip() const { return _hourly; }
  [[nodiscard]] const Strip& dailyStrip() const { return _daily; }
  // The large weather card's column, scrolled up and down when the card is lower than it.
  struct Column {
    QRectF area;
    double content = 0;
    double scroll = 0;
    [[nodiscard]] double maxScroll() const { return std::max(0.0, content - area.height()); }
  };
  [[nodiscard]] const Column& weatherColumn() const { return _column; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  bool event(QEvent*) override;
  void themeChanged() override;

 private:
  void rebuildActions();
  [[nodiscard]] QString actionsKey() const;
  void placeActions();
  void fadeActions(bool visible);
  void setActionsOpacity(double opacity);
  void setDate(const DateTime& date);
  void animateSelection(const DateTime& previous);
  // The shift card's chosen day; the cells it leaves and takes cross-fade.
  void setArrangeDate(const DateTime& date);
  // How far a day's cell is selected (0 to 1), mid-fade included.
  [[nodiscard]] double selectionOf(const DateTime& day, const DateTime& selected) const;
  // The content area inside the frame.
  [[nodiscard]] QRectF bodyRect() const;
  // The almanac card's paper follows the card's date, options and theme.
  void syncAlmanac();
  void syncHighlightShadow();
  // The action that shows the full almanac: at the card's date when offered.
  [[nodiscard]] std::function<void()> openAction() const;
  void scheduleClock();
  // Brings the flip tiles to the clock's time; changed ones turn when allowed.
  void syncFlipTiles();
  void copyQuote();
  [[nodiscard]] DailyQuote quote() const;

  // Content painting, one per kind (overview_card_paint.cpp).
  void paintContent(QPainter& p, const QRectF& r);
  void paintEntries(QPainter& p, const QRectF& r, const QList<OverviewEntry>& rows, const QString& emptyTitle,
                    const QString& emptyHint, const QString& icon, bool leading);
  void paintEmpty(QPainter& p, const QRectF& r, const QString& icon, const QString& title, const QString& hint);
  void paintCalendar(QPainter& p, const QRectF& r);
  void paintWeather(QPainter& p, const QRectF& r);
  void paintProgress(QPainter& p, const QRectF& r);
  void paintMotto(QPainter& p, const QRectF& r);
  void paintNotes(QPainter& p, const QRectF& r);
  void paintTools(QPainter& p, const QRectF& r);
  void paintArrange(QPainter& p, const QRectF& r);
  void paintClock(QPainter& p, const QRectF& r);
  void paintWorldClock(QPainter& p, const QRectF& r);
  [[nodiscard]] QList<OverviewEntry> agendaRows() const;

  OverviewCardInputs _in;
  DateTime _date;
  DateTime _arrangeDate;
  int _quoteOffset = 0;
  bool _agendaToday = false;
  bool _hovered = false;
  bool _focused = false;
  QMetaObject::Connection _focusWatch;
  QWidget* _bar = nullptr;
  QGraphicsOpacityEffect* _barOpacity = nullptr;
  QPointer<QGraphicsDropShadowEffect> _highlightShadow;  // only while highlighted
  QVariantAnimation* _barFade = nullptr;
  bool _barWanted = false;
  QHBoxLayout* _barRow = nullptr;
  QList<OvAppBarActionButton*> _actions;
  QWidget* _agendaSelector = nullptr;
  AlmanacPaper* _almanac = nullptr;
  QScrollArea* _almanacScroll = nullptr;
  QList<Target> _targets;
  // The calendar card's marks: by day, for the month and revision they were read for.
  QString _eventsKey;
  QHash<qint64, QList<std::shared_ptr<CalendarItem>>> _eventsByDay;
  // The selection animation of the calendar and shift cards: progress (eased),
  // where the large calendar's copy started and stands, and the cell that fades out.
  QVariantAnimation* _selection = nullptr;
  double _selectionValue = 1;
  QPointF _selectionFrom;
  QPointF _selectionAt;
  DateTime _selectionPrevious;
  // The flip clock's tiles by identity ("flip-unit-0", "flip-digit-3"): the
  // text, the one it turns from, and the turn's progress (1: at rest).
  struct FlipTile {
    QString text;
    QString previous;
    double value = 1;
    QVariantAnimation* turn = nullptr;
  };
  QHash<QString, FlipTile> _flipTiles;
  // The clock's own time and timer.
  DateTime _clockNow;
  QTimer* _clockTimer = nullptr;
  bool _clockAllowed = true;
  int _pressTarget = -1;
  QString _actionsKey;
  QPointF _pressPos;
  // The weather strips and the one a press drags (none: no strip drag).
  [[nodiscard]] Strip* stripAt(const QPointF& pos);
  Strip _hourly;
  Strip _daily;
  Column _column;
  Strip* _draggedStrip = nullptr;
  double _dragStartScroll = 0;
};

// A Material icon as a button or label icon.
[[nodiscard]] QIcon overviewIcon(const QString& name, const QColor& color, int size = 18);
// A label's text colour.
void overviewLabelColor(QLabel* label, const QColor& color);

// The Material icon of a kind (gallery rows, empty states).
[[nodiscard]] QString overviewKindIcon(OverviewKind kind);
// A temperature as shown: "25℃" → "25°", "" → "—".
[[nodiscard]] QString overviewTemperatureDegrees(const QString& text);
// The big temperature of a weather panel: `base` closed up by 1 px between its
// letters, and the scale (at most 1, never enlarged) at which `text` fits `width`.
struct OverviewFittedText {
  QFont font;
  double scale = 1;
};
[[nodiscard]] OverviewFittedText overviewWeatherTemperatureFit(QFont base, const QString& text, double width);
