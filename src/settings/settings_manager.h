#pragma once

#include "settings/calendar_event_color_mode.h"
#include "engine/change_counter.h"
#include "platform/hot_key.h"
#include "settings/hotkey_status.h"
#include "settings/setting_key.h"
#include "sync/cloud_sync_module.h"
#include "time/date_time.h"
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
#include <type_traits>

class Engine;
class PreferencesStore;
class SettingsManager;
struct AppColorPreset;
struct AppImageThemePreset;
struct ColorScheme;
struct UserRemoteSettings;

enum class AppThemeMode { system = 0, light = 1, dark = 2 };
enum class TrainTicketFontSize { small = 0, medium = 1, large = 2 };

// A plain setting of `SettingsManager`, as the members of `Setting` name them: read
// with `get`, written with `set` (which bounds it, tells its channel and saves).
template <class V>
class SettingField final {
 public:
  friend constexpr bool operator==(const SettingField&, const SettingField&) = default;

 private:
  friend class SettingsManager;
  friend struct Setting;
  friend struct SettingsTestAccess;  // tests: a value no load gives
  constexpr explicit SettingField(V SettingsManager::*member) : _member(member) {}
  V SettingsManager::*_member;
};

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
  // Writes only the named keys now (their values as the table stores them).
  void saveKeys(const QList<const char*>& keys, Done done = {});
  // The same, telling whether the preferences store took them.
  void saveKeysReporting(const QList<const char*>& keys, std::function<void(bool saved)> done);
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

  // The value of a plain setting: `settings.get(Setting::weekStart)`.
  template <class V>
  [[nodiscard]] const V& get(SettingField<V> field) const {
    return this->*field._member;
  }
  // The one way a setting is written: bounds the value as its key says and, when it
  // changed, raises the key's notice and saves (debounced). True when it changed.
  template <class V>
  bool set(SettingField<V> field, std::type_identity_t<V> value) {
    return set(field._member, std::move(value));
  }
  // Runs `changes` (calls of `set`) and then raises each channel they touched once.
  void setTogether(const std::function<void()>& changes);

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
  [[nodiscard]] bool resolveFormAllDay() const;
  [[nodiscard]] int resolveFormPriority() const;
  [[nodiscard]] QString resolveFormListId() const;
  [[nodiscard]] bool rememberFormList() const { return formListMode == QLatin1String("__last__"); }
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
  [[nodiscard]] const WebLookupHosts& webLookupHosts() const { return _webLookupHosts; }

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
  friend struct Setting;
  void applyDefaults();
  // `set` of a member, for the setters with rules of their own and `DesktopSwitches`.
  template <class V>
  bool set(V SettingsManager::*member, std::type_identity_t<V> value);
  void raiseNotice(SettingChannel channel);
  void saveKeysNow(const QList<const char*>& keys, const QString& failureLine, std::function<void(bool saved)> done);
  // Writes every saved key, or only the keys `only` names.
  void writeAll(PreferencesStore& prefs, const std::function<std::function<void(bool)>()>& track,
                const QList<const char*>& only = {});
  void loadKeys(PreferencesStore& prefs);
  void readCloudSyncModules(PreferencesStore& prefs);
  // Moves stored assistant hotkeys that still hold a former default to today's default;
  // true when one moved.
  bool moveFormerHotkeyDefaults();

  Engine& _engine;
  QTimer _saveTimer;
  // Inside `setTogether`: the channels its changes touched, raised after it.
  std::optional<QList<SettingChannel>> _heldNotices;

  // ---- Plain settings (defaults in the key table; keys in `Setting`) -------------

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

  // Screens' remembered switches (absent until first set)
  std::optional<bool> macIcsDefaultAppPromptDisabled;
  std::optional<bool> courseViewShowWeekends;
  std::optional<bool> courseViewShowTeacher;
  std::optional<bool> courseViewShowLocation;
  std::optional<bool> courseViewShowNotes;
  std::optional<double> courseDesktopGridZoom;
  std::optional<QString> calendarViewCache;
  // The window state the popup reads from the stored file: its pin, and the main window's id.
  std::optional<bool> popupPinned;
  std::optional<QString> mainWindowId;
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

  // ---- Settings with rules of their own
  WebLookupHosts _webLookupHosts;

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

