#include "settings/ui/record_settings_widget.h"

#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <QVBoxLayout>

RecordSettingsWidget::RecordSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent)
    : OvWidget(engine, parent) {
  const auto& s = engine.get<SettingsManager>();
  _chartType = s.get(Setting::recordDefaultChartType);
  _displayMode = s.get(Setting::recordDisplayMode);
  _rows = makeSettingsSectionRows(engine, this, isStandalonePage);
  rebuild();
}

QStringList RecordSettingsWidget::rowTitles() const { return settingRowTitles(_rows); }
QWidget* RecordSettingsWidget::row(const QString& title) const { return settingRowTitled(_rows, title); }

void RecordSettingsWidget::rebuild() {
  clearSettingRows(_rows);
  Engine& e = engine();
  auto add = [&](const QString& title, const QString& subtitle, QWidget* control, SettingRowStyle style) {
    auto* row = new SettingOptionTile(e, title, subtitle, control, {}, style);
    row->setAccessibleDescription(title);
    _rows->addWidget(row);
  };
  add(QStringLiteral("显示模式"), QStringLiteral("追踪列表的展示形式"),
      new SettingToggleGroup(e, _displayMode,
                             {{QStringLiteral("list"), QStringLiteral("列表模式")},
                              {QStringLiteral("grid"), QStringLiteral("宫格模式")}},
                             [this](const QVariant& v) { chooseDisplayMode(v.toString()); }),
      SettingRowStyle{.showDivider = true});
  add(QStringLiteral("默认图表类型"), QStringLiteral("打开记录详情时默认显示的图表样式"),
      new SettingToggleGroup(e, _chartType,
                             {{QStringLiteral("line"), QStringLiteral("折线图")},
                              {QStringLiteral("bar"), QStringLiteral("柱状图")}},
                             [this](const QVariant& v) { chooseChartType(v.toString()); }),
      {});
  _rows->addStretch(1);
}

// The tracker screens read these values when they next build: only the debounced save.
void RecordSettingsWidget::chooseDisplayMode(const QString& mode) {
  auto& s = engine().get<SettingsManager>();
  _displayMode = mode;
  s.set(Setting::recordDisplayMode, mode);
  rebuild();
}

void RecordSettingsWidget::chooseChartType(const QString& type) {
  auto& s = engine().get<SettingsManager>();
  _chartType = type;
  s.set(Setting::recordDefaultChartType, type);
  rebuild();
}
