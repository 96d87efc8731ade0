#include "settings/settings_manager.h"

#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_choice.h"
#include "common/data/mobile_nav_tabs.h"
#include "engine/engine.h"
#include "home_widgets/widget_appearance_manager.h"
#include "platform/preferences_store.h"
#include "platform/system_hotkeys.h"
#include "settings/tray_clock_manager.h"
#include "utils/log.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const QString kRetiredMobileNavTabs = QStringLiteral("almanac|calendar|course|todo|record");

// A stored integer index, given as a number or as the text of an integer.
std::optional<qint64> readIndex(const PreferencesStore& prefs, const QString& key) {
  if (auto i = prefs.getInt(key)) return i;
  if (auto d = prefs.getDouble(key); d && std::isfinite(*d)) return qint64(std::trunc(*d));
  if (auto s = prefs.getString(key)) {
    bool ok = false;
    const qint64 v = s->trimmed().toLongLong(&ok);
    if (ok) return v;
  }
  return std::nullopt;
}

// A stored date-time text; text that does not parse counts as absent.
std::optional<DateTime> readDate(const PreferencesStore& prefs, const QString& key) {
  const auto text = prefs.getString(key);
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  auto parsed = DateTime::parseIso8601(text->trimmed());
  if (!parsed) return std::nullopt;
  return parsed->isUtc() ? parsed->toLocal() : *parsed;
}

// A panel width: a non-finite stored value gives the default, then the bounds.
double readWidth(const PreferencesStore& prefs, const QString& key, double fallback, double lo, double hi) {
  double v = prefs.getDouble(key).value_or(fallback);
  if (!std::isfinite(v)) v = fallback;
  return std::clamp(v, lo, hi);
}

QString legacyMobileTabId(qint64 index) {
  static const QStringList ids = {QStringLiteral("almanac"), QStringLiteral("calendar"), QStringLiteral("todo"),
                                  QStringLiteral("note"), QStringLiteral("record")};
  return index >= 0 && index < ids.size() ? ids[int(index)] : ids[0];
}

// A form mode: the stored text, else "__last__" unless its legacy switch says false.
QString readFormMode(const PreferencesStore& prefs, const QString& key, const QString& legacyKey,
                     const QString& legacyOff) {
  if (auto v = prefs.getString(key)) return *v;
  return prefs.getBool(legacyKey).value_or(true) ? QStringLiteral("__last__") : legacyOff;
}

QStringList knownNavTabIds(const QStringList& ids) {
  QStringList out;
  for (const auto& id : ids)
    if (findNavTab(id) && !out.contains(id)) out << id;
  return out;
}

QString dateText(const std::optional<DateTime>& value) { return value ? value->toIso8601() : QString(); }

}  // namespace

// One batch of concurrent store writes: `finish` runs once every write issued
// has completed, never before `close` (so nothing completes while still issuing).
struct SettingsManager::Batch {
  int pending = 0;
  bool closed = false;
  bool ok = true;
  std::function<void(bool ok)> finish;

  static std::function<void(bool)> track(const std::shared_ptr<Batch>& b) {
    ++b->pending;
    return [b](bool ok) {
      b->ok = b->ok && ok;
      --b->pending;
      b->maybeFinish();
    };
  }
  void close() {
    closed = true;
    maybeFinish();
  }
  void maybeFinish() {
    if (!closed || pending > 0 || !finish) return;
    auto f = std::move(finish);
    finish = nullptr;
    f(ok);
  }
};

SettingsManager::SettingsManager(Engine& engine) : _engine(engine) {
  _saveTimer.setSingleShot(true);
  _saveTimer.setInterval(saveDebounceMs);
  connect(&_saveTimer, &QTimer::timeout, this, [this] { saveToPrefs(); });
  // The theme reads the theme choice from here, through its source.
  auto& themeChoice = engine.get<ThemeChoiceSource>();
  themeChoice.attach([this] { return ThemeChoice{int(_themeMode), _colorPresetKey, _imageThemeKey}; });
  connect(&themeChangeNotifier, &ChangeCounter::changed, &themeChoice, &ThemeChoiceSource::changed);
}

SettingsManager::~SettingsManager() {
  if (auto* themeChoice = _engine.find<ThemeChoiceSource>()) themeChoice->attach({});
}

// ---- Notices --------------------------------------------------------------------------

void SettingsManager::notifyChanged() {
  ++settingsRevision;
  Q_EMIT changed();
  saveToPrefsDebounced();
}

void SettingsManager::notifyCalendarChanged() {
  ++settingsRevision;
  ++calendarRevision;
  Q_EMIT changed();
  saveToPrefsDebounced();
}

void SettingsManager::notifyThemeChanged() {
  ++settingsRevision;
  themeChangeNotifier.increment();
  saveToPrefsDebounced();
}

// ---- Saving -----------------------------------------------------------------------------

void SettingsManager::saveToPrefsDebounced() { _saveTimer.start(); }