// The keys of the plain settings, one per member of `SettingsManager` the key table
// binds: `settings.get(Setting::showWeeks)`, `settings.set(Setting::showWeeks, false)`.
struct Setting final {

  // Desktop shell and start page
  static constexpr SettingField<bool> hapticFeedbackEnabled{&SettingsManager::hapticFeedbackEnabled};
  static constexpr SettingField<QString> datePickerStyle{&SettingsManager::datePickerStyle};
  static constexpr SettingField<bool> macMenuBarTipShown{&SettingsManager::macMenuBarTipShown};
  static constexpr SettingField<QString> homeTabMode{&SettingsManager::homeTabMode};
  static constexpr SettingField<qint64> homeTabCache{&SettingsManager::homeTabCache};
  static constexpr SettingField<QString> lastDesktopTabId{&SettingsManager::lastDesktopTabId};
  static constexpr SettingField<QString> lastMobileTabId{&SettingsManager::lastMobileTabId};

  // Calendar display
  static constexpr SettingField<bool> showMonthHeader{&SettingsManager::showMonthHeader};
  static constexpr SettingField<bool> showTableBorder{&SettingsManager::showTableBorder};
  static constexpr SettingField<bool> autoScrollSnap{&SettingsManager::autoScrollSnap};
  static constexpr SettingField<bool> showWeeks{&SettingsManager::showWeeks};
  static constexpr SettingField<bool> showOtherMonthDates{&SettingsManager::showOtherMonthDates};
  static constexpr SettingField<bool> enableMultiEventDots{&SettingsManager::enableMultiEventDots};
  static constexpr SettingField<bool> dimExpiredEvents{&SettingsManager::dimExpiredEvents};
  static constexpr SettingField<bool> showWeatherInCalendar{&SettingsManager::showWeatherInCalendar};
  static constexpr SettingField<bool> showSanfuShujiuInCalendar{&SettingsManager::showSanfuShujiuInCalendar};
  static constexpr SettingField<bool> showCompletedTodosInCalendar{&SettingsManager::showCompletedTodosInCalendar};
  static constexpr SettingField<CalendarEventColorMode> calendarEventColorMode{&SettingsManager::calendarEventColorMode};
  static constexpr SettingField<int> weekStart{&SettingsManager::weekStart};
  static constexpr SettingField<std::optional<DateTime>> customWeekStartDate{&SettingsManager::customWeekStartDate};
  static constexpr SettingField<std::optional<DateTime>> customWeekEndDate{&SettingsManager::customWeekEndDate};
  static constexpr SettingField<double> dayFontSize{&SettingsManager::dayFontSize};
  static constexpr SettingField<double> lunarFontSize{&SettingsManager::lunarFontSize};

  // Week view
  static constexpr SettingField<bool> weekViewDoubleTapToCreate{&SettingsManager::weekViewDoubleTapToCreate};
  static constexpr SettingField<bool> weekViewShowDescription{&SettingsManager::weekViewShowDescription};
  static constexpr SettingField<bool> weekViewShowLocation{&SettingsManager::weekViewShowLocation};
  static constexpr SettingField<bool> weekViewShowTime{&SettingsManager::weekViewShowTime};

  // Desktop widgets
  static constexpr SettingField<bool> infoWidgetShowQuickActions{&SettingsManager::infoWidgetShowQuickActions};

  // Notifications
  static constexpr SettingField<bool> enableWeChatNotifications{&SettingsManager::enableWeChatNotifications};
  static constexpr SettingField<bool> enableEmailNotifications{&SettingsManager::enableEmailNotifications};

