#pragma once

#include "ai/panel/ai_chart_model.h"
#include "utils/json.h"

#include <QWidget>

#include <optional>

class Engine;

// A chart of an assistant's answer in its card: title, subtitle and a line,
// bar or ring chart, a table, or the chart object as text when it cannot be
// drawn. Painted with the theme's colours; geometry from ai_chart_model.h.
class AiChartWidget final : public QWidget {
  Q_OBJECT

 public:
  AiChartWidget(Engine& engine, const Json& chart, QWidget* parent = nullptr);
  [[nodiscard]] AiChartKind kind() const { return _kind; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  AiChartKind _kind;
};

// The plot of a line or bar chart: 220 high, a tooltip for the pointed item.
class AiChartPlotView final : public QWidget {
  Q_OBJECT

 public:
  AiChartPlotView(Engine& engine, AiChartKind kind, QList<AiChartDatum> data, QString unit, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {320, int(AiChartPlot::height)}; }
  // The item whose tooltip shows, if any.
  [[nodiscard]] std::optional<int> pointed() const { return _pointed; }
  [[nodiscard]] QString tooltipText(int item) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  [[nodiscard]] std::optional<int> itemAt(QPointF position) const;

  Engine& _engine;
  AiChartKind _kind;
  QList<AiChartDatum> _data;
  QList<double> _values;
  QString _unit;
  std::optional<int> _pointed;
};

// A ring of slices with its legend: beside it in a card wider than 480, else below.
class AiChartPieView final : public QWidget {
  Q_OBJECT

 public:
  AiChartPieView(Engine& engine, QList<AiChartDatum> data, QString unit, QWidget* parent = nullptr);
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override { return {320, heightForWidth(320)}; }
  [[nodiscard]] bool legendBeside(int width) const { return width > AiPieGeometry::wideAbove; }
  [[nodiscard]] QString legendText(int item) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct LegendEntry {
    int item;
    QRectF box;
  };
  [[nodiscard]] QList<LegendEntry> legendLayout(double width) const;

  Engine& _engine;
  QList<AiChartDatum> _data;
  QList<AiPieSlice> _slices;
  QString _unit;
};
