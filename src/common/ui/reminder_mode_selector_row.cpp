#include "common/ui/reminder_mode_selector_row.h"

#include "common/ui/ov_app_bar_action_button.h"

#include <QBoxLayout>
#include <QLabel>

ReminderModeSelectorRow::ReminderModeSelectorRow(Engine& engine, const QString& label, QVariant value,
                                                 QList<OvSegmentedOption> options,
                                                 std::function<void(const QVariant&)> onChanged,
                                                 std::function<void()> onSettings, bool settingsActive,
                                                 const QString& settingsTooltip, double labelWidth, QWidget* parent)
    : OvWidget(engine, parent), _settingsActive(settingsActive) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _label = new QLabel(label, this);
  _label->setFixedWidth(qRound(labelWidth));
  row->addWidget(_label);
  row->addSpacing(12);
  _selector = new OvSegmentedControl(engine, std::move(options), std::move(value), std::move(onChanged), this);
  row->addWidget(_selector, 1, Qt::AlignLeft);
  if (onSettings) {
    row->addSpacing(8);
    OvAppBarActionButton::Options o;
    o.buttonSize = 28;
    o.iconSize = 16;
    o.foregroundColor = settingsActive ? scheme().primary : scheme().onSurfaceVariant;
    _settings = OvAppBarActionButton::icon(engine, OvIcon::gear, std::move(onSettings), settingsTooltip, o, this);
    row->addWidget(_settings);
  }
  themeChanged();
}

void ReminderModeSelectorRow::setSettingsActive(bool active) {
  if (_settingsActive == active) return;
  _settingsActive = active;
  colourSettings();
}

void ReminderModeSelectorRow::colourSettings() {
  if (!_settings) return;
  OvAppBarActionButton::Options o;
  o.buttonSize = 28;
  o.iconSize = 16;
  o.foregroundColor = _settingsActive ? scheme().primary : scheme().onSurfaceVariant;
  _settings->setOptions(o);
}

void ReminderModeSelectorRow::themeChanged() {
  colourSettings();
  _label->setFont(uiFont(12));
  QPalette pal = _label->palette();
  pal.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
  _label->setPalette(pal);
}