  // To-dos and the to-do page
  static constexpr SettingField<bool> todoCompletionSoundEnabled{&SettingsManager::todoCompletionSoundEnabled};
  static constexpr SettingField<bool> todoExpandSubtasksDefault{&SettingsManager::todoExpandSubtasksDefault};
  static constexpr SettingField<bool> todoCustomSortEnabled{&SettingsManager::todoCustomSortEnabled};
  static constexpr SettingField<bool> welcomeTipsShown{&SettingsManager::welcomeTipsShown};
  static constexpr SettingField<QString> todoItemTitleLines{&SettingsManager::todoItemTitleLines};
  static constexpr SettingField<QString> todoGroupTypeCache{&SettingsManager::todoGroupTypeCache};
  static constexpr SettingField<QString> todoBoardGroupByCache{&SettingsManager::todoBoardGroupByCache};
  static constexpr SettingField<QString> todoBoardLayoutCache{&SettingsManager::todoBoardLayoutCache};
  static constexpr SettingField<QString> todoBoardColumnSortCache{&SettingsManager::todoBoardColumnSortCache};
  static constexpr SettingField<QString> todoViewCache{&SettingsManager::todoViewCache};
  static constexpr SettingField<bool> todoTagMatchAll{&SettingsManager::todoTagMatchAll};

  // New-item defaults
  static constexpr SettingField<QString> formReminderMode{&SettingsManager::formReminderMode};
  static constexpr SettingField<QString> formReminderModeAllDay{&SettingsManager::formReminderModeAllDay};
  static constexpr SettingField<QString> formAllDayMode{&SettingsManager::formAllDayMode};
  static constexpr SettingField<QString> formPriorityMode{&SettingsManager::formPriorityMode};
  static constexpr SettingField<QString> formTagsMode{&SettingsManager::formTagsMode};
  static constexpr SettingField<QString> formListMode{&SettingsManager::formListMode};
  static constexpr SettingField<bool> rememberFormEventCategory{&SettingsManager::rememberFormEventCategory};
  static constexpr SettingField<QString> defaultEventCalendarId{&SettingsManager::defaultEventCalendarId};

  // Remembered last choices
  static constexpr SettingField<bool> lastAllDaySelection{&SettingsManager::lastAllDaySelection};
  static constexpr SettingField<std::optional<qint64>> lastReminderMinutesNormal{&SettingsManager::lastReminderMinutesNormal};
  static constexpr SettingField<std::optional<qint64>> lastReminderMinutesFullDay{&SettingsManager::lastReminderMinutesFullDay};
  static constexpr SettingField<std::optional<qint64>> lastAllDayReminderDaysBefore{&SettingsManager::lastAllDayReminderDaysBefore};
  static constexpr SettingField<qint64> lastTodoPriority{&SettingsManager::lastTodoPriority};
  static constexpr SettingField<QStringList> lastTodoTagIds{&SettingsManager::lastTodoTagIds};
  static constexpr SettingField<QString> lastTodoListId{&SettingsManager::lastTodoListId};
  static constexpr SettingField<bool> lastTodoHasTime{&SettingsManager::lastTodoHasTime};
  static constexpr SettingField<QString> lastEventCategoryId{&SettingsManager::lastEventCategoryId};

  // Assistant and automation
  static constexpr SettingField<bool> autoWatchScreenshot{&SettingsManager::autoWatchScreenshot};
  static constexpr SettingField<bool> autoWatchClipboard{&SettingsManager::autoWatchClipboard};
  static constexpr SettingField<bool> aiSmartDateParseEnabled{&SettingsManager::aiSmartDateParseEnabled};
  static constexpr SettingField<bool> aiStripDateFromTitle{&SettingsManager::aiStripDateFromTitle};
  static constexpr SettingField<std::optional<QString>> defaultAIGenCategoryId{&SettingsManager::defaultAIGenCategoryId};

