#include "settings/usage_settings_snapshot.h"

#include "settings/settings_manager.h"

Json usageSettingsSnapshot(const SettingsManager& s) {
  const char* theme = s.themeMode() == AppThemeMode::light  ? "light"
                      : s.themeMode() == AppThemeMode::dark ? "dark"
                                                            : "system";
  const auto flag = [](bool v) { return std::string(v ? "true" : "false"); };
  return Json{{"theme", theme},
              {"color_preset", s.colorPresetKey().toStdString()},
              {"week_start", std::to_string(s.get(Setting::weekStart))},
              {"show_weather", flag(s.get(Setting::showWeatherInCalendar))},
              {"show_week_numbers", flag(s.get(Setting::showWeeks))},
              {"cloud_sync", flag(s.enableCloudSync())},
              {"notifications", flag(s.enableAppNotifications())},
              {"launch_at_startup", flag(s.launchAtStartup())},
              {"tray_icon", flag(s.enableTrayIcon())},
              {"todo_group", s.get(Setting::todoGroupTypeCache).toStdString()},
              {"note_display_mode", s.get(Setting::noteDisplayMode).toStdString()},
              {"haptic_feedback", flag(s.get(Setting::hapticFeedbackEnabled))},
              {"ai_smart_date", flag(s.get(Setting::aiSmartDateParseEnabled))},
              {"home_tab_mode", s.get(Setting::homeTabMode).toStdString()}};
}
