#include "settings/settings_manager.h"

#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_choice.h"
#include "common/data/mobile_nav_tabs.h"
#include "engine/engine.h"
#include "platform/store_changes.h"
#include "home_widgets/appearance/widget_appearance_manager.h"
#include "engine/preferences_store.h"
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
  set(Setting::enableWeChatNotifications, settings.weixinNotify == 1);
  set(Setting::enableEmailNotifications, settings.emailNotify == 1);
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
  _saveTimer.stop();  // this save writes what a pending one would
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

void SettingsManager::saveKeys(const QList<const char*>& keys, Done done) {
  saveKeysNow(keys, QStringLiteral("保存设置失败: 写入偏好设置失败"), [done = std::move(done)](bool) {
    if (done) done();
  });
}
void SettingsManager::saveKeysReporting(const QList<const char*>& keys, std::function<void(bool saved)> done) {
  saveKeysNow(keys, QStringLiteral("保存设置失败: 写入偏好设置失败"), std::move(done));
}

void SettingsManager::saveTodoViewCache(Done done) {
  saveKeysNow({"todo_group_type_cache", "todo_board_group_by_cache", "todo_board_layout_cache",
               "todo_board_column_sort_cache", "todo_view_cache", "todo_tag_match_all"},
              QStringLiteral("保存待办视图缓存失败: 写入偏好设置失败"), [done = std::move(done)](bool) {
                if (done) done();
              });
}

void SettingsManager::saveKeysNow(const QList<const char*>& keys, const QString& failureLine,
                                  std::function<void(bool saved)> done) {
  if (preferencesReadOnly) {
    if (done) QMetaObject::invokeMethod(this, [done = std::move(done)] { done(true); }, Qt::QueuedConnection);
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->finish = [failureLine, done = std::move(done)](bool ok) {
    if (!ok) logLine(failureLine);
    if (done) done(ok);
  };
  writeAll(_engine.preferences(), [batch] { return Batch::track(batch); }, keys);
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
  set(&SettingsManager::_weekendRestShowTypes, _normalizeWeekendRestShowTypes(types));
}

DateTime SettingsManager::weekendRestBigSmallWeekStartDate() const {
  if (_weekendRestBigSmallWeekStartDate) return _weekendRestBigSmallWeekStartDate->startOfDay();
  return DateTime::now(_engine.clock()).startOfDay();
}

void SettingsManager::setWeekendRestBigSmallWeekStartDate(const DateTime& value) {
  const DateTime day = (value.isUtc() ? value.toLocal() : value).startOfDay();
  if (_weekendRestBigSmallWeekStartDate && _weekendRestBigSmallWeekStartDate->isSameDate(day)) return;
  set(&SettingsManager::_weekendRestBigSmallWeekStartDate, day);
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
  setTogether([&] {
    set(&SettingsManager::_trainTicketCalendarEnabled, enabled);
    set(&SettingsManager::_trainTicketFontSize, fontSize);
    set(&SettingsManager::_trainTicketOnlyHoliday, onlyHoliday);
    set(&SettingsManager::_trainTicketPresaleDays, presaleDays);
  });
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
  set(&SettingsManager::_mobileNavTabs, known);
}

void SettingsManager::setYearPrintAppearance(const Json& appearance) {
  set(&SettingsManager::_yearPrintAppearance, appearance.is_object() ? appearance : Json::object());
}

void SettingsManager::setEnableAppNotifications(bool value) {
  const bool wasOn = _enableAppNotifications;
  set(&SettingsManager::_enableAppNotifications, value);
  if (wasOn && !value && cancelAllLocalNotifications)
    cancelAllLocalNotifications([](const QString& error) {
      if (!error.isEmpty()) logLine(QStringLiteral("取消本地通知失败: ") + error);
    });
}
