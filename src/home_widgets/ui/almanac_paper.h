#pragma once

#include "common/ui/ov_widget.h"
#include "home_widgets/almanac_activity_layout.h"
#include "home_widgets/almanac_paper_layout.h"
#include "home_widgets/almanac_widget_day.h"
#include "home_widgets/home_widget_shape.h"
#include "time/date_time.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What one almanac paper shows and how it reacts; fixed for one build.
struct AlmanacPaperConfig {
  DateTime date;  // the day shown; also the moment of the period mark when `now` is absent
  HomeWidgetShape shape = HomeWidgetShape::large;
  bool isDark = false;
  bool landscape = false;  // extra-large only: two columns
  QColor foreground = QColor(0xFF1F1F1F);
  std::optional<DateTime> now;
  bool showActions = false;  // extra-large only: the title row "老黄历"
  bool showMetadata = true;
  bool showHours = true;
  bool showGods = true;
  bool showDirections = true;
  bool showActivities = true;
  // Arrows, capsules and the compact date block react; otherwise nothing does
  // and each activity row reads as one accessible label.
  bool interactive = false;
  std::function<void()> onPreviousDay;
  std::function<void()> onNextDay;
  std::function<void()> onPickDate;
  std::function<void()> onShowAllActivities;
  std::function<void(const QString& activity)> onFindGoodDays;
  std::optional<AlmanacWidgetDay> day;  // computed from `date` when absent
};

// The look of the almanac desktop widget for one day: the lunar date, the
// stem-branch line, the suitable and avoided activities as capsules and the
// classical board of facts with the twelve periods. One drawing for every
// widget shape; the widget gallery shows it inert, the dashboard's almanac card
// live. Painted; only the live controls and the accessible labels are children.
class AlmanacPaper final : public OvWidget {
  Q_OBJECT

 public:
  AlmanacPaper(Engine& engine, AlmanacPaperConfig config, QWidget* parent = nullptr);
  ~AlmanacPaper() override;

  void setConfig(AlmanacPaperConfig config);
  [[nodiscard]] const AlmanacPaperConfig& config() const { return _config; }
  [[nodiscard]] const AlmanacWidgetDay& day() const { return _day; }

  // "3月8日" and "周六" of the shown date.
  [[nodiscard]] QString solar() const;
  [[nodiscard]] QString weekday() const;
  [[nodiscard]] QColor tableBackground() const;
  [[nodiscard]] QColor muted() const;
  [[nodiscard]] QColor panel() const;
  [[nodiscard]] QColor gridColor() const;
  [[nodiscard]] QColor gold() const;
  [[nodiscard]] QColor red() const;
  [[nodiscard]] QColor green() const;
  // One capsule's width for a text: the 12-pixel text rounded up, plus 8.
  [[nodiscard]] double capsuleWidth(const QString& text) const;

  // What the last layout pass decided, for tests and the benchmark.
  struct Layout {
    almanac_paper::Form form = almanac_paper::Form::large;
    double width = 0;
    double height = 0;         // the height the parent allows
    double contentHeight = 0;  // may exceed `height`: the column scrolls
    AlmanacActivityPackings packings;
    int rowsAllowed = 0;  // extra-large: capsule rows shared by both lists
    bool showsSolarLine = false;
    bool showsGanzhi = false;
    bool showsSeason = false;
    bool showsArrows = false;
    bool showsTitleRow = false;
    bool hasBoard = false;
    double boardHeight = 0;
    bool boardCompact = false;
    bool boardTall = false;
    QStringList boardLabels;              // fact labels, top to bottom
    std::optional<int> currentPeriod;     // the marked period, 子 = 0
    QString eraText;
  };
  [[nodiscard]] const Layout& layoutResult() const { return _layout; }
  // Runs the layout pass for a width and an allowed height (what a resize does).
  void layoutFor(double width, double height);

  // Every text the last layout pass drew, in drawing order.
  [[nodiscard]] QStringList paintedTexts() const;
  // The font of the title "老黄历": Songti, else the serif CJK face.
  [[nodiscard]] QFont titleFont() const { return font(16, 400, true); }

  // Scroll offset of a column taller than the paper.
  [[nodiscard]] double scrollOffset() const { return _scroll; }

  QSize sizeHint() const override { return {360, 420}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void themeChanged() override;

 private:
  struct Op;
  struct Canvas;
  enum class Tap { previousDay, nextDay, pickDate, showAll, findGoodDays };
  struct Hit {
    QRectF rect;
    Tap tap;
    QString text;
    QString tooltip;
    double radius = 4;
  };
  struct Label {
    QRectF rect;
    QString text;
  };

  void rebuild();
  void placeChildren();
  void clearChildren();

  [[nodiscard]] QFont font(double size, int weight = 400, bool serif = false) const;
  // The building blocks, drawing into the canvas at its origin.
  double classicalHeader(Canvas& c, double width) const;
  void dateArrow(Canvas& c, const QRectF& box, bool next) const;
  void actions(Canvas& c, double width) const;
  double actionPill(Canvas& c, double right, const QString& label) const;
  double activityRows(Canvas& c, bool suitable, const AlmanacPacking& packing) const;
  double capsule(Canvas& c, double x, double y, const QString& text, bool suitable) const;
  void badge(Canvas& c, double x, double y, bool suitable) const;
  double classicalBoard(Canvas& c, double width, double height, bool compact = false, bool tall = false);
  void tableFacts(Canvas& c, double y, double width, const QStringList& labels, const QStringList& keys,
                  double rowHeight, double valueSize, int valueLines = 2) const;
  void tableHours(Canvas& c, double y, double width, double height) const;
  void text(Canvas& c, const QRectF& rect, const QString& text, double size, Qt::Alignment align = Qt::AlignLeft,
            std::optional<QColor> color = std::nullopt, int lines = 1, int weight = 400, bool fitScale = false) const;
  [[nodiscard]] double textWidth(const QString& text, double size, int weight = 400) const;
  [[nodiscard]] double activityBlockWidth(const AlmanacPacking& packing) const;

  void layoutCompact(Canvas& c, double w, double h);
  void layoutLarge(Canvas& c, double w, double h);
  void layoutExtraLarge(Canvas& c, double w, double h);
  // The date block of the compact layout; returns its natural size.
  QSizeF compactDateBlock(Canvas& c, bool medium, double height) const;

  AlmanacPaperConfig _config;
  AlmanacWidgetDay _day;
  Layout _layout;
  std::vector<Op> _ops;
  QList<Hit> _hits;
  QList<Label> _labels;
  QList<QWidget*> _children;
  double _scroll = 0;
};
