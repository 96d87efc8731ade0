#pragma once

#include "common/ui/ov_widget.h"

#include <QStringList>

class QVBoxLayout;

// The phone page "底部导航栏": which tabs the bottom bar shows (two to five of the
// catalogue) and in which order, back to the default five, and, where the assistant
// is offered, its button at the bar's left end. Each change is saved at once.
class NavTabSettingsPage final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int minTabs = 2;
  static constexpr int maxTabs = 5;

  explicit NavTabSettingsPage(Engine& engine, QWidget* parent = nullptr);
  // The full page: the settings' phone page frame with "恢复默认" in its title bar.
  [[nodiscard]] static QWidget* asPage(Engine& engine);

  [[nodiscard]] const QStringList& enabledIds() const { return _enabledIds; }
  [[nodiscard]] bool showAiButton() const { return _showAiButton; }
  // The catalogue entries not enabled, in catalogue order.
  [[nodiscard]] QStringList availableIds() const;
  [[nodiscard]] bool canRemove() const { return _enabledIds.size() > minTabs; }
  [[nodiscard]] bool canAdd() const { return _enabledIds.size() < maxTabs; }
  // The header texts, as shown.
  [[nodiscard]] QString enabledHeaderTrailing() const;
  [[nodiscard]] QString availableHeaderTrailing() const;
  [[nodiscard]] bool aiSectionShown() const { return _aiSection != nullptr; }
  // The row of an enabled tab, for dragging.
  [[nodiscard]] QWidget* enabledRow(const QString& id) const;

  void _addTab(const QString& id);
  void _removeTab(const QString& id);
  // Moves the id at `oldIndex` to `newIndex` (counted after the move).
  void _onReorder(int oldIndex, int newIndex);
  void _resetToDefault();
  void setShowAiButton(bool value);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  void _save();

  QStringList _enabledIds;
  bool _showAiButton;
  QVBoxLayout* _rows = nullptr;
  QWidget* _enabledList = nullptr;
  QWidget* _aiSection = nullptr;
  bool _phone = true;
};
