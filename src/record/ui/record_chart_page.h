#pragma once

#include "common/ui/ov_widget.h"
#include "record/record_chart_model.h"

#include <QList>
#include <QScrollArea>

#include <functional>
#include <optional>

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
  [[nodiscard]] std::optional<int> touchedSlice() const { return _touchedSlice; }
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
  std::optional<QPointF> _hover;
  std::optional<int> _touchedSlice;
  std::optional<Derived> _derived;
};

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