void SettingsManager::_persistCriticalSettingsNow() {
  _saveTimer.stop();
  saveToPrefs();
}

void SettingsManager::saveToPrefs(Done done) {
  if (preferencesReadOnly) {
    if (done) QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    return;
  }
  PreferencesStore& prefs = _engine.preferences();
  auto batch = std::make_shared<Batch>();
  QPointer<SettingsManager> self(this);
  batch->finish = [self, &prefs, done = std::move(done)](bool ok) mutable {
    if (!self) return;
    if (!ok) logLine(QStringLiteral("保存设置失败: 写入偏好设置失败\n"));
    self->_engine.get<TrayClockManager>().saveToPrefs(prefs, [self, done = std::move(done)](bool) {
      if (self && done) done();
    });
  };
  try {
    writeAll(prefs, [batch] { return Batch::track(batch); });
  } catch (const std::exception& e) {
    logLine(QStringLiteral("保存设置失败: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n"));
  }
  batch->close();
}

void SettingsManager::saveTodoViewCache(Done done) {
  if (preferencesReadOnly) {
    if (done) QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    return;
  }
  PreferencesStore& prefs = _engine.preferences();
  auto batch = std::make_shared<Batch>();
  batch->finish = [done = std::move(done)](bool ok) {
    if (!ok) logLine(QStringLiteral("保存待办视图缓存失败: 写入偏好设置失败"));
    if (done) done();
  };
  prefs.setString(QStringLiteral("todo_group_type_cache"), todoGroupTypeCache, Batch::track(batch));
  prefs.setString(QStringLiteral("todo_board_group_by_cache"), todoBoardGroupByCache, Batch::track(batch));
  prefs.setString(QStringLiteral("todo_board_layout_cache"), todoBoardLayoutCache, Batch::track(batch));
  prefs.setString(QStringLiteral("todo_board_column_sort_cache"), todoBoardColumnSortCache, Batch::track(batch));
  prefs.setString(QStringLiteral("todo_view_cache"), todoViewCache, Batch::track(batch));
  prefs.setBool(QStringLiteral("todo_tag_match_all"), todoTagMatchAll, Batch::track(batch));
  batch->close();
}

