#pragma once

#include "common/ui/ov_widget.h"
#include "record/record_chart_model.h"

#include <QList>
#include <QScrollArea>

#include <functional>
#include <optional>

class OvModalDialog;
class OvTween;
class RecordManager;

// The painted body of the chart page: the filter card, the overview, the
// trend (line or bar), the type pie and the time distribution.
class RecordChartBody final : public OvWidget {
  Q_OBJECT

 public:
  struct Target {
    QRectF rect;
    QString id;  // "preset:1", "type:户外跑", "unit:km", "granularity:3", "metric:0", "chart:1", "close", "custom"
  };

  RecordChartBody(Engine& engine, QString name, bool inDialog, QWidget* parent = nullptr);

  RecordChartScope scope;
  RecordChartType chartType = RecordChartType::line;
  std::function<void(const QString& id)> onTarget;

  void relayout();
  [[nodiscard]] const QList<Target>& targets() const { return _targets; }
  [[nodiscard]] QRectF trendPlot() const { return _trendPlot; }
  [[nodiscard]] QRectF pieArea() const { return _pieArea; }
  // The card over the pie while a slice is hovered: where it stands and the name
  // it shows on its one line (ended with an ellipsis when too long).
  struct PieTooltip {
    QRectF rect;
    QString label;
  };
  [[nodiscard]] std::optional<PieTooltip> pieTooltip() const { return _pieTooltip; }
  // The legend's items, one per slice (widget coordinates), each with its inner spacing.
  [[nodiscard]] const QList<QRectF>& legendItems() const { return _legendItems; }
  [[nodiscard]] std::optional<int> touchedSlice() const { return _touchedSlice; }
  // How far slice `index` stands out as touched now, 0 to 1: its radius grows
  // from 70 to 80 over 150 ms (linear), its legend entry's look over 180 ms.
  [[nodiscard]] double sliceLift(int index) const;
  [[nodiscard]] double legendLook(int index) const;
  // The trend as drawn now: a new series of as many buckets as the one before
  // moves its values there linearly over 150 ms; any other change cuts.
  [[nodiscard]] QList<RecordChartPoint> shownTrend();
  [[nodiscard]] double trendProgress() const;
  // The slices as drawn now, moving the same way when the shares change.
  [[nodiscard]] QList<RecordPieEntry> shownPie();
  [[nodiscard]] double pieProgress() const;
  // Hover as the pointer would (widget coordinates).
  void hoverAt(std::optional<QPointF> pos);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  // What a paint derives from the scope, kept until the scope is taken again or a
  // choice it depends on changes: a hover repaint then only draws.
  struct Derived {
    quint64 revision = 0;
    RecordChartGranularity granularity = RecordChartGranularity::all;
    RecordChartMetric metric = RecordChartMetric::count;
    QString selectedType;
    QStringList types;
    QList<RecordChartPoint> series;
    bool showPie = false;
    QList<RecordPieEntry> pie;
    RecordHeatCounts heat;
    qint64 overviewDay = -1;  // the streak counts back from today
    RecordChartOverview overview;
  };
  const Derived& derived();
  double layout(QPainter* p);
  void paintTrend(QPainter& p, const QRectF& area, const QList<RecordChartPoint>& points, const QColor& color);

  QString _name;
  bool _inDialog;
  QList<Target> _targets;
  QRectF _trendPlot;
  QRectF _pieArea;
  std::optional<PieTooltip> _pieTooltip;
  QList<QRectF> _legendItems;
  std::optional<QPointF> _hover;
  std::optional<int> _touchedSlice;
  std::optional<int> _previousTouched;
  OvTween* _sliceTween;
  OvTween* _legendTween;
  QList<RecordChartPoint> _trendFrom;
  QList<RecordChartPoint> _trendTarget;
  OvTween* _trendTween;
  QList<RecordPieEntry> _pieFrom;
  QList<RecordPieEntry> _pieTarget;
  OvTween* _pieTween;
  std::optional<Derived> _derived;
};

// The chart's custom date range: "选择日期范围" with a start and an end tile,
// each picking a day from 1 January 2000 to 31 December 2100, in the tracker's
// colour; at most 480 wide in a window wider than 768 (else 92 % of its width)
// and 78 % of its height. `done` gets the range on "确定", nothing on "取消" or
// a click outside. Returns the open dialog.
OvModalDialog* showRecordChartRangePicker(Engine& engine, QWidget* context, const QColor& color,
                                          std::pair<DateTime, DateTime> initial,
                                          std::function<void(std::optional<std::pair<DateTime, DateTime>>)> done);

// A tracker's chart page, shown in a dialog (or pushed as a page).
class RecordChartPage final : public OvWidget {
  Q_OBJECT

 public:
  RecordChartPage(Engine& engine, QString recordName, bool inDialog, QWidget* parent = nullptr);
  [[nodiscard]] RecordChartBody* body() const { return _body; }
  void choose(const QString& targetId);

 private:
  void refreshRecords();

  RecordManager& _records;
  QString _recordName;
  bool _inDialog;
  QScrollArea* _scroll = nullptr;
  RecordChartBody* _body = nullptr;
};
