#pragma once

#include "common/ui/ov_widget.h"
#include "home_widgets/appearance/widget_appearance_manager.h"

#include <QAbstractButton>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class HomeWidgetCatalogGallery;
class OvBoolControl;
class OvPickerButton;
class QLabel;
class QSlider;

// One theme choice of the widget settings: a checkable card that sketches a widget in the theme's colours.
class HomeWidgetThemeCard final : public QAbstractButton {
  Q_OBJECT

 public:
  HomeWidgetThemeCard(Engine& engine, WidgetTheme theme, QWidget* parent = nullptr);
  [[nodiscard]] WidgetTheme widgetTheme() const { return _theme; }
  // Drawn dark: `WidgetTheme` dark for the system's appearance.
  [[nodiscard]] bool cardIsDark() const;
  // 0 unselected … 1 selected: the border and shadow move between the two over 200 ms.
  [[nodiscard]] double selection() const;
  static constexpr int kSelectionMs = 200;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  WidgetTheme _theme;
  class OvTween* _selection = nullptr;
};

// The "桌面小组件" settings: the widget gallery as its first tab ("添加小组件") and the
// widgets' look and behaviour as its second ("外观与设置"). It keeps a working copy of
// the six values, read once when it is made; every change is written at once through
// the widget appearance and the settings store and asks the desktop widgets it
// concerns to reload.
class HomeWidgetSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  // Native widget kinds to reload; none means every kind.
  using Kinds = std::optional<QSet<QString>>;

  HomeWidgetSettingsWidget(Engine& engine, bool asPage, QWidget* parent = nullptr);

  [[nodiscard]] static const QSet<QString>& upcomingKinds();
  [[nodiscard]] static const QSet<QString>& calendarKinds();

  // Where reload requests go; the desktop widget pipeline (`WidgetManager::updateWidgetNow`) by default.
  void setReloadWidgets(std::function<void(const Kinds&)> reload) { _reload = std::move(reload); }

  [[nodiscard]] WidgetTheme theme() const { return _theme; }
  [[nodiscard]] double opacity() const { return _opacity; }
  [[nodiscard]] int upcomingDays() const { return _upcomingDays; }
  [[nodiscard]] bool previewIsDark() const;
  [[nodiscard]] HomeWidgetCatalogGallery* gallery() const { return _gallery; }
  [[nodiscard]] QSlider* opacitySlider() const { return _slider; }
  [[nodiscard]] QLabel* opacityLabel() const { return _percent; }
  [[nodiscard]] HomeWidgetThemeCard* themeCard(WidgetTheme theme) const;
  [[nodiscard]] OvPickerButton* upcomingPicker() const { return _picker; }
  [[nodiscard]] OvBoolControl* otherMonthSwitch() const { return _otherMonth; }
  [[nodiscard]] OvBoolControl* secondsSwitch() const { return _seconds; }
  [[nodiscard]] OvBoolControl* quickActionsSwitch() const { return _quickActions; }
  // Shows the tab at `index` (0 the gallery, 1 the settings).
  void showTab(int index);

  // The user's actions, as the controls report them.
  void chooseTheme(WidgetTheme theme);
  void chooseUpcomingDays(const QString& key);
  void setShowOtherMonth(bool on);
  void setShowSeconds(bool on);
  void setShowQuickActions(bool on);

 private:
  QWidget* buildSettingsTab(bool asPage);
  void save(const Kinds& kinds = std::nullopt);
  void showOpacity();
  void onSliderValue(int value);

  bool _asPage;
  WidgetTheme _theme;
  double _opacity;
  int _upcomingDays;
  bool _showOtherMonth;
  bool _infoShowQuickActions;
  bool _widgetShowSeconds;
  std::function<void(const Kinds&)> _reload;

  HomeWidgetCatalogGallery* _gallery = nullptr;
  QList<HomeWidgetThemeCard*> _cards;
  QSlider* _slider = nullptr;
  QLabel* _percent = nullptr;
  OvPickerButton* _picker = nullptr;
  OvBoolControl* _otherMonth = nullptr;
  OvBoolControl* _seconds = nullptr;
  OvBoolControl* _quickActions = nullptr;
  class QStackedWidget* _stack = nullptr;
  class OvTabController* _tabs = nullptr;
};

// The widget settings as a page of their own, with an app bar "桌面小组件".
class HomeWidgetSettingsPage final {
 public:
  [[nodiscard]] static QWidget* create(Engine& engine);
};