void SettingsManager::writeAll(PreferencesStore& p, const std::function<std::function<void(bool)>()>& t) {
  const auto b = [&](const char* key, bool v) { p.setBool(QString::fromLatin1(key), v, t()); };
  const auto i = [&](const char* key, qint64 v) { p.setInt(QString::fromLatin1(key), v, t()); };
  const auto d = [&](const char* key, double v) { p.setDouble(QString::fromLatin1(key), v, t()); };
  const auto s = [&](const char* key, const QString& v) { p.setString(QString::fromLatin1(key), v, t()); };
  const auto optS = [&](const char* key, const std::optional<QString>& v) {
    if (v)
      p.setString(QString::fromLatin1(key), *v, t());
    else
      p.remove(QString::fromLatin1(key), t());
  };
  const auto optI = [&](const char* key, const std::optional<qint64>& v) {
    if (v)
      p.setInt(QString::fromLatin1(key), *v, t());
    else
      p.remove(QString::fromLatin1(key), t());
  };
  const auto date = [&](const char* key, const std::optional<DateTime>& v) {
    optS(key, v ? std::optional<QString>(dateText(v)) : std::nullopt);
  };

  // Desktop shell and start page
  b("enableTrayIcon", _enableTrayIcon);
  b("showDockIcon", _showDockIcon);
  b("launchAtStartup", _launchAtStartup);
  b("hapticFeedbackEnabled", hapticFeedbackEnabled);
  s("datePickerStyle", datePickerStyle);
  b("macMenuBarTipShown", macMenuBarTipShown);
  s("homeTabMode", homeTabMode);
  i("home_tab_cache", homeTabCache);
  s("lastDesktopTabId", lastDesktopTabId);
  s("lastMobileTabId", lastMobileTabId);
  p.setStringList(QStringLiteral("mobileNavTabs"), _mobileNavTabs, t());
  b("showMobileAiButton", _showMobileAiButton);

  // Calendar display
  b("showMonthHeader", showMonthHeader);
  b("showTableBorder", showTableBorder);
  b("autoScrollSnap", autoScrollSnap);
  b("showWeeks", showWeeks);
  b("showOtherMonthDates", showOtherMonthDates);
  b("enableMultiEventDots", enableMultiEventDots);
  b("dimExpiredEvents", dimExpiredEvents);
  b("showWeatherInCalendar", showWeatherInCalendar);
  b("showSanfuShujiuInCalendar", showSanfuShujiuInCalendar);
  b("showCompletedTodosInCalendar", showCompletedTodosInCalendar);
  i("calendarEventColorMode", qint64(calendarEventColorMode));
  i("weekStart", weekStart);
  date("customWeekStartDate", customWeekStartDate);
  date("customWeekEndDate", customWeekEndDate);
  QStringList restTypes;
  for (int type : _weekendRestShowTypes) restTypes << QString::number(type);
  p.setStringList(QStringLiteral("weekendRestShowTypes"), restTypes, t());
  date("weekendRestBigSmallWeekStartDate", _weekendRestBigSmallWeekStartDate);
  d("dayFontSize", dayFontSize);
  d("lunarFontSize", lunarFontSize);
  i("calendarFontWeightIndex", _calendarFontWeightIndex);
  s("daySelectionShape", _daySelectionShape);
  s("dateCardPriorityProgress", _dateCardPriorityProgress);

  // Week view
  b("weekViewDoubleTapToCreate", weekViewDoubleTapToCreate);
  b("weekViewShowDescription", weekViewShowDescription);
  b("weekViewShowLocation", weekViewShowLocation);
  b("weekViewShowTime", weekViewShowTime);
  d("weekViewAllDayAreaHeight", _weekViewAllDayAreaHeight);

  // Year view and year printing
  b("yearViewShowLunar", _yearViewShowLunar);
  b("yearViewShowWorkBadges", _yearViewShowWorkBadges);
  s("yearPrintAppearance", json::dump(_yearPrintAppearance));

  // Train-ticket calendar
  b("trainTicketCalendarEnabled", _trainTicketCalendarEnabled);
  b("trainTicketOnlyHoliday", _trainTicketOnlyHoliday);
  i("trainTicketPresaleDays", _trainTicketPresaleDays);
  i("trainTicketFontSize", qint64(_trainTicketFontSize));

  // Desktop widgets
  i("upcomingWidgetDays", _upcomingWidgetDays);
  b("infoWidgetShowQuickActions", infoWidgetShowQuickActions);
  b("widgetShowSeconds", _widgetShowSeconds);
  s("widgetAppearanceConfigs", _engine.get<WidgetAppearanceManager>().toJsonString());

  // Theme
  i("themeMode", qint64(_themeMode));
  s("colorPresetKey", _colorPresetKey);
  s("imageThemeKey", _imageThemeKey);

  // Notifications and reminders
  b("enableAppNotifications", _enableAppNotifications);
  b("enableWeChatNotifications", enableWeChatNotifications);
  b("enableEmailNotifications", enableEmailNotifications);
  i("allDayReminderHour", _allDayReminderHour);

  // To-dos and the to-do page
  b("todoCompletionSoundEnabled", todoCompletionSoundEnabled);
  s("todoCompletionSound", _todoCompletionSound);
  b("todoExpandSubtasksDefault", todoExpandSubtasksDefault);
  b("todoCustomSortEnabled", todoCustomSortEnabled);
  b("welcomeTipsShown", welcomeTipsShown);
  s("todoItemTitleLines", todoItemTitleLines);
  d("todoSidebarWidth", _todoSidebarWidth);
  s("todo_group_type_cache", todoGroupTypeCache);
  s("todo_board_group_by_cache", todoBoardGroupByCache);
  s("todo_board_layout_cache", todoBoardLayoutCache);
  s("todo_board_column_sort_cache", todoBoardColumnSortCache);
  s("todo_view_cache", todoViewCache);
  b("todo_tag_match_all", todoTagMatchAll);

  // New-item defaults
  s("formReminderMode", formReminderMode);
  s("formReminderModeAllDay", formReminderModeAllDay);
  s("formAllDayMode", formAllDayMode);
  s("formPriorityMode", formPriorityMode);
  s("formTagsMode", formTagsMode);
  s("formListMode", formListMode);
  b("rememberFormEventCategory", rememberFormEventCategory);
  s("defaultEventCalendarId", defaultEventCalendarId);

  // Remembered last choices
  b("lastAllDaySelection", lastAllDaySelection);
  optI("lastReminderMinutesNormal", lastReminderMinutesNormal);
  optI("lastReminderMinutesFullDay", lastReminderMinutesFullDay);
  optI("lastAllDayReminderDaysBefore", lastAllDayReminderDaysBefore);
  i("lastTodoPriority", lastTodoPriority);
  s("lastTodoTagIds", json::dump(json::fromStringList(lastTodoTagIds)));
  s("lastTodoListId", lastTodoListId);
  b("lastTodoHasTime", lastTodoHasTime);
  s("lastEventCategoryId", lastEventCategoryId);

  // Assistant, automation and system hotkeys
  b("autoWatchScreenshot", autoWatchScreenshot);
  b("autoWatchClipboard", autoWatchClipboard);
  b("aiSmartDateParseEnabled", aiSmartDateParseEnabled);
  b("aiStripDateFromTitle", aiStripDateFromTitle);
  optS("defaultAIGenCategoryId", defaultAIGenCategoryId);
  b("enableMcpTools", enableMcpTools);
  b("enableCliTools", enableCliTools);
  s("screenCaptureHotkey", _screenCaptureHotkey.toJsonText());
  b("screenCaptureHotkeyEnabled", screenCaptureHotkeyEnabled);
  s("voiceInputHotkey", _voiceInputHotkey.toJsonText());
  b("voiceInputHotkeyEnabled", voiceInputHotkeyEnabled);
  s("textSelectionHotkey", _textSelectionHotkey.toJsonText());
  b("textSelectionHotkeyEnabled", textSelectionHotkeyEnabled);
  b("linuxHotkeyDefaultsApplied", true);
  optS("showMainWindowHotkey", _showMainWindowHotkey ? std::optional(_showMainWindowHotkey->toJsonText()) : std::nullopt);
  optS("openPopupCalendarHotkey",
       _openPopupCalendarHotkey ? std::optional(_openPopupCalendarHotkey->toJsonText()) : std::nullopt);

  // Cloud sync
  b("enableCloudSync", _enableCloudSync);
  Json modules = Json::object();
  for (auto m : allCloudSyncModules)
    if (auto it = _cloudSyncModules.find(cloudSyncModuleName(m)); it != _cloudSyncModules.end())
      modules[cloudSyncModuleName(m).toStdString()] = it.value();
  s("cloudSyncModulesV1", json::dump(modules));

  // Notes
  s("noteSortMode", noteSortMode);
  i("notePreviewLines", notePreviewLines);
  s("noteDisplayMode", noteDisplayMode);
  b("noteListTitleOnly", _noteListTitleOnly);
  d("noteListWidth", _noteListWidth);
  b("noteListCollapsed", noteListCollapsed);
  b("noteEditorDetached", _noteEditorDetached);
  d("noteBrowserListWidth", noteBrowserListWidth);

  // Records and the calendar page
  s("recordDefaultChartType", recordDefaultChartType);
  s("recordDisplayMode", recordDisplayMode);
  d("recordListWidth", _recordListWidth);
  b("recordListCollapsed", recordListCollapsed);
  b("recordHeatmapExpanded", _recordHeatmapExpanded);
  d("calendarSidebarWidth", _calendarSidebarWidth);
}

