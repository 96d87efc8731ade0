#include "settings/ui/basic_settings_widget.h"

#include "common/data/mobile_nav_tabs.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_picker_button.h"
#include "engine/engine.h"
#include "settings/popup_apply_settings.h"
#include "settings/desktop_switches.h"
#include "settings/settings_manager.h"
#include "common/ui/setting_rows.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace basic_settings_detail {

struct Choice {
  const char* value;
  const char* label;
};

constexpr Choice kDatePickerStyles[] = {{"calendar", "日历视图"}, {"dropdown", "下拉选择"}};
constexpr Choice kProgresses[] = {
    {"year", "年进度"}, {"month", "月进度"}, {"week", "周进度"}, {"day", "日进度"}, {"life", "人生进度"}};
constexpr Choice kAllDayModes[] = {{"__last__", "上次使用"}, {"false", "关"}, {"true", "开"}};
constexpr Choice kDesktopTabs[] = {{"__last__", "上次使用"}, {"overview", "我的主页"}, {"almanac", "月历"},
                                   {"course", "课程"},       {"todo", "待办"},          {"note", "便签"},
                                   {"record", "追踪"}};
// The desktop's start pages, each with its icon ("__last__" has none).
const char* desktopTabIcon(const QString& id) {
  static const std::pair<const char*, const char*> icons[] = {
      {"overview", "dashboard_outlined"},    {"almanac", "calendar_today"},       {"course", "school_outlined"},
      {"todo", "check_circle_outline"},      {"note", "sticky_note_2_outlined"},  {"record", "history"}};
  for (const auto& [tab, icon] : icons)
    if (id == QLatin1String(tab)) return icon;
  return nullptr;
}

// Under Wayland a program cannot keep its window out of the task bar.
bool dockRowAvailable() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace basic_settings_detail

namespace bsd = basic_settings_detail;

BasicSettingsWidget::BasicSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent)
    : OvWidget(engine, parent), _isStandalonePage(isStandalonePage) {
  const auto& s = engine.get<SettingsManager>();
  _hapticFeedbackEnabled = s.get(Setting::hapticFeedbackEnabled);
  _dateCardPriorityProgress = s.get(Setting::dateCardPriorityProgress);
  _datePickerStyle = s.get(Setting::datePickerStyle);
  _homeTabMode = s.get(Setting::homeTabMode);
  _formAllDayMode = s.get(Setting::formAllDayMode);

  _rows = makeSettingsSectionRows(engine, this, _isStandalonePage);
  rebuild();
}

QString BasicSettingsWidget::_tabLabel(const QString& id) {
  if (id == u"overview") return QStringLiteral("我的主页");
  if (id == u"__last__") return QStringLiteral("上次使用");
  if (auto tab = findNavTab(id)) return tab->label;
  return QStringLiteral("上次使用");
}

QString BasicSettingsWidget::_tabIcon(const QString& id) {
  if (id == u"overview") return QStringLiteral("dashboard_outlined");
  if (auto tab = findNavTab(id)) return tab->icon;
  return {};
}

QString BasicSettingsWidget::_allDayLabel(const QString& mode) {
  if (mode == u"true") return QStringLiteral("开");
  if (mode == u"false") return QStringLiteral("关");
  return QStringLiteral("上次使用");
}

QString BasicSettingsWidget::_dateCardPriorityLabel(const QString& value) {
  for (const auto& c : bsd::kProgresses)
    if (value == QLatin1String(c.value)) return QString::fromUtf8(c.label);
  return value;
}

QStringList BasicSettingsWidget::rowTitles() const { return settingRowTitles(_rows); }

QWidget* BasicSettingsWidget::row(const QString& title) const { return settingRowTitled(_rows, title); }

