#pragma once

#include "common/ui/ov_widget.h"
#include "cycle/core/cycle_statistics.h"

#include <QWidget>

#include <functional>

class CycleManager;
class QLabel;
class QVBoxLayout;

// The line chart of recent cycle or period lengths with their average.
class CycleLengthChart final : public OvWidget {
  Q_OBJECT

 public:
  CycleLengthChart(Engine& engine, QWidget* parent = nullptr);
  void setSamples(const QList<CycleSample>& samples, bool bleeding);
  QSize sizeHint() const override { return {420, 200}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<CycleSample> _samples;
  bool _bleeding = false;
};

// A donut of day counts per level (1 … 5), its sections in the level colours.
class CycleLevelDonut final : public OvWidget {
  Q_OBJECT

 public:
  CycleLevelDonut(Engine& engine, bool flow, QList<std::pair<int, int>> counts, int reported, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {96, 96}; }
  // Level colour: the surface blended toward the accent by 0.25 + 0.15 × level.
  [[nodiscard]] static QColor levelColor(const QColor& surface, const QColor& accent, int level);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _flow;
  QList<std::pair<int, int>> _counts;
  int _reported;
};

// "记录与统计": the summary of recorded periods, the chart of their changes, the
// last 90 days of day records and the list of periods with edit and delete.
class CycleStatisticsPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CycleStatisticsPage(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] bool showBleeding() const { return _showBleeding; }
  void setShowBleeding(bool bleeding);
  void deletePeriod(const CyclePeriod& period);
  void editPeriod(std::optional<CyclePeriod> period);
  [[nodiscard]] QStringList overviewTexts() const;
  [[nodiscard]] int historyRows() const;

 private:
  void rebuild();
  void run(std::function<void(std::function<void(std::optional<CycleError>)> done)> operation);

  Engine& _engine;
  CycleManager& _manager;
  bool _showBleeding = false;
  bool _busy = false;
  int _visibleCount = 20;
  QWidget* _body = nullptr;
  QVBoxLayout* _column = nullptr;
  QStringList _overview;
  int _rows = 0;
};