// ---- Loading ------------------------------------------------------------------------------

void SettingsManager::loadFromPrefs() {
  PreferencesStore& prefs = _engine.preferences();
  try {
    loadKeys(prefs);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("加载设置失败: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n"));
  }
}

void SettingsManager::loadKeys(PreferencesStore& p) {
  const auto b = [&](const char* key, bool def) { return p.getBool(QString::fromLatin1(key)).value_or(def); };
  const auto i = [&](const char* key, qint64 def) { return p.getInt(QString::fromLatin1(key)).value_or(def); };
  const auto s = [&](const char* key, const QString& def) {
    return p.getString(QString::fromLatin1(key)).value_or(def);
  };
  const auto hotKey = [&](const char* key) -> std::optional<HotKey> {
    const auto text = p.getString(QString::fromLatin1(key));
    return text ? HotKey::fromJsonText(*text) : std::nullopt;
  };

  // Desktop shell and start page
  _enableTrayIcon = b("enableTrayIcon", true);
  _showDockIcon = b("showDockIcon", true);
  _launchAtStartup = b("launchAtStartup", false);
  hapticFeedbackEnabled = b("hapticFeedbackEnabled", true);
  datePickerStyle = s("datePickerStyle", QStringLiteral("calendar"));
  macMenuBarTipShown = b("macMenuBarTipShown", false);
  if (auto mode = p.getString(QStringLiteral("homeTabMode"))) {
    bool isIndex = false;
    const qint64 index = mode->toLongLong(&isIndex);
    homeTabMode = *mode == QLatin1String("__last__") ? *mode : isIndex ? _legacyDesktopTabId(index) : *mode;
  } else {
    homeTabMode = b("rememberLastTab", true) ? QStringLiteral("__last__") : QStringLiteral("almanac");
  }
  homeTabCache = i("home_tab_cache", 0);
  lastDesktopTabId = s("lastDesktopTabId", _legacyDesktopTabId(homeTabCache));
  lastMobileTabId = s("lastMobileTabId", legacyMobileTabId(homeTabCache));
  if (auto stored = p.getStringList(QStringLiteral("mobileNavTabs"))) {
    if (stored->join(QLatin1Char('|')) == kRetiredMobileNavTabs) {
      // The retired default is replaced in every engine, read-only ones included.
      _mobileNavTabs = defaultMobileNavTabs();
      p.setStringList(QStringLiteral("mobileNavTabs"), _mobileNavTabs);
    } else {
      const QStringList known = knownNavTabIds(*stored);
      _mobileNavTabs = known.size() >= 2 ? known : defaultMobileNavTabs();
    }
  } else {
    _mobileNavTabs = defaultMobileNavTabs();
  }
  _showMobileAiButton = b("showMobileAiButton", true);

  // Calendar display
  showMonthHeader = b("showMonthHeader", true);
  showTableBorder = b("showTableBorder", true);
  autoScrollSnap = b("autoScrollSnap", false);
  showWeeks = b("showWeeks", true);
  notifyCalendarChanged();
  showOtherMonthDates = b("showOtherMonthDates", false);
  enableMultiEventDots = b("enableMultiEventDots", false);
  dimExpiredEvents = b("dimExpiredEvents", false);
  showWeatherInCalendar = b("showWeatherInCalendar", false);
  notifyCalendarChanged();
  showSanfuShujiuInCalendar = b("showSanfuShujiuInCalendar", true);
  showCompletedTodosInCalendar = b("showCompletedTodosInCalendar", true);
  calendarEventColorMode = readIndex(p, QStringLiteral("calendarEventColorMode")) == 1 ? CalendarEventColorMode::solid
                                                                                       : CalendarEventColorMode::soft;
  // A stored day outside Monday (1) … Sunday (7) would break every week grid.
  if (auto v = p.getInt(QStringLiteral("weekStart"))) weekStart = int(std::clamp<qint64>(*v, 1, 7));
  notifyCalendarChanged();
  customWeekStartDate = readDate(p, QStringLiteral("customWeekStartDate"));
  if (customWeekStartDate) notifyCalendarChanged();
  customWeekEndDate = readDate(p, QStringLiteral("customWeekEndDate"));
  if (customWeekEndDate) notifyCalendarChanged();
  QList<int> restTypes;
  for (const auto& text : p.getStringList(QStringLiteral("weekendRestShowTypes")).value_or(QStringList())) {
    bool ok = false;
    const int v = text.toInt(&ok);
    restTypes << (ok ? v : -1);
  }
  _weekendRestShowTypes = _normalizeWeekendRestShowTypes(restTypes);
  if (auto day = readDate(p, QStringLiteral("weekendRestBigSmallWeekStartDate")))
    _weekendRestBigSmallWeekStartDate = day->startOfDay();
  else
    _weekendRestBigSmallWeekStartDate.reset();
  if (auto v = p.getDouble(QStringLiteral("dayFontSize"))) dayFontSize = *v;
  notifyCalendarChanged();
  if (auto v = p.getDouble(QStringLiteral("lunarFontSize"))) lunarFontSize = *v;
  notifyCalendarChanged();
  _calendarFontWeightIndex = int(i("calendarFontWeightIndex", 2));
  _daySelectionShape = s("daySelectionShape", QStringLiteral("circle"));
  _dateCardPriorityProgress = s("dateCardPriorityProgress", QStringLiteral("year"));

  // Week view
  weekViewDoubleTapToCreate = b("weekViewDoubleTapToCreate", true);
  weekViewShowDescription = b("weekViewShowDescription", false);
  weekViewShowLocation = b("weekViewShowLocation", true);
  weekViewShowTime = b("weekViewShowTime", true);
  _weekViewAllDayAreaHeight = readWidth(p, QStringLiteral("weekViewAllDayAreaHeight"), 54, 42, 180);

  // Year view and year printing
  _yearViewShowLunar = b("yearViewShowLunar", false);
  _yearViewShowWorkBadges = b("yearViewShowWorkBadges", true);
  {
    const auto parsed = json::parse(s("yearPrintAppearance", QStringLiteral("{}")));
    _yearPrintAppearance = parsed && parsed->is_object() ? *parsed : Json::object();
  }

  // Train-ticket calendar
  _trainTicketCalendarEnabled = b("trainTicketCalendarEnabled", false);
  _trainTicketOnlyHoliday = b("trainTicketOnlyHoliday", true);
  _trainTicketPresaleDays = int(std::clamp<qint64>(i("trainTicketPresaleDays", 15), 1, 60));
  {
    const auto index = p.getInt(QStringLiteral("trainTicketFontSize"));
    _trainTicketFontSize = index && *index >= 0 && *index <= 2 ? TrainTicketFontSize(*index) : TrainTicketFontSize::medium;
  }

  // Desktop widgets
  _upcomingWidgetDays = int(std::clamp<qint64>(i("upcomingWidgetDays", 14), 1, 30));
  infoWidgetShowQuickActions = b("infoWidgetShowQuickActions", true);
  _widgetShowSeconds = b("widgetShowSeconds", false);

  // Hosts of the in-app web page
  {
    const WebLookupHosts defaults;
    const auto host = [&](const char* key, const QString& def) {
      const QString v = s(key, def).trimmed();
      return v.isEmpty() ? def : v;
    };
    webLookupHosts.encyclopediaHost = host("encyclopediaHost", defaults.encyclopediaHost);
    webLookupHosts.encyclopediaMobileHost = host("encyclopediaMobileHost", defaults.encyclopediaMobileHost);
    webLookupHosts.searchHost = host("webSearchHost", defaults.searchHost);
  }

  // Theme
  if (auto mode = p.getInt(QStringLiteral("themeMode")); mode && *mode >= 0 && *mode <= 2)
    _themeMode = AppThemeMode(*mode);
  _colorPresetKey = s("colorPresetKey", QStringLiteral("default"));
  {
    const auto key = p.getString(QStringLiteral("imageThemeKey"));
    const AppImageThemePreset* preset = key ? findImageTheme(*key) : nullptr;
    _imageThemeKey = preset ? preset->key : QStringLiteral("none");
  }

  // Notifications and reminders
  _enableAppNotifications = b("enableAppNotifications", true);
  enableWeChatNotifications = b("enableWeChatNotifications", false);
  enableEmailNotifications = b("enableEmailNotifications", false);
  _allDayReminderHour = int(i("allDayReminderHour", 9));

  // To-dos and the to-do page
  todoCompletionSoundEnabled = b("todoCompletionSoundEnabled", true);
  _todoCompletionSound = s("todoCompletionSound", QStringLiteral("ding"));
  todoExpandSubtasksDefault = b("todoExpandSubtasksDefault", true);
  todoCustomSortEnabled = b("todoCustomSortEnabled", false);
  welcomeTipsShown = b("welcomeTipsShown", false);
  todoItemTitleLines = s("todoItemTitleLines", QStringLiteral("2"));
  _todoSidebarWidth = readWidth(p, QStringLiteral("todoSidebarWidth"), 220, 220, 360);
  todoGroupTypeCache = s("todo_group_type_cache", QStringLiteral("priority"));
  todoBoardGroupByCache = s("todo_board_group_by_cache", QStringLiteral("list"));
  todoBoardLayoutCache = s("todo_board_layout_cache", QStringLiteral("lane"));
  todoBoardColumnSortCache = s("todo_board_column_sort_cache", QStringLiteral("manual"));
  todoViewCache = s("todo_view_cache", QString());
  todoTagMatchAll = b("todo_tag_match_all", true);

  // New-item defaults
  formReminderMode = readFormMode(p, QStringLiteral("formReminderMode"), QStringLiteral("rememberFormReminder"),
                                  QStringLiteral("default"));
  formReminderModeAllDay = s("formReminderModeAllDay", QStringLiteral("__last__"));
  formAllDayMode = readFormMode(p, QStringLiteral("formAllDayMode"), QStringLiteral("rememberFormAllDay"),
                                QStringLiteral("false"));
  formPriorityMode = readFormMode(p, QStringLiteral("formPriorityMode"), QStringLiteral("rememberFormPriority"),
                                  QStringLiteral("0"));
  formTagsMode =
      readFormMode(p, QStringLiteral("formTagsMode"), QStringLiteral("rememberFormTags"), QStringLiteral("default"));
  formListMode =
      readFormMode(p, QStringLiteral("formListMode"), QStringLiteral("rememberFormList"), QStringLiteral("inbox"));
  rememberFormEventCategory = b("rememberFormEventCategory", true);
  defaultEventCalendarId = s("defaultEventCalendarId", QStringLiteral("__last_used__"));

  // Remembered last choices
  lastAllDaySelection = b("lastAllDaySelection", false);
  lastReminderMinutesNormal = p.getInt(QStringLiteral("lastReminderMinutesNormal"));
  lastReminderMinutesFullDay = p.getInt(QStringLiteral("lastReminderMinutesFullDay"));
  lastAllDayReminderDaysBefore = p.getInt(QStringLiteral("lastAllDayReminderDaysBefore"));
  lastTodoPriority = i("lastTodoPriority", 0);
  {
    const auto parsed = json::parse(s("lastTodoTagIds", QStringLiteral("[]")));
    lastTodoTagIds = parsed && parsed->is_array() ? json::toStringList(*parsed) : QStringList();
  }
  lastTodoListId = s("lastTodoListId", QStringLiteral("inbox"));
  lastTodoHasTime = b("lastTodoHasTime", false);
  lastEventCategoryId = s("lastEventCategoryId", QStringLiteral("default_category_none"));

  // Assistant, automation and system hotkeys
  autoWatchScreenshot = b("autoWatchScreenshot", false);
  autoWatchClipboard = b("autoWatchClipboard", false);
  aiSmartDateParseEnabled = b("aiSmartDateParseEnabled", true);
  aiStripDateFromTitle = b("aiStripDateFromTitle", true);
  defaultAIGenCategoryId = p.getString(QStringLiteral("defaultAIGenCategoryId"));
  enableMcpTools = b("enableMcpTools", false);
  enableCliTools = b("enableCliTools", false);
  _screenCaptureHotkey = hotKey("screenCaptureHotkey").value_or(defaultScreenCaptureHotkey());
  screenCaptureHotkeyEnabled = b("screenCaptureHotkeyEnabled", true);
  _voiceInputHotkey = hotKey("voiceInputHotkey").value_or(defaultVoiceInputHotkey());
  voiceInputHotkeyEnabled = b("voiceInputHotkeyEnabled", true);
  _textSelectionHotkey = hotKey("textSelectionHotkey").value_or(defaultTextSelectionHotkey());
  textSelectionHotkeyEnabled = b("textSelectionHotkeyEnabled", true);
  _showMainWindowHotkey = hotKey("showMainWindowHotkey");
  _openPopupCalendarHotkey = hotKey("openPopupCalendarHotkey");
  // Once moved (and saved with the marker), a stored combination is the user's own choice.
  _hotkeyDefaultsMoved = !b("linuxHotkeyDefaultsApplied", false) && moveFormerHotkeyDefaults();

  // Cloud sync
  _enableCloudSync = b("enableCloudSync", true);
  readCloudSyncModules(p);

  // Notes
  noteSortMode = s("noteSortMode", QStringLiteral("updatedAt"));
  notePreviewLines = i("notePreviewLines", 2);
  noteDisplayMode = s("noteDisplayMode", QStringLiteral("list"));
  _noteListTitleOnly = b("noteListTitleOnly", false);
  _noteListWidth = readWidth(p, QStringLiteral("noteListWidth"), 420, 0, 800);
  noteListCollapsed = b("noteListCollapsed", false);
  _noteEditorDetached = b("noteEditorDetached", false);
  noteBrowserListWidth = readWidth(p, QStringLiteral("noteBrowserListWidth"), _noteListWidth, 200, 4096);

  // Records and the calendar page
  recordDefaultChartType = s("recordDefaultChartType", QStringLiteral("line"));
  recordDisplayMode = s("recordDisplayMode", QStringLiteral("list"));
  _recordListWidth = readWidth(p, QStringLiteral("recordListWidth"), 420, 0, 800);
  recordListCollapsed = b("recordListCollapsed", false);
  _recordHeatmapExpanded = b("recordHeatmapExpanded", true);
  _calendarSidebarWidth = readWidth(p, QStringLiteral("calendarSidebarWidth"), 200, 200, 320);

  // The widgets' appearance, with the calendar's other-month choice as its default,
  // then the menu-bar clock.
  _engine.get<WidgetAppearanceManager>().fromJsonString(p.getString(QStringLiteral("widgetAppearanceConfigs")),
                                                        showOtherMonthDates);
  _engine.get<TrayClockManager>().loadFromPrefs(p);
}