  // Screens' remembered switches
  static constexpr SettingField<std::optional<bool>> macIcsDefaultAppPromptDisabled{&SettingsManager::macIcsDefaultAppPromptDisabled};
  static constexpr SettingField<std::optional<bool>> courseViewShowWeekends{&SettingsManager::courseViewShowWeekends};
  static constexpr SettingField<std::optional<bool>> courseViewShowTeacher{&SettingsManager::courseViewShowTeacher};
  static constexpr SettingField<std::optional<bool>> courseViewShowLocation{&SettingsManager::courseViewShowLocation};
  static constexpr SettingField<std::optional<bool>> courseViewShowNotes{&SettingsManager::courseViewShowNotes};
  static constexpr SettingField<std::optional<double>> courseDesktopGridZoom{&SettingsManager::courseDesktopGridZoom};
  static constexpr SettingField<std::optional<QString>> calendarViewCache{&SettingsManager::calendarViewCache};
  static constexpr SettingField<std::optional<bool>> popupPinned{&SettingsManager::popupPinned};
  static constexpr SettingField<std::optional<QString>> mainWindowId{&SettingsManager::mainWindowId};
  static constexpr SettingField<bool> enableMcpTools{&SettingsManager::enableMcpTools};
  static constexpr SettingField<bool> enableCliTools{&SettingsManager::enableCliTools};
  static constexpr SettingField<bool> screenCaptureHotkeyEnabled{&SettingsManager::screenCaptureHotkeyEnabled};
  static constexpr SettingField<bool> voiceInputHotkeyEnabled{&SettingsManager::voiceInputHotkeyEnabled};
  static constexpr SettingField<bool> textSelectionHotkeyEnabled{&SettingsManager::textSelectionHotkeyEnabled};

  // Notes
  static constexpr SettingField<QString> noteSortMode{&SettingsManager::noteSortMode};
  static constexpr SettingField<qint64> notePreviewLines{&SettingsManager::notePreviewLines};
  static constexpr SettingField<QString> noteDisplayMode{&SettingsManager::noteDisplayMode};
  static constexpr SettingField<bool> noteListCollapsed{&SettingsManager::noteListCollapsed};
  static constexpr SettingField<double> noteBrowserListWidth{&SettingsManager::noteBrowserListWidth};

  // Records
  static constexpr SettingField<QString> recordDefaultChartType{&SettingsManager::recordDefaultChartType};
  static constexpr SettingField<QString> recordDisplayMode{&SettingsManager::recordDisplayMode};
  static constexpr SettingField<bool> recordListCollapsed{&SettingsManager::recordListCollapsed};

  // Display, sizes and remembered states
  static constexpr SettingField<int> calendarFontWeightIndex{&SettingsManager::_calendarFontWeightIndex};
  static constexpr SettingField<QString> daySelectionShape{&SettingsManager::_daySelectionShape};
  static constexpr SettingField<QString> dateCardPriorityProgress{&SettingsManager::_dateCardPriorityProgress};
  static constexpr SettingField<bool> yearViewShowLunar{&SettingsManager::_yearViewShowLunar};
  static constexpr SettingField<bool> yearViewShowWorkBadges{&SettingsManager::_yearViewShowWorkBadges};
  static constexpr SettingField<double> weekViewAllDayAreaHeight{&SettingsManager::_weekViewAllDayAreaHeight};
  static constexpr SettingField<bool> widgetShowSeconds{&SettingsManager::_widgetShowSeconds};
  static constexpr SettingField<int> upcomingWidgetDays{&SettingsManager::_upcomingWidgetDays};
  static constexpr SettingField<bool> showMobileAiButton{&SettingsManager::_showMobileAiButton};
  static constexpr SettingField<int> allDayReminderHour{&SettingsManager::_allDayReminderHour};
  static constexpr SettingField<QString> todoCompletionSound{&SettingsManager::_todoCompletionSound};
  static constexpr SettingField<double> calendarSidebarWidth{&SettingsManager::_calendarSidebarWidth};
  static constexpr SettingField<double> todoSidebarWidth{&SettingsManager::_todoSidebarWidth};
  static constexpr SettingField<double> noteListWidth{&SettingsManager::_noteListWidth};
  static constexpr SettingField<bool> noteListTitleOnly{&SettingsManager::_noteListTitleOnly};
  static constexpr SettingField<bool> noteEditorDetached{&SettingsManager::_noteEditorDetached};
  static constexpr SettingField<double> recordListWidth{&SettingsManager::_recordListWidth};
  static constexpr SettingField<bool> recordHeatmapExpanded{&SettingsManager::_recordHeatmapExpanded};
};