void BasicSettingsWidget::rebuild() {
  clearSettingRows(_rows);
  Engine& e = engine();
  const auto& s = e.get<SettingsManager>();
  const SettingRowStyle divided{.showDivider = true};
  auto add = [&](QWidget* row, const QString& title) {
    row->setAccessibleDescription(title);
    _rows->addWidget(row);
  };
  auto picker = [&](const QString& label, QList<OvPickerItem> items, const QString& selected,
                    std::function<void(const QString&)> onSelected, const QString& icon = {}) {
    auto* button = new OvPickerButton(e, label, std::move(items), selected, std::move(onSelected));
    OvPickerButton::Options options;
    options.maxWidth = 160;
    options.height = 32;
    if (!icon.isEmpty()) options.icon = OvIconSource(icon);
    button->setOptions(options);
    return button;
  };
  auto items = [](auto& choices) {
    QList<OvPickerItem> out;
    for (const auto& c : choices) out << OvPickerItem{QString::fromLatin1(c.value), QString::fromUtf8(c.label)};
    return out;
  };

  if (!_isStandalonePage) {
    add(new SettingSwitchTile(e, QStringLiteral("开机自启"), QStringLiteral("开启后，系统启动时自动运行本软件"),
                              s.launchAtStartup(), [this](bool v) { setLaunchAtStartup(v); }, divided),
        QStringLiteral("开机自启"));
    add(new SettingSwitchTile(e, QStringLiteral("菜单栏时钟"), QStringLiteral("关闭后将不在系统任务栏显示时钟图标"),
                              s.enableTrayIcon(), [this](bool v) { setEnableTrayIcon(v); }, divided),
        QStringLiteral("菜单栏时钟"));
    if (s.enableTrayIcon() && bsd::dockRowAvailable())
      add(new SettingSwitchTile(e, QStringLiteral("Dock 图标"),
                                QStringLiteral("关闭后主窗口不在 Dock 栏显示图标（需开启菜单栏时钟）"), s.showDockIcon(),
                                [this](bool v) { setShowDockIcon(v); }, divided),
          QStringLiteral("Dock 图标"));
    _rows->addSpacing(12);
  }

  QList<SettingToggleOption> styles;
  for (const auto& c : bsd::kDatePickerStyles)
    styles << SettingToggleOption{QString::fromLatin1(c.value), QString::fromUtf8(c.label)};
  add(new SettingOptionTile(e, QStringLiteral("日期选择器风格"), QStringLiteral("新建日程/待办等纯公历日期选择使用的交互样式"),
                            new SettingToggleGroup(e, _datePickerStyle, styles,
                                                   [this](const QVariant& v) { chooseDatePickerStyle(v.toString()); }),
                            {}, divided),
      QStringLiteral("日期选择器风格"));
  add(new SettingOptionTile(e, QStringLiteral("日期卡片显示进度"), QStringLiteral("日期详情卡片中第一个展示的进度类型"),
                            picker(_dateCardPriorityLabel(_dateCardPriorityProgress), items(bsd::kProgresses),
                                   _dateCardPriorityProgress, [this](const QString& v) { chooseDateCardPriority(v); }),
                            {}, divided),
      QStringLiteral("日期卡片显示进度"));
  if (_isStandalonePage) {
    add(new SettingSwitchTile(e, QStringLiteral("触感反馈"), QStringLiteral("操作时震动反馈（如拖动、点击等）"),
                              _hapticFeedbackEnabled, [this](bool v) { setHapticFeedback(v); }, divided),
        QStringLiteral("触感反馈"));
    _rows->addSpacing(18);
  }
  // The start pages, each with its icon, and the chosen one's icon on the button.
  QList<OvPickerItem> tabs;
  if (_isStandalonePage) {
    tabs << OvPickerItem{QStringLiteral("__last__"), QStringLiteral("上次使用")};
    for (const QString& id : s.mobileNavTabs())
      if (auto tab = findNavTab(id)) tabs << OvPickerItem{tab->id, tab->label, OvIconSource(tab->icon)};
  } else {
    for (const auto& c : bsd::kDesktopTabs) {
      OvPickerItem item{QString::fromLatin1(c.value), QString::fromUtf8(c.label)};
      if (const char* icon = bsd::desktopTabIcon(item.key)) item.icon = OvIconSource(QString::fromLatin1(icon));
      tabs << item;
    }
  }
  add(new SettingOptionTile(e, QStringLiteral("启动页面"), QStringLiteral("启动 App 时默认显示的页面"),
                            picker(_tabLabel(_homeTabMode), tabs, _homeTabMode,
                                   [this](const QString& v) { chooseHomeTab(v); }, _tabIcon(_homeTabMode)),
                            {}, divided),
      QStringLiteral("启动页面"));
  add(new SettingOptionTile(e, QStringLiteral("全天状态"), QStringLiteral("新建日程/待办时的默认全天状态"),
                            picker(_allDayLabel(_formAllDayMode), items(bsd::kAllDayModes), _formAllDayMode,
                                   [this](const QString& v) { chooseAllDayMode(v); })),
      QStringLiteral("全天状态"));
  _rows->addStretch(1);
}

void BasicSettingsWidget::setLaunchAtStartup(bool value) {
  QPointer<BasicSettingsWidget> self(this);
  engine().get<DesktopSwitches>().setLaunchAtStartup(value, [self](const QString& error) {
    if (!self) return;
    // The login item refused: the switch shows the stored value again, and why.
    if (!error.isEmpty()) self->engine().get<AdaptiveOperationFeedback>().error(self, error);
    self->rebuild();
  });
}

void BasicSettingsWidget::setEnableTrayIcon(bool value) {
  QPointer<BasicSettingsWidget> self(this);
  engine().get<DesktopSwitches>().setEnableTrayIcon(value, [self] {
    if (self) self->rebuild();
  });
}

void BasicSettingsWidget::setShowDockIcon(bool value) {
  QPointer<BasicSettingsWidget> self(this);
  engine().get<DesktopSwitches>().setShowDockIcon(value, [self] {
    if (self) self->rebuild();
  });
}

void BasicSettingsWidget::chooseDateCardPriority(const QString& value) {
  _dateCardPriorityProgress = value;
  engine().get<SettingsManager>().set(Setting::dateCardPriorityProgress, value);
  notifyPopupApplySettings(engine());
  rebuild();
}

void BasicSettingsWidget::chooseHomeTab(const QString& id) {
  _homeTabMode = id;
  engine().get<SettingsManager>().set(Setting::homeTabMode, id);
  rebuild();
}

void BasicSettingsWidget::chooseAllDayMode(const QString& mode) {
  _formAllDayMode = mode;
  engine().get<SettingsManager>().set(Setting::formAllDayMode, mode);
  rebuild();
}

void BasicSettingsWidget::chooseDatePickerStyle(const QString& style) {
  _datePickerStyle = style;
  engine().get<SettingsManager>().set(Setting::datePickerStyle, style);
  rebuild();
}

void BasicSettingsWidget::setHapticFeedback(bool value) {
  _hapticFeedbackEnabled = value;
  engine().get<SettingsManager>().set(Setting::hapticFeedbackEnabled, value);
  rebuild();
}