void SettingsManager::readCloudSyncModules(PreferencesStore& p) {
  _cloudSyncModules.clear();
  if (auto text = p.getString(QStringLiteral("cloudSyncModulesV1"))) {
    const auto parsed = json::parse(*text);
    if (!parsed) {
      logLine(QStringLiteral("云同步分类设置读取失败，使用默认值"));
    } else if (parsed->is_object()) {
      for (auto m : allCloudSyncModules)
        if (auto v = json::optBool(*parsed, cloudSyncModuleName(m).toStdString().c_str()))
          _cloudSyncModules.insert(cloudSyncModuleName(m), *v);
    }
  }
  cloudSyncChanges.increment();
}

// ---- Setters and derived settings ---------------------------------------------------------

QList<int> SettingsManager::_normalizeWeekendRestShowTypes(const QList<int>& types) {
  QSet<int> set;
  for (int t : types)
    if (t >= 1 && t <= 3) set.insert(t);
  if (set.contains(3)) set.unite({1, 2});
  QList<int> out;
  for (int t : {1, 2, 3})
    if (set.contains(t)) out << t;
  return out;
}

void SettingsManager::setWeekendRestShowTypes(const QList<int>& types) {
  const QList<int> normalized = _normalizeWeekendRestShowTypes(types);
  if (normalized == _weekendRestShowTypes) return;
  _weekendRestShowTypes = normalized;
  notifyCalendarChanged();
}

