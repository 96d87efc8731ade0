#pragma once

#include "calendar/event/calendar_event_color_mode.h"
#include "engine/change_counter.h"
#include "platform/hot_key.h"
#include "settings/hotkey_status.h"
#include "settings/setting_key.h"
#include "sync/cloud_sync_module.h"
#include "utils/date_time.h"
#include "utils/baike_fallback.h"
#include "utils/json.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class EventReminder;
class PreferencesStore;
struct AppColorPreset;
struct AppImageThemePreset;
struct ColorScheme;
struct UserRemoteSettings;

enum class AppThemeMode { system = 0, light = 1, dark = 2 };
enum class TrainTicketFontSize { small = 0, medium = 1, large = 2 };

// The app-wide settings of one window engine, over the preferences store: every
// setting with its default and bounds, a debounced full save, and three change
// channels (the listeners of `changed`, `themeChangeNotifier`, `cloudSyncChanges`).
// Only the main window's engine writes; the others set `preferencesReadOnly`.
class SettingsManager final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;
  using AsyncHook = std::function<void(Done)>;

  explicit SettingsManager(Engine& engine);
  ~SettingsManager() override;

  // ---- Store core -------------------------------------------------------------

  // Main window start-up: loads, then creates the missing window hotkeys (saving
  // them at once); `GlobalHotkeys` registers them after.
  void init(Done done = {});
  // Reads every setting; a stored value of the wrong type, unreadable or out of
  // its enumeration counts as absent and gives the default.
  void loadFromPrefs();
  // Writes every setting at once (a full snapshot), then the menu-bar clock style.
  // Nothing while `preferencesReadOnly`.
  void saveToPrefs(Done done = {});
  // The same, telling whether the preferences store took the settings.
  void saveToPrefsReporting(std::function<void(bool saved)> done);
  // (Re)starts the 300 ms timer that ends in one `saveToPrefs`.
  void saveToPrefsDebounced();
  // The reminder channels as the account service holds them: WeChat and email
  // saved after the debounce, the app's own switch through its setter.
  void applyRemoteNotifyFlags(const UserRemoteSettings& settings);
  // Cancels the pending save and starts one now, without waiting for it.
  void _persistCriticalSettingsNow();
  // Exit: cancels the pending save and waits for a full save.
  void uninit(Done done = {});
  // Writes only the six to-do page keys.
  void saveTodoViewCache(Done done = {});

  void notifyChanged();
  void notifyCalendarChanged();
  // Theme changes reach the theme through `themeChangeNotifier`, not the listeners.
  void notifyThemeChanged();

  [[nodiscard]] bool hasPendingSave() const { return _saveTimer.isActive(); }
  static constexpr int saveDebounceMs = 300;

  bool preferencesReadOnly = false;
  qint64 settingsRevision = 0;
  qint64 calendarRevision = 0;
  ChangeCounter themeChangeNotifier;
  ChangeCounter cloudSyncChanges;
  [[nodiscard]] qint64 cloudSyncRevision() const { return cloudSyncChanges.value(); }
  // Local reminder scheduling is always on; sent as "local_route_enabled".
  static constexpr bool _localReminderRouteEnabled = true;

  // ---- The key table ------------------------------------------------------------

  // Every stored setting with its key, type, default, bounds and channel, in the order
  // a save writes them (settings_key_table.cpp).
  [[nodiscard]] static QList<SettingKey> declaredKeys();
  struct KeyBinding;

  // Typed setters of the plain settings below: bound the value as its key says and, when
  // it changed, raise the key's notice and save (debounced). True when it changed.
  bool set(bool SettingsManager::*field, bool value);
  bool set(int SettingsManager::*field, int value);
  bool set(qint64 SettingsManager::*field, qint64 value);
  bool set(double SettingsManager::*field, double value);
  bool set(QString SettingsManager::*field, const QString& value);
  bool set(std::optional<qint64> SettingsManager::*field, std::optional<qint64> value);
  bool set(std::optional<QString> SettingsManager::*field, std::optional<QString> value);
  bool set(std::optional<DateTime> SettingsManager::*field, std::optional<DateTime> value);

  // ---- Plain settings (defaults in the key table; change them with `set`) -------

  // Desktop shell and start page
  bool hapticFeedbackEnabled;
  QString datePickerStyle;
  bool macMenuBarTipShown;
  QString homeTabMode = QStringLiteral("__last__");
  qint64 homeTabCache;
  QString lastDesktopTabId = QStringLiteral("calendar");
  QString lastMobileTabId = QStringLiteral("almanac");

  // Calendar display
  bool showMonthHeader;
  bool showTableBorder;
  bool autoScrollSnap;
  bool showWeeks;
  bool showOtherMonthDates;
  bool enableMultiEventDots;
  bool dimExpiredEvents;
  bool showWeatherInCalendar;
  bool showSanfuShujiuInCalendar;
  bool showCompletedTodosInCalendar;
  CalendarEventColorMode calendarEventColorMode = CalendarEventColorMode::soft;
  int weekStart;  // 1 = Monday … 7 = Sunday
  std::optional<DateTime> customWeekStartDate;
  std::optional<DateTime> customWeekEndDate;
  double dayFontSize;
  double lunarFontSize;

  // Week view
  bool weekViewDoubleTapToCreate;
  bool weekViewShowDescription;
  bool weekViewShowLocation;
  bool weekViewShowTime;

  // Desktop widgets
  bool infoWidgetShowQuickActions;

  // Notifications
  bool enableWeChatNotifications;
  bool enableEmailNotifications;

  // To-dos and the to-do page
  bool todoCompletionSoundEnabled;
  bool todoExpandSubtasksDefault;
  bool todoCustomSortEnabled;
  bool welcomeTipsShown;
  QString todoItemTitleLines;
  QString todoGroupTypeCache;
  QString todoBoardGroupByCache;
  QString todoBoardLayoutCache;
  QString todoBoardColumnSortCache;
  QString todoViewCache;
  bool todoTagMatchAll;

  // New-item defaults
  QString formReminderMode = QStringLiteral("__last__");
  QString formReminderModeAllDay;
  QString formAllDayMode = QStringLiteral("__last__");
  QString formPriorityMode = QStringLiteral("__last__");
  QString formTagsMode = QStringLiteral("__last__");
  QString formListMode = QStringLiteral("__last__");
  bool rememberFormEventCategory;
  QString defaultEventCalendarId;

  // Remembered last choices
  bool lastAllDaySelection;  // a fresh install starts new items timed
  std::optional<qint64> lastReminderMinutesNormal;
  std::optional<qint64> lastReminderMinutesFullDay;
  std::optional<qint64> lastAllDayReminderDaysBefore;
  qint64 lastTodoPriority;
  QStringList lastTodoTagIds;
  QString lastTodoListId;
  bool lastTodoHasTime;
  QString lastEventCategoryId;

  // Assistant and automation
  bool autoWatchScreenshot;
  bool autoWatchClipboard;
  bool aiSmartDateParseEnabled;
  bool aiStripDateFromTitle;
  std::optional<QString> defaultAIGenCategoryId;
  bool enableMcpTools;
  bool enableCliTools;
  bool screenCaptureHotkeyEnabled;
  bool voiceInputHotkeyEnabled;
  bool textSelectionHotkeyEnabled;

  // Notes
  QString noteSortMode;
  qint64 notePreviewLines;
  QString noteDisplayMode;
  bool noteListCollapsed;
  double noteBrowserListWidth = 420;

  // Records
  QString recordDefaultChartType;
  QString recordDisplayMode;
  bool recordListCollapsed;

  // ---- Settings with setters of their own ---------------------------------------

  [[nodiscard]] static QList<int> _normalizeWeekendRestShowTypes(const QList<int>& types);
  [[nodiscard]] QList<int> weekendRestShowTypes() const { return _weekendRestShowTypes; }
  void setWeekendRestShowTypes(const QList<int>& types);
  [[nodiscard]] bool weekendRestShowSaturday() const { return _weekendRestShowTypes.contains(1); }
  [[nodiscard]] bool weekendRestShowSunday() const { return _weekendRestShowTypes.contains(2); }
  [[nodiscard]] bool weekendRestUseBigSmallWeeks() const { return _weekendRestShowTypes.contains(3); }
  [[nodiscard]] bool weekendRestEnabled() const { return !_weekendRestShowTypes.isEmpty(); }
  // The stored first big week's date, or today, at local midnight.
  [[nodiscard]] DateTime weekendRestBigSmallWeekStartDate() const;
  [[nodiscard]] const std::optional<DateTime>& storedWeekendRestBigSmallWeekStartDate() const {
    return _weekendRestBigSmallWeekStartDate;
  }
  void setWeekendRestBigSmallWeekStartDate(const DateTime& value);
  [[nodiscard]] QStringList getWeekList() const;

  [[nodiscard]] bool trainTicketCalendarEnabled() const { return _trainTicketCalendarEnabled; }
  [[nodiscard]] TrainTicketFontSize trainTicketFontSize() const { return _trainTicketFontSize; }
  [[nodiscard]] bool trainTicketOnlyHoliday() const { return _trainTicketOnlyHoliday; }
  [[nodiscard]] int trainTicketPresaleDays() const { return _trainTicketPresaleDays; }
  void updateTrainTicketCalendar(bool enabled, TrainTicketFontSize fontSize, bool onlyHoliday, int presaleDays);

  [[nodiscard]] static QStringList defaultMobileNavTabs();
  [[nodiscard]] QStringList mobileNavTabs() const;
  void setMobileNavTabs(const QStringList& ids);

  [[nodiscard]] Json yearPrintAppearance() const { return _yearPrintAppearance; }
  void setYearPrintAppearance(const Json& appearance);

  [[nodiscard]] bool enableAppNotifications() const { return _enableAppNotifications; }
  // Switching off cancels every scheduled local notification, without waiting.
  void setEnableAppNotifications(bool value);
  // Installed by the shell: cancels all local notifications of the notification
  // manager and reports an error text (empty on success).
  std::function<void(std::function<void(const QString& error)>)> cancelAllLocalNotifications;

  [[nodiscard]] int calendarFontWeightIndex() const { return _calendarFontWeightIndex; }
  void setCalendarFontWeightIndex(int value);
  [[nodiscard]] const QString& daySelectionShape() const { return _daySelectionShape; }
  void setDaySelectionShape(const QString& value);
  [[nodiscard]] bool yearViewShowLunar() const { return _yearViewShowLunar; }
  void setYearViewShowLunar(bool value);
  [[nodiscard]] bool yearViewShowWorkBadges() const { return _yearViewShowWorkBadges; }
  void setYearViewShowWorkBadges(bool value);
  [[nodiscard]] const QString& dateCardPriorityProgress() const { return _dateCardPriorityProgress; }
  void setDateCardPriorityProgress(const QString& value);
  [[nodiscard]] bool widgetShowSeconds() const { return _widgetShowSeconds; }
  void setWidgetShowSeconds(bool value);
  [[nodiscard]] bool showMobileAiButton() const { return _showMobileAiButton; }
  void setShowMobileAiButton(bool value);
  [[nodiscard]] int upcomingWidgetDays() const { return _upcomingWidgetDays; }
  void setUpcomingWidgetDays(int value);
  [[nodiscard]] double calendarSidebarWidth() const { return _calendarSidebarWidth; }
  void setCalendarSidebarWidth(double value);
  [[nodiscard]] double todoSidebarWidth() const { return _todoSidebarWidth; }
  void setTodoSidebarWidth(double value);
  [[nodiscard]] double noteListWidth() const { return _noteListWidth; }
  void setNoteListWidth(double value);
  [[nodiscard]] double recordListWidth() const { return _recordListWidth; }
  void setRecordListWidth(double value);
  [[nodiscard]] double weekViewAllDayAreaHeight() const { return _weekViewAllDayAreaHeight; }
  void setWeekViewAllDayAreaHeight(double value);
  [[nodiscard]] int allDayReminderHour() const { return _allDayReminderHour; }
  void setAllDayReminderHour(int value);
  [[nodiscard]] bool noteListTitleOnly() const { return _noteListTitleOnly; }
  void setNoteListTitleOnly(bool value);
  [[nodiscard]] bool recordHeatmapExpanded() const { return _recordHeatmapExpanded; }
  void setRecordHeatmapExpanded(bool value);
  [[nodiscard]] bool noteEditorDetached() const { return _noteEditorDetached; }
  void setNoteEditorDetached(bool value);
  [[nodiscard]] const QString& todoCompletionSound() const { return _todoCompletionSound; }
  void setTodoCompletionSound(const QString& value);

  // ---- Popup snapshot ----------------------------------------------------------------

  // The display settings the popup window shows, as one map (45 entries).
  [[nodiscard]] Json exportPopupSnapshot() const;
  // Takes such a map into this engine's settings without saving; an empty map does nothing.
  void applyPopupSnapshot(const Json& snapshot);

  // ---- System hotkeys and desktop switches -------------------------------------------

  [[nodiscard]] static HotKey defaultShowMainWindowHotkey();
  [[nodiscard]] static HotKey defaultOpenPopupCalendarHotkey();
  [[nodiscard]] static HotKey defaultScreenCaptureHotkey();
  [[nodiscard]] static HotKey defaultVoiceInputHotkey();
  [[nodiscard]] static HotKey defaultTextSelectionHotkey();
  // The assistant hotkeys' defaults before Linux had its own (Control+Shift+S, V, E:
  // "Save As", terminal paste and others on Linux desktops).
  [[nodiscard]] static HotKey formerDefaultScreenCaptureHotkey();
  [[nodiscard]] static HotKey formerDefaultVoiceInputHotkey();
  [[nodiscard]] static HotKey formerDefaultTextSelectionHotkey();

  [[nodiscard]] const std::optional<HotKey>& showMainWindowHotkey() const { return _showMainWindowHotkey; }
  [[nodiscard]] const std::optional<HotKey>& openPopupCalendarHotkey() const { return _openPopupCalendarHotkey; }
  [[nodiscard]] const HotKey& screenCaptureHotkey() const { return _screenCaptureHotkey; }
  [[nodiscard]] const HotKey& voiceInputHotkey() const { return _voiceInputHotkey; }
  [[nodiscard]] const HotKey& textSelectionHotkey() const { return _textSelectionHotkey; }

  // The stored combination of a hotkey (empty: a cleared window hotkey).
  [[nodiscard]] std::optional<HotKey> storedHotkey(AppHotkey which) const;
  // Stores a recorded combination, or clears it (empty): a window hotkey is saved at
  // once; an assistant hotkey is switched on, or back to its default and off, and
  // saved debounced. `GlobalHotkeys` registers it with the desktop.
  void storeHotkey(AppHotkey which, std::optional<HotKey> hotKey);

  // `DesktopSwitches` changes these three and carries them out on the desktop.
  [[nodiscard]] bool enableTrayIcon() const { return _enableTrayIcon; }
  [[nodiscard]] bool showDockIcon() const { return _showDockIcon; }
  [[nodiscard]] bool launchAtStartup() const { return _launchAtStartup; }

  // ---- New-item defaults ---------------------------------------------------------------

  [[nodiscard]] std::optional<qint64> resolveFormReminderMinutes() const;
  [[nodiscard]] std::optional<EventReminder> resolveAllDayReminder() const;
  [[nodiscard]] static EventReminder buildAllDayReminder(int daysBefore, int hour);
  [[nodiscard]] std::optional<QList<EventReminder>> resolveSubscriptionDefaultReminders(bool allDay) const;
  [[nodiscard]] bool resolveFormAllDay() const;
  [[nodiscard]] int resolveFormPriority() const;
  [[nodiscard]] QString resolveFormListId() const;
  [[nodiscard]] bool rememberFormList() const { return formListMode == QLatin1String("__last__"); }
  [[nodiscard]] QStringList resolveFormTags(const QStringList& given) const;
  [[nodiscard]] QStringList _storedFormTagIds() const;
  [[nodiscard]] QString resolveDefaultEventCategoryId() const;
  [[nodiscard]] int resolveHomeTab() const;
  [[nodiscard]] static QString _legacyDesktopTabId(qint64 index);

  // ---- Cloud sync ------------------------------------------------------------------

  [[nodiscard]] bool cloudSyncAllows(int dataType) const;
  [[nodiscard]] std::function<bool(int)> cloudSyncPolicy() const;
  [[nodiscard]] bool cloudSyncModuleSelected(CloudSyncModule module) const;
  [[nodiscard]] bool hasCloudSyncSelection() const;
  void setCloudSyncModule(CloudSyncModule module, bool selected);
  void migrateCycleSyncChoice(std::optional<bool> choice);
  [[nodiscard]] bool enableCloudSync() const { return _enableCloudSync; }
  void setEnableCloudSync(bool value);
  [[nodiscard]] QMap<QString, bool> cloudSyncModules() const { return _cloudSyncModules; }

  // ---- Hosts of the in-app web page ---------------------------------------------------------

  // The encyclopedia (desktop and mobile) and web-search hosts, from the keys
  // "encyclopediaHost", "encyclopediaMobileHost" and "webSearchHost" (blank: the default).
  // Configuration only: no screen changes them, so a save does not write them.
  WebLookupHosts webLookupHosts;

  // ---- Theme --------------------------------------------------------------------------------

  [[nodiscard]] AppThemeMode themeMode() const { return _themeMode; }
  [[nodiscard]] const QString& colorPresetKey() const { return _colorPresetKey; }
  [[nodiscard]] const QString& imageThemeKey() const { return _imageThemeKey; }
  [[nodiscard]] const ColorScheme& currentLightScheme() const;
  [[nodiscard]] const ColorScheme& currentDarkScheme() const;
  [[nodiscard]] const AppImageThemePreset* selectedImageTheme() const;
  [[nodiscard]] const AppImageThemePreset* currentImageTheme() const { return selectedImageTheme(); }
  void selectImageTheme(const AppImageThemePreset& preset);
  void setColorPresetKey(const QString& key);
  void setThemeMode(AppThemeMode mode);

 Q_SIGNALS:
  // The listener list: general and calendar notices (never theme notices).
  void changed();

 private:
  friend class DesktopSwitches;
  struct Batch;
  [[nodiscard]] static const std::vector<KeyBinding>& keyTable();
  [[nodiscard]] static const KeyBinding* bindingOf(const char* key);
  void applyDefaults();
  template <class V>
  bool setField(V SettingsManager::*field, V value);
  void raiseNotice(SettingChannel channel);
  void writeAll(PreferencesStore& prefs, const std::function<std::function<void(bool)>()>& track);
  void loadKeys(PreferencesStore& prefs);
  void readCloudSyncModules(PreferencesStore& prefs);
  // Moves stored assistant hotkeys that still hold a former default to today's default;
  // true when one moved.
  bool moveFormerHotkeyDefaults();

  Engine& _engine;
  QTimer _saveTimer;

  bool _enableTrayIcon = true;
  bool _showDockIcon = true;
  bool _launchAtStartup = false;
  QStringList _mobileNavTabs = defaultMobileNavTabs();
  bool _showMobileAiButton;
  QList<int> _weekendRestShowTypes;
  std::optional<DateTime> _weekendRestBigSmallWeekStartDate;
  int _calendarFontWeightIndex;
  QString _daySelectionShape;
  QString _dateCardPriorityProgress;
  double _weekViewAllDayAreaHeight;
  bool _yearViewShowLunar;
  bool _yearViewShowWorkBadges;
  Json _yearPrintAppearance = Json::object();
  bool _trainTicketCalendarEnabled;
  bool _trainTicketOnlyHoliday;
  int _trainTicketPresaleDays;
  TrainTicketFontSize _trainTicketFontSize = TrainTicketFontSize::medium;
  int _upcomingWidgetDays;
  bool _widgetShowSeconds;
  AppThemeMode _themeMode = AppThemeMode::system;
  QString _colorPresetKey;
  QString _imageThemeKey = QStringLiteral("none");
  bool _enableAppNotifications = true;
  int _allDayReminderHour;
  QString _todoCompletionSound;
  double _todoSidebarWidth;
  bool _noteListTitleOnly;
  double _noteListWidth;
  bool _noteEditorDetached;
  double _recordListWidth;
  bool _recordHeatmapExpanded;
  double _calendarSidebarWidth;
  bool _enableCloudSync = true;
  QMap<QString, bool> _cloudSyncModules;  // only entries that were set

  HotKey _screenCaptureHotkey = defaultScreenCaptureHotkey();
  HotKey _voiceInputHotkey = defaultVoiceInputHotkey();
  HotKey _textSelectionHotkey = defaultTextSelectionHotkey();
  std::optional<HotKey> _showMainWindowHotkey;
  std::optional<HotKey> _openPopupCalendarHotkey;
  // The last load moved a stored assistant hotkey off a former default; `init` saves it.
  bool _hotkeyDefaultsMoved = false;
};
