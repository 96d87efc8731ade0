#pragma once

#include "common/ui/ov_widget.h"

class AutomationSettingsWidget;
class QVBoxLayout;

// The section "智能设置": recognising dates typed into titles and removing them
// from the saved title, the screenshot and clipboard watchers (offers of the
// assistant panel when it opens), then the automation block.
class AISettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  AISettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent = nullptr);

  [[nodiscard]] QStringList rowTitles() const;
  [[nodiscard]] QWidget* row(const QString& title) const;
  [[nodiscard]] AutomationSettingsWidget* automation() const { return _automation; }

  void setSmartDateParse(bool value);
  void setStripDateFromTitle(bool value);
  void setAutoWatchScreenshot(bool value);
  void setAutoWatchClipboard(bool value);

 private:
  void rebuild();

  bool _aiSmartDateParseEnabled;
  bool _aiStripDateFromTitle;
  bool _autoWatchScreenshot;
  bool _autoWatchClipboard;
  QVBoxLayout* _rows;
  QVBoxLayout* _switches;
  AutomationSettingsWidget* _automation = nullptr;
};
