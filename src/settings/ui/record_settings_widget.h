#pragma once

#include "common/ui/ov_widget.h"

class QVBoxLayout;

// The section "追踪设置": how the tracker list shows its records and which chart a
// record's detail page opens with. Copies the settings when it is made and stores
// each change at once with the debounced save.
class RecordSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  RecordSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent = nullptr);

  [[nodiscard]] QStringList rowTitles() const;
  [[nodiscard]] QWidget* row(const QString& title) const;

  void chooseDisplayMode(const QString& mode);
  void chooseChartType(const QString& type);

 private:
  void rebuild();

  QString _chartType;
  QString _displayMode;
  QVBoxLayout* _rows;
};
