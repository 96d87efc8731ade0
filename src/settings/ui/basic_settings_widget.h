#pragma once

#include "common/ui/ov_widget.h"

#include <QString>

class QVBoxLayout;

// The first settings section ("软件设置"; the phone page "基础设置"): launch at
// login, the menu-bar clock and the Dock icon (desktop shell only), the date
// pickers' style, the date card's first progress, haptic feedback (phone page only),
// the start page and the all-day state of new items. It copies the settings when it
// is made and writes each change straight into the settings store.
class BasicSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  BasicSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent = nullptr);

  // The row titles as shown, top to bottom.
  [[nodiscard]] QStringList rowTitles() const;
  [[nodiscard]] QWidget* row(const QString& title) const;

  [[nodiscard]] static QString _tabLabel(const QString& id);
  [[nodiscard]] static QString _tabIcon(const QString& id);
  [[nodiscard]] static QString _allDayLabel(const QString& mode);
  [[nodiscard]] static QString _dateCardPriorityLabel(const QString& value);

  // The window switches, as their rows do them (tests and keyboard use).
  void setLaunchAtStartup(bool value);
  void setEnableTrayIcon(bool value);
  void setShowDockIcon(bool value);
  void chooseDateCardPriority(const QString& value);
  void chooseHomeTab(const QString& id);
  void chooseAllDayMode(const QString& mode);
  void chooseDatePickerStyle(const QString& style);
  void setHapticFeedback(bool value);

 private:
  void rebuild();

  bool _isStandalonePage;
  bool _hapticFeedbackEnabled;
  QString _dateCardPriorityProgress;
  QString _datePickerStyle;
  QString _homeTabMode;
  QString _formAllDayMode;
  QVBoxLayout* _rows = nullptr;
};
