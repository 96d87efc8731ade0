#include "settings/tray_clock_manager.h"

#include "platform/preferences_store.h"
#include "utils/log.h"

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
