#include "settings/tray_clock_manager.h"

#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/holiday/holiday_manager.h"
#include "engine/engine.h"
#include "platform/preferences_store.h"
#include "settings/tray_clock_countdowns.h"
#include "settings/tray_clock_title.h"
#include "utils/date_time.h"
#include "utils/log.h"
#include "weather/weather_manager.h"

#include <memory>

QString TrayClockManager::iconModeName(TrayClockIconMode mode) {
  return mode == TrayClockIconMode::date ? QStringLiteral("date") : QStringLiteral("logo");
}

void TrayClockManager::clearIconMemory() {
  _iconDay.reset();
  _iconModeSent.reset();
}

void TrayClockManager::loadFromPrefs(const PreferencesStore& prefs) {
  fontSize = prefs.getDouble(QStringLiteral("trayClock_fontSize")).value_or(11);
  fontWeight = prefs.getString(QStringLiteral("trayClock_fontWeight")).value_or(QStringLiteral("regular"));
  lineSpacing = prefs.getDouble(QStringLiteral("trayClock_lineSpacing")).value_or(0);
  alignment = prefs.getString(QStringLiteral("trayClock_alignment")).value_or(QStringLiteral("center"));
  showIconOnly = prefs.getBool(QStringLiteral("trayClock_showIconOnly")).value_or(false);
  iconMode = prefs.getString(QStringLiteral("trayClock_iconMode")) == QStringLiteral("date") ? TrayClockIconMode::date
                                                                                            : TrayClockIconMode::logo;
  titleFormat = prefs.getString(QStringLiteral("trayClock_titleFormat")).value_or(defaultTitleFormat);
  color.reset();
  if (prefs.containsKey(QStringLiteral("trayClock_color")))
    if (auto argb = prefs.getInt(QStringLiteral("trayClock_color"))) color = quint32(*argb);
  clearIconMemory();
  logLine(QStringLiteral("[TrayClockManager] loadFromPrefs() — iconMode=%1 format=%2 fontSize=%3 alignment=%4")
              .arg(iconModeName(iconMode), titleFormat)
              .arg(fontSize)
              .arg(alignment));
}

void TrayClockManager::saveToPrefs(PreferencesStore& prefs, std::function<void(bool ok)> done) {
  logLine(QStringLiteral("[TrayClockManager] saveToPrefs() — titleFormat=") + titleFormat);
  struct Batch {
    int remaining = 8;
    bool ok = true;
    std::function<void(bool)> done;
  };
  auto batch = std::make_shared<Batch>();
  batch->done = std::move(done);
  PreferencesStore* store = &prefs;
  auto one = [batch, store](bool ok) {
    batch->ok = batch->ok && ok;
    if (--batch->remaining > 0) return;
    logLine(QStringLiteral("[TrayClockManager] saveToPrefs() done — prefs verify: ") +
            store->getString(QStringLiteral("trayClock_titleFormat")).value_or(QString()));
    if (batch->done) batch->done(batch->ok);
  };
  prefs.setDouble(QStringLiteral("trayClock_fontSize"), fontSize, one);
  prefs.setString(QStringLiteral("trayClock_fontWeight"), fontWeight, one);
  prefs.setDouble(QStringLiteral("trayClock_lineSpacing"), lineSpacing, one);
  prefs.setString(QStringLiteral("trayClock_alignment"), alignment, one);
  prefs.setString(QStringLiteral("trayClock_titleFormat"), titleFormat, one);
  prefs.setBool(QStringLiteral("trayClock_showIconOnly"), showIconOnly, one);
  prefs.setString(QStringLiteral("trayClock_iconMode"), iconModeName(iconMode), one);
  if (color)
    prefs.setInt(QStringLiteral("trayClock_color"), qint64(*color), one);
  else
    prefs.remove(QStringLiteral("trayClock_color"), one);
}

Json TrayClockManager::exportSnapshot() const {
  return Json{{"fontSize", fontSize},
              {"fontWeight", fontWeight},
              {"lineSpacing", lineSpacing},
              {"alignment", alignment},
              {"showIconOnly", showIconOnly},
              {"iconMode", iconModeName(iconMode)},
              {"titleFormat", titleFormat},
              {"color", color ? Json(qint64(*color)) : Json(nullptr)}};
}

void TrayClockManager::applySnapshot(const Json& s) {
  if (!s.is_object()) return;
  if (auto v = json::optNumber(s, "fontSize")) fontSize = *v;
  if (auto v = json::optNumber(s, "lineSpacing")) lineSpacing = *v;
  if (auto v = json::optString(s, "fontWeight")) fontWeight = *v;
  if (auto v = json::optString(s, "alignment")) alignment = *v;
  showIconOnly = json::optBool(s, "showIconOnly") == true;
  iconMode = json::optString(s, "iconMode") == QStringLiteral("date") ? TrayClockIconMode::date : TrayClockIconMode::logo;
  if (auto v = json::optString(s, "titleFormat"); v && !v->isEmpty()) titleFormat = *v;
  if (auto it = s.find("color"); it != s.end() && it->is_number())
    color = quint32(it->get<qint64>());
  else
    color.reset();
  clearIconMemory();
}

TrayClockManager::~TrayClockManager() { QObject::disconnect(_eventsChanged); }

void TrayClockManager::setEventManager(EventManager* events) {
  QObject::disconnect(_eventsChanged);
  _events = events;
  _countdowns.reset();
  // Changed events may change what comes next; the next title recomputes it.
  if (events)
    _eventsChanged = QObject::connect(events, &EventManager::changeCounterChanged, events, [this] { _countdowns.reset(); });
}

const TrayClockManager::Countdowns& TrayClockManager::countdowns(const DateTime& now) {
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());
  if (_countdowns && _countdowns->day == today.millisecondsSinceEpoch()) return *_countdowns;
  Countdowns c;
  c.day = today.millisecondsSinceEpoch();
  c.holiday = tray_clock_countdowns::nearestHoliday(_engine.get<HolidayManager>(), today);
  if (_events) {
    const auto events = _events->getAllEvents();
    c.birthday = tray_clock_countdowns::nearestBirthday(events, today);
    c.anniversary = tray_clock_countdowns::nearestAnniversary(_engine.get<CalendarManager>(), events, today);
  }
  _countdowns = std::move(c);
  return *_countdowns;
}

QString TrayClockManager::title(const DateTime& now) {
  if (showIconOnly) return {};
  TrayClockTitleFacts facts;
  facts.holidayCountdown = [this, now] { return countdowns(now).holiday; };
  facts.birthdayCountdown = [this, now] { return countdowns(now).birthday; };
  facts.anniversaryCountdown = [this, now] { return countdowns(now).anniversary; };
  facts.weather = [this, now] {
    return _engine.get<WeatherManager>().getWeatherForDate(DateTime::local(now.year(), now.month(), now.day()));
  };
  return tray_clock_title::format(titleFormat.isEmpty() ? defaultTitleFormat : titleFormat, now, facts);
}

QString TrayClockManager::formatPreview(const QString& format, const DateTime& now) {
  return tray_clock_title::preview(format, now);
}

std::optional<TrayClockIconMode> TrayClockManager::iconToSend(const DateTime& now, bool force) {
  const qint64 day = DateTime::local(now.year(), now.month(), now.day()).millisecondsSinceEpoch();
  const TrayClockIconMode wanted = showIconOnly ? iconMode : TrayClockIconMode::date;
  if (!force && _iconModeSent == wanted && _iconDay == day) return std::nullopt;
  _iconModeSent = wanted;
  _iconDay = day;
  return wanted;
}