DateTime SettingsManager::weekendRestBigSmallWeekStartDate() const {
  if (_weekendRestBigSmallWeekStartDate) return _weekendRestBigSmallWeekStartDate->startOfDay();
  return DateTime::now(_engine.clock()).startOfDay();
}

void SettingsManager::setWeekendRestBigSmallWeekStartDate(const DateTime& value) {
  const DateTime day = (value.isUtc() ? value.toLocal() : value).startOfDay();
  if (_weekendRestBigSmallWeekStartDate && _weekendRestBigSmallWeekStartDate->isSameDate(day)) return;
  _weekendRestBigSmallWeekStartDate = day;
  notifyCalendarChanged();
}

QStringList SettingsManager::getWeekList() const {
  static const QStringList labels = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                     QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                     QStringLiteral("日")};
  QStringList out;
  for (int i = 0; i < 7; ++i) out << labels[((weekStart + i - 1) % 7 + 7) % 7];
  return out;
}

void SettingsManager::updateTrainTicketCalendar(bool enabled, TrainTicketFontSize fontSize, bool onlyHoliday,
                                                int presaleDays) {
  presaleDays = std::clamp(presaleDays, 1, 60);
  if (enabled == _trainTicketCalendarEnabled && fontSize == _trainTicketFontSize &&
      onlyHoliday == _trainTicketOnlyHoliday && presaleDays == _trainTicketPresaleDays)
    return;
  _trainTicketCalendarEnabled = enabled;
  _trainTicketFontSize = fontSize;
  _trainTicketOnlyHoliday = onlyHoliday;
  _trainTicketPresaleDays = presaleDays;
  notifyCalendarChanged();
}

