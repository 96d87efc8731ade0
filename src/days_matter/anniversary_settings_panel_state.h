#pragma once

#include "calendar/event/special_event_data.h"
#include "picker/date_info.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A milestone template: the start-day rule and its nodes.
struct AnniversaryTemplate {
  QString name;
  bool includeStart = false;
  QList<AnniversaryNode> nodes;
};

// The milestone block of the special-day editor without its screen: the
// yearly and milestone switches, the template choice and the inline node
// editor. It owns no settings: every change goes to `onChanged` as a new
// settings value, which the editor stores and hands back.
class AnniversarySettingsPanelState final {
 public:
  static inline const QString customPreset = QStringLiteral("自定义纪念");
  static const QList<AnniversaryTemplate>& templates();

  AnniversarySettingsPanelState(AnniversarySettings settings, std::function<void(const AnniversarySettings&)> onChanged)
      : settings(std::move(settings)), _onChanged(std::move(onChanged)) {}

  AnniversarySettings settings;
  std::optional<DateInfo> origin;
  // The node editor's two fields, as typed.
  QString daysText;
  QString labelText;

  std::optional<QString> _preset;
  std::optional<QString> _error;
  bool _editorOpen = false;
  std::optional<int> _editingDays;

  // The template shown: the one chosen here, else the one the settings match, else custom.
  [[nodiscard]] QString _selectedPreset() const;
  void _selectPreset(const QString& name);
  void _change(const AnniversarySettings& next, bool custom = false);
  // Adds or replaces the node in the editor; false (with `_error` set) when refused.
  bool _add();
  void _beginEdit(const std::optional<AnniversaryNode>& node);
  void _closeEditor();
  // Before saving: a half-typed node is added (false when refused); an empty new one is dropped.
  [[nodiscard]] bool commitPendingNode();

  void setAnnual(bool on) { _change(settings.copyWith({.annual = on})); }
  void setEnabled(bool on) { _change(settings.copyWith({.enabled = on})); }
  void setIncludeStart(bool on) { _change(settings.copyWith({.includeStart = on}), true); }
  void setReminder(int reminder) { _change(settings.copyWith({.reminder = reminder})); }
  void removeNode(int days);

  // What a node row says under its label, and whether that is an error.
  struct NodeDate {
    QString text;
    bool error = false;
  };
  [[nodiscard]] NodeDate nodeDate(const AnniversaryNode& node) const;
  // "不提醒", "当天 09:00", "提前1天及当天".
  [[nodiscard]] static QString reminderText(int reminder);

 private:
  std::function<void(const AnniversarySettings&)> _onChanged;
};
