#include "days_matter/anniversary_settings_panel_state.h"

#include "common/single_line_title.h"

#include <algorithm>

const QList<AnniversaryTemplate>& AnniversarySettingsPanelState::templates() {
  static const QList<AnniversaryTemplate> all = {
      {QStringLiteral("恋爱纪念"), false, {{100, QStringLiteral("百日")}, {520, QStringLiteral("520天")}, {1000, QStringLiteral("千日")}}},
      {QStringLiteral("追思纪念"), true, {{7, QStringLiteral("头七")}, {49, QStringLiteral("七七")}, {100, QStringLiteral("百日")}}},
      {QStringLiteral("结婚纪念"), false,
       {{100, QStringLiteral("新婚百日")}, {365, QStringLiteral("婚后365天")}, {1000, QStringLiteral("婚后千日")}}},
      {QStringLiteral("宝宝成长"), false,
       {{30, QStringLiteral("出生30天")}, {100, QStringLiteral("百日")}, {365, QStringLiteral("出生365天")}}},
      {QStringLiteral("入职纪念"), false,
       {{30, QStringLiteral("入职30天")}, {100, QStringLiteral("入职百日")}, {365, QStringLiteral("入职365天")}}},
  };
  return all;
}

QString AnniversarySettingsPanelState::_selectedPreset() const {
  if (_preset) return *_preset;
  for (const AnniversaryTemplate& t : templates()) {
    if (t.includeStart != settings.includeStart || t.nodes.size() != settings.nodes.size()) continue;
    const bool same = std::all_of(t.nodes.begin(), t.nodes.end(), [&](const AnniversaryNode& node) {
      return settings.nodes.contains(node);
    });
    if (same) return t.name;
  }
  return customPreset;
}

void AnniversarySettingsPanelState::_selectPreset(const QString& name) {
  _preset = name;
  if (name == customPreset) return;
  for (const AnniversaryTemplate& t : templates()) {
    if (t.name != name) continue;
    _closeEditor();
    _change(settings.copyWith({.includeStart = t.includeStart, .nodes = t.nodes}));
    return;
  }
}

void AnniversarySettingsPanelState::_change(const AnniversarySettings& next, bool custom) {
  _error.reset();
  if (custom) _preset = customPreset;
  settings = next;
  if (_onChanged) _onChanged(settings);
}

bool AnniversarySettingsPanelState::_add() {
  bool ok = false;
  const int days = daysText.trimmed().toInt(&ok);
  auto refuse = [this](const QString& message) {
    _error = message;
    return false;
  };
  if (!ok || days < 1 || days > AnniversarySettings::maxDays) return refuse(QStringLiteral("请输入 1–36500 之间的天数"));
  for (const AnniversaryNode& node : settings.nodes)
    if (node.days == days && node.days != _editingDays) return refuse(QStringLiteral("该天数已添加"));
  if (!_editingDays && settings.nodes.size() >= AnniversarySettings::maxNodes)
    return refuse(QStringLiteral("最多可设置 32 个纪念日期"));
  QString label = AnniversarySettings::clampLabel(SingleLineTitle::trim(labelText));
  if (label.isEmpty()) label = QString::number(days) + QStringLiteral("天");
  QList<AnniversaryNode> nodes;
  for (const AnniversaryNode& node : settings.nodes)
    if (node.days != _editingDays) nodes << node;
  nodes << AnniversaryNode{days, label};
  std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.days < b.days; });
  _change(settings.copyWith({.nodes = nodes}), true);
  _closeEditor();
  return true;
}

void AnniversarySettingsPanelState::_beginEdit(const std::optional<AnniversaryNode>& node) {
  _editorOpen = true;
  _editingDays = node ? std::optional<int>(node->days) : std::nullopt;
  daysText = node ? QString::number(node->days) : QString();
  labelText = node ? node->label : QString();
  _error.reset();
}

void AnniversarySettingsPanelState::_closeEditor() {
  _editorOpen = false;
  _editingDays.reset();
  _error.reset();
  daysText.clear();
  labelText.clear();
}

bool AnniversarySettingsPanelState::commitPendingNode() {
  if (!_editorOpen) return true;
  if (_editingDays || !daysText.isEmpty() || !labelText.isEmpty()) return _add();
  _closeEditor();
  return true;
}

void AnniversarySettingsPanelState::removeNode(int days) {
  if (_editingDays == days) _closeEditor();
  QList<AnniversaryNode> nodes;
  for (const AnniversaryNode& node : settings.nodes)
    if (node.days != days) nodes << node;
  _change(settings.copyWith({.nodes = nodes}), true);
}

AnniversarySettingsPanelState::NodeDate AnniversarySettingsPanelState::nodeDate(const AnniversaryNode& node) const {
  if (!origin) return {QStringLiteral("待选择起始日期"), false};
  const auto date = settings.date(origin->year, origin->month, origin->day, origin->isLunar, origin->isLeapMonth, node);
  if (!date) return {QStringLiteral("日期超出支持范围"), true};
  return {QStringLiteral("%1年%2月%3日").arg(date->year()).arg(date->month()).arg(date->day()), false};
}

QString AnniversarySettingsPanelState::reminderText(int reminder) {
  switch (reminder) {
    case 0: return QStringLiteral("不提醒");
    case 2: return QStringLiteral("提前1天及当天");
    default: return QStringLiteral("当天 09:00");
  }
}