QStringList SettingsManager::defaultMobileNavTabs() {
  return {QStringLiteral("almanac"), QStringLiteral("calendar"), QStringLiteral("todo"), QStringLiteral("note"),
          QStringLiteral("record")};
}

QStringList SettingsManager::mobileNavTabs() const {
  return _mobileNavTabs.isEmpty() ? defaultMobileNavTabs() : _mobileNavTabs;
}

void SettingsManager::setMobileNavTabs(const QStringList& ids) {
  const QStringList known = knownNavTabIds(ids);
  if (known.size() < 2 || known.size() > 5) return;
  _mobileNavTabs = known;
  notifyChanged();
}

void SettingsManager::setYearPrintAppearance(const Json& appearance) {
  _yearPrintAppearance = appearance.is_object() ? appearance : Json::object();
  saveToPrefsDebounced();
}

void SettingsManager::setCalendarFontWeightIndex(int value) {
  _calendarFontWeightIndex = std::clamp(value, 0, 4);
  notifyCalendarChanged();
}

void SettingsManager::setDaySelectionShape(const QString& value) {
  if (value == _daySelectionShape) return;
  _daySelectionShape = value;
  notifyCalendarChanged();
}

void SettingsManager::setYearViewShowLunar(bool value) {
  if (value == _yearViewShowLunar) return;
  _yearViewShowLunar = value;
  notifyCalendarChanged();
}

