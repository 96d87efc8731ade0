#include "settings/settings_manager.h"

#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_choice.h"
#include "common/data/mobile_nav_tabs.h"
#include "engine/engine.h"
#include "engine/store_changes.h"
#include "home_widgets/widget_appearance_manager.h"
#include "platform/preferences_store.h"
#include "settings/tray_clock_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

QStringList knownNavTabIds(const QStringList& ids) {
  QStringList out;
  for (const auto& id : ids)
    if (findNavTab(id) && !out.contains(id)) out << id;
  return out;
}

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
  applyDefaults();
  _saveTimer.setSingleShot(true);
  _saveTimer.setInterval(saveDebounceMs);
  connect(&_saveTimer, &QTimer::timeout, this, [this] { saveToPrefs(); });
  // The theme reads the theme choice from here, through its source.
  auto& themeChoice = engine.get<ThemeChoiceSource>();
  themeChoice.attach([this] { return ThemeChoice{int(_themeMode), _colorPresetKey, _imageThemeKey}; });
  connect(&themeChangeNotifier, &ChangeCounter::changed, &themeChoice, &ThemeChoiceSource::changed);
  // The account knows nothing of this store: it says what the service holds, and
  // the store takes the reminder channels from it.
  connect(&engine.get<UserManager>(), &UserManager::remoteSettingsArrived, this,
          &SettingsManager::applyRemoteNotifyFlags);
}

void SettingsManager::applyRemoteNotifyFlags(const UserRemoteSettings& settings) {
  setEnableAppNotifications(settings.appNotify == 1);
  enableWeChatNotifications = settings.weixinNotify == 1;
  enableEmailNotifications = settings.emailNotify == 1;
  saveToPrefsDebounced();
}

SettingsManager::~SettingsManager() {
  if (auto* themeChoice = _engine.find<ThemeChoiceSource>()) themeChoice->attach({});
}

// ---- Notices --------------------------------------------------------------------------

void SettingsManager::notifyChanged() {
  ++settingsRevision;
  Q_EMIT changed();
  _engine.get<StoreChanges>().announce(
      StoreChange::of(StoreKind::settings, StoreChange::Kind::saved, {QStringLiteral("general")}));
  saveToPrefsDebounced();
}

void SettingsManager::notifyCalendarChanged() {
  ++settingsRevision;
  ++calendarRevision;
  Q_EMIT changed();
  _engine.get<StoreChanges>().announce(
      StoreChange::of(StoreKind::settings, StoreChange::Kind::saved, {QStringLiteral("calendar")}));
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
  saveToPrefsReporting([done = std::move(done)](bool) {
    if (done) done();
  });
}

void SettingsManager::saveToPrefsReporting(std::function<void(bool saved)> done) {
  if (preferencesReadOnly) {
    QMetaObject::invokeMethod(this, [done = std::move(done)] { done(true); }, Qt::QueuedConnection);
    return;
  }
  PreferencesStore& prefs = _engine.preferences();
  auto batch = std::make_shared<Batch>();
  QPointer<SettingsManager> self(this);
  batch->finish = [self, &prefs, done = std::move(done)](bool ok) mutable {
    if (!self) return;
    if (!ok) logLine(QStringLiteral("保存设置失败: 写入偏好设置失败\n"));
    self->_engine.get<TrayClockManager>().saveToPrefs(prefs, [self, ok, done = std::move(done)](bool) {
      if (self) done(ok);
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

// ---- Loading ------------------------------------------------------------------------------

void SettingsManager::loadFromPrefs() {
  PreferencesStore& prefs = _engine.preferences();
  try {
    loadKeys(prefs);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("加载设置失败: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n"));
  }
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

void SettingsManager::setCalendarFontWeightIndex(int value) { set(&SettingsManager::_calendarFontWeightIndex, value); }
void SettingsManager::setDaySelectionShape(const QString& value) { set(&SettingsManager::_daySelectionShape, value); }
void SettingsManager::setYearViewShowLunar(bool value) { set(&SettingsManager::_yearViewShowLunar, value); }
void SettingsManager::setYearViewShowWorkBadges(bool value) { set(&SettingsManager::_yearViewShowWorkBadges, value); }
void SettingsManager::setDateCardPriorityProgress(const QString& value) {
  set(&SettingsManager::_dateCardPriorityProgress, value);
}
void SettingsManager::setWidgetShowSeconds(bool value) { set(&SettingsManager::_widgetShowSeconds, value); }
void SettingsManager::setShowMobileAiButton(bool value) { set(&SettingsManager::_showMobileAiButton, value); }
void SettingsManager::setUpcomingWidgetDays(int value) { set(&SettingsManager::_upcomingWidgetDays, value); }
void SettingsManager::setCalendarSidebarWidth(double value) { set(&SettingsManager::_calendarSidebarWidth, value); }
void SettingsManager::setTodoSidebarWidth(double value) { set(&SettingsManager::_todoSidebarWidth, value); }
void SettingsManager::setNoteListWidth(double value) { set(&SettingsManager::_noteListWidth, value); }
void SettingsManager::setRecordListWidth(double value) { set(&SettingsManager::_recordListWidth, value); }
void SettingsManager::setWeekViewAllDayAreaHeight(double value) {
  set(&SettingsManager::_weekViewAllDayAreaHeight, value);
}
void SettingsManager::setAllDayReminderHour(int value) { set(&SettingsManager::_allDayReminderHour, value); }
void SettingsManager::setNoteListTitleOnly(bool value) { set(&SettingsManager::_noteListTitleOnly, value); }
void SettingsManager::setRecordHeatmapExpanded(bool value) { set(&SettingsManager::_recordHeatmapExpanded, value); }
void SettingsManager::setNoteEditorDetached(bool value) { set(&SettingsManager::_noteEditorDetached, value); }
void SettingsManager::setTodoCompletionSound(const QString& value) { set(&SettingsManager::_todoCompletionSound, value); }

void SettingsManager::setEnableAppNotifications(bool value) {
  const bool wasOn = _enableAppNotifications;
  _enableAppNotifications = value;
  saveToPrefsDebounced();
  if (wasOn && !value && cancelAllLocalNotifications)
    cancelAllLocalNotifications([](const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("取消本地通知失败: ") + error);
    });
}
