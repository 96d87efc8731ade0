#include "settings/tray_clock_manager.h"

#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "menutray/tray_manager.h"
#include "settings/tray_clock_title.h"
#include "time/date_time.h"
#include "utils/log.h"
#include "weather/weather_manager.h"

#include <QTimer>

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

// The status item's manager is made first, so it outlives the clock.
TrayClockManager::TrayClockManager(Engine& engine) : _engine(engine) { (void)_engine.get<TrayManager>(); }

TrayClockManager::~TrayClockManager() {
  QObject::disconnect(_sourceChanged);
  stopTimer();
}

void TrayClockManager::setCountdownSource(TrayClockCountdownSource* source) {
  QObject::disconnect(_sourceChanged);
  _source = source;
  _countdowns.reset();
  // Changed events may change what comes next; the next title recomputes it.
  if (source)
    _sourceChanged =
        QObject::connect(source, &TrayClockCountdownSource::changed, source, [this] { _countdowns.reset(); });
}

const TrayClockManager::Countdowns& TrayClockManager::countdowns(const DateTime& now) {
  const DateTime today = DateTime::local(now.year(), now.month(), now.day());
  if (_countdowns && _countdowns->day == today.millisecondsSinceEpoch()) return *_countdowns;
  Countdowns c;
  c.day = today.millisecondsSinceEpoch();
  if (_source) c.texts = _source->countdowns(today);
  _countdowns = std::move(c);
  return *_countdowns;
}

QString TrayClockManager::title(const DateTime& now) {
  if (showIconOnly) return {};
  TrayClockTitleFacts facts;
  facts.holidayCountdown = [this, now] { return countdowns(now).texts.holiday; };
  facts.birthdayCountdown = [this, now] { return countdowns(now).texts.birthday; };
  facts.anniversaryCountdown = [this, now] { return countdowns(now).texts.anniversary; };
  facts.weather = [this, now] {
    return _engine.get<WeatherManager>().getWeatherForDate(DateTime::local(now.year(), now.month(), now.day()));
  };
  facts.city = [this] {
    const auto info = _engine.get<WeatherManager>().weatherInfo();
    return info ? info->city : QString();
  };
  return tray_clock_title::format(titleFormat.isEmpty() ? defaultTitleFormat : titleFormat, now, facts);
}

QString TrayClockManager::formatPreview(const QString& format, const DateTime& now) {
  return tray_clock_title::preview(format, now);
}

std::optional<TrayClockIconMode> TrayClockManager::iconToSend(const DateTime& now, bool force) const {
  const qint64 day = DateTime::local(now.year(), now.month(), now.day()).millisecondsSinceEpoch();
  const TrayClockIconMode wanted = showIconOnly ? iconMode : TrayClockIconMode::date;
  if (!force && _iconModeSent == wanted && _iconDay == day) return std::nullopt;
  return wanted;
}

void TrayClockManager::updateIcon(const DateTime& now, bool force) {
  const auto mode = iconToSend(now, force);
  if (!mode) return;
  auto& tray = _engine.get<TrayManager>();
  const bool sent = *mode == TrayClockIconMode::date ? tray.setDateIcon(now.day()) : tray.setIcon();
  // Not sent: the next tick tries again.
  if (!sent) return;
  _iconModeSent = *mode;
  _iconDay = DateTime::local(now.year(), now.month(), now.day()).millisecondsSinceEpoch();
}

void TrayClockManager::updateTitle(const DateTime& now) {
  // Sent every tick, changed or not.
  (void)_engine.get<TrayManager>().setTitle(title(now));
}

void TrayClockManager::tickTray() {
  const DateTime now = DateTime::now(_engine.clock());
  updateIcon(now, false);
  updateTitle(now);
}

void TrayClockManager::scheduleTick() {
  // Just after the next whole second of the wall clock, so the seconds shown
  // change with it rather than up to a second late.
  const qint64 millis = _engine.clock().nowMillis();
  const qint64 toNextSecond = 1000 - ((millis % 1000) + 1000) % 1000;
  _timer->start(int(toNextSecond) + 2);
}

void TrayClockManager::startTimer() {
  if (!_timer) {
    _timer = std::make_unique<QTimer>();
    _timer->setSingleShot(true);
    _timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(_timer.get(), &QTimer::timeout, [this] {
      scheduleTick();
      tickTray();
    });
  }
  scheduleTick();
  applyStyle();
}

void TrayClockManager::stopTimer() {
  if (_timer) _timer->stop();
}

bool TrayClockManager::timerRunning() const { return _timer && _timer->isActive(); }

void TrayClockManager::applyIcon() { updateIcon(DateTime::now(_engine.clock()), true); }

void TrayClockManager::applyStyle() {
  logLine(QStringLiteral("[TrayClockManager] applyStyle() called — iconMode=%1 showIconOnly=%2 fontSize=%3 "
                         "fontWeight=%4 lineSpacing=%5 alignment=%6 color=%7 format=%8")
              .arg(iconModeName(iconMode), showIconOnly ? QStringLiteral("true") : QStringLiteral("false"))
              .arg(fontSize)
              .arg(fontWeight)
              .arg(lineSpacing)
              .arg(alignment, color ? QString::number(*color, 16) : QStringLiteral("none"), titleFormat));
  applyIcon();
  auto& tray = _engine.get<TrayManager>();
  // A failing step ends this update; the next tick tries the title again.
  if (!tray.setTitleFont(fontWeight, fontSize)) return;
  logLine(QStringLiteral("[TrayClockManager] setTitleFont done"));
  if (!tray.setTitleStyle(alignment, color, lineSpacing)) return;
  logLine(QStringLiteral("[TrayClockManager] setTitleStyle done"));
  updateTitle(DateTime::now(_engine.clock()));
  logLine(QStringLiteral("[TrayClockManager] _updateTitle done"));
}

void TrayClockManager::applyStyleAndNotifyPopup(std::function<void(bool ok)> done) {
  logLine(QStringLiteral("[TrayClockManager] applyStyleAndNotifyPopup() — saving prefs then applying"));
  saveToPrefs(_engine.preferences(), [this, done = std::move(done)](bool ok) {
    applyStyle();
    if (done) done(ok);
  });
}