void SettingsManager::setYearViewShowWorkBadges(bool value) {
  if (value == _yearViewShowWorkBadges) return;
  _yearViewShowWorkBadges = value;
  notifyCalendarChanged();
}

void SettingsManager::setDateCardPriorityProgress(const QString& value) {
  if (value == _dateCardPriorityProgress) return;
  _dateCardPriorityProgress = value;
  notifyChanged();
}

void SettingsManager::setWidgetShowSeconds(bool value) {
  if (value == _widgetShowSeconds) return;
  _widgetShowSeconds = value;
  notifyChanged();
}

void SettingsManager::setShowMobileAiButton(bool value) {
  if (value == _showMobileAiButton) return;
  _showMobileAiButton = value;
  notifyChanged();
}

void SettingsManager::setUpcomingWidgetDays(int value) {
  _upcomingWidgetDays = std::clamp(value, 1, 30);
  notifyChanged();
}

namespace {
// A bounded panel size: a non-finite value is ignored.
bool setBounded(double& slot, double value, double lo, double hi) {
  if (!std::isfinite(value)) return false;
  slot = std::clamp(value, lo, hi);
  return true;
}
}  // namespace

void SettingsManager::setCalendarSidebarWidth(double value) {
  if (setBounded(_calendarSidebarWidth, value, 200, 320)) saveToPrefsDebounced();
}

void SettingsManager::setTodoSidebarWidth(double value) {
  if (setBounded(_todoSidebarWidth, value, 220, 360)) saveToPrefsDebounced();
}

void SettingsManager::setNoteListWidth(double value) {
  if (setBounded(_noteListWidth, value, 0, 800)) saveToPrefsDebounced();
}

void SettingsManager::setRecordListWidth(double value) {
  if (setBounded(_recordListWidth, value, 0, 800)) saveToPrefsDebounced();
}

void SettingsManager::setWeekViewAllDayAreaHeight(double value) {
  if (setBounded(_weekViewAllDayAreaHeight, value, 42, 180)) saveToPrefsDebounced();
}

void SettingsManager::setAllDayReminderHour(int value) {
  _allDayReminderHour = std::clamp(value, 0, 23);
  saveToPrefsDebounced();
}

void SettingsManager::setNoteListTitleOnly(bool value) {
  if (value == _noteListTitleOnly) return;
  _noteListTitleOnly = value;
  saveToPrefsDebounced();
}

void SettingsManager::setRecordHeatmapExpanded(bool value) {
  if (value == _recordHeatmapExpanded) return;
  _recordHeatmapExpanded = value;
  saveToPrefsDebounced();
}

void SettingsManager::setNoteEditorDetached(bool value) {
  if (value == _noteEditorDetached) return;
  _noteEditorDetached = value;
  saveToPrefsDebounced();
}

void SettingsManager::setTodoCompletionSound(const QString& value) {
  _todoCompletionSound = value;
  saveToPrefsDebounced();
}

void SettingsManager::setEnableAppNotifications(bool value) {
  const bool wasOn = _enableAppNotifications;
  _enableAppNotifications = value;
  saveToPrefsDebounced();
  if (wasOn && !value && cancelAllLocalNotifications)
    cancelAllLocalNotifications([](const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("取消本地通知失败: ") + error);
    });
}
