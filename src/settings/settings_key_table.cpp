// Every setting of `SettingsManager`, declared once: stored key, type, default, bounds
// and channel, bound to the member that holds it. Loading, saving, the popup window's
// snapshot, the typed setters and the defaults test all read this table.
#include "settings/settings_manager.h"

#include "app/theme/app_image_theme_preset.h"
#include "common/data/mobile_nav_tabs.h"
#include "engine/engine.h"
#include "home_widgets/appearance/widget_appearance_manager.h"
#include "engine/preferences_store.h"
#include "settings/tray_clock_manager.h"
#include "utils/log.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <variant>

using SM = SettingsManager;

namespace {

// Calendar notices a load raises, so that views built before it re-read their settings.
enum class LoadNotice { none, always, whenStored };

using Field = std::variant<std::monostate, bool SM::*, int SM::*, qint64 SM::*, double SM::*, QString SM::*,
                           std::optional<qint64> SM::*, std::optional<QString> SM::*, std::optional<DateTime> SM::*,
                           std::optional<bool> SM::*, std::optional<double> SM::*,
                           // Members with rules of their own: bound for `set`; loaded, stored
                           // and sent to the popup by their binding's functions.
                           QStringList SM::*, QList<int> SM::*, Json SM::*, CalendarEventColorMode SM::*,
                           TrainTicketFontSize SM::*, AppThemeMode SM::*, QMap<QString, bool> SM::*, HotKey SM::*,
                           std::optional<HotKey> SM::*>;

// A member the plain loops below read and write as a stored value.
template <class V>
constexpr bool kPlainSetting =
    std::is_same_v<V, bool> || std::is_same_v<V, int> || std::is_same_v<V, qint64> || std::is_same_v<V, double> ||
    std::is_same_v<V, QString> || std::is_same_v<V, std::optional<qint64>> ||
    std::is_same_v<V, std::optional<QString>> || std::is_same_v<V, std::optional<DateTime>> ||
    std::is_same_v<V, std::optional<bool>> || std::is_same_v<V, std::optional<double>>;
template <class Member>
constexpr bool kPlainMember = false;
template <class V>
constexpr bool kPlainMember<V SM::*> = kPlainSetting<V>;

const QString kRetiredMobileNavTabs = QStringLiteral("almanac|calendar|course|todo|record");

QString keyOf(const char* key) { return QString::fromLatin1(key); }

bool bounded(const SettingKey& k) { return std::isfinite(k.min) || std::isfinite(k.max); }

// ---- Stored values ------------------------------------------------------------------------------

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

QString legacyMobileTabId(qint64 index) {
  static const QStringList ids = {QStringLiteral("almanac"), QStringLiteral("calendar"), QStringLiteral("todo"),
                                  QStringLiteral("note"), QStringLiteral("record")};
  return index >= 0 && index < ids.size() ? ids[int(index)] : ids[0];
}

QStringList knownNavTabs(const QStringList& ids) {
  QStringList out;
  for (const auto& id : ids)
    if (findNavTab(id) && !out.contains(id)) out << id;
  return out;
}

Json dateJson(const std::optional<DateTime>& value) { return value ? Json(value->toIso8601()) : Json(nullptr); }

std::optional<HotKey> readHotKey(const PreferencesStore& p, const char* key) {
  const auto text = p.getString(keyOf(key));
  return text ? HotKey::fromJsonText(*text) : std::nullopt;
}

Json hotKeyJson(const std::optional<HotKey>& hotKey) { return hotKey ? Json(hotKey->toJsonText()) : Json(nullptr); }

// ---- Popup snapshot entries -------------------------------------------------------------------

// A number, truncated towards zero; text and other kinds count as missing.
std::optional<qint64> truncated(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_integer()) return v->get<qint64>();
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return qint64(std::trunc(d));
}

std::optional<double> finiteNumber(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  return std::isfinite(d) ? std::optional(d) : std::nullopt;
}

// An enumeration index given as a number or as the text of an integer.
std::optional<qint64> indexOf(const Json* v) {
  if (auto n = truncated(v)) return n;
  if (!v || !v->is_string()) return std::nullopt;
  bool ok = false;
  const qint64 i = QString::fromStdString(v->get<std::string>()).trimmed().toLongLong(&ok);
  return ok ? std::optional(i) : std::nullopt;
}

std::optional<QString> nonEmptyText(const Json* v) {
  if (!v || !v->is_string() || v->get<std::string>().empty()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}

// A date text: trimmed; empty, missing or unparsable clears the setting.
std::optional<DateTime> snapshotDate(const Json* v) {
  if (!v || !v->is_string()) return std::nullopt;
  const QString text = QString::fromStdString(v->get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  auto parsed = DateTime::parseIso8601(text);
  if (!parsed) return std::nullopt;
  return parsed->isUtc() ? parsed->toLocal() : *parsed;
}

QList<int> restTypesOf(const QStringList& texts) {
  QList<int> types;
  for (const auto& text : texts) {
    bool ok = false;
    const int v = text.toInt(&ok);
    types << (ok ? v : -1);
  }
  return types;
}

// Form modes of new items: the stored text, else "__last__" unless the switch the
// mode replaced says false.
QString readFormMode(const PreferencesStore& prefs, const char* key, const char* legacyKey, const char* legacyOff) {
  if (auto v = prefs.getString(keyOf(key))) return *v;
  return prefs.getBool(keyOf(legacyKey)).value_or(true) ? QStringLiteral("__last__") : keyOf(legacyOff);
}

}  // namespace

// One row of the table. A plain setting names its member in `field` and the loops below
// read, write and compare it; a setting with rules of its own (lists, enumerations,
// hotkeys, migrations from older keys) gives `load` and `stored` instead.
struct SettingsManager::KeyBinding {
  SettingKey spec;
  Field field;
  LoadNotice loadNotice = LoadNotice::none;
  void (*load)(SM&, PreferencesStore&) = nullptr;
  Json (*stored)(const SM&) = nullptr;
  // The popup snapshot: its own form and receipt where the plain ones do not fit;
  // `popupMissing` (when not null) is what a missing entry gives.
  Json (*popupValue)(const SM&) = nullptr;
  void (*receive)(SM&, const Json*) = nullptr;
  WhenAbsent popupAbsent = WhenAbsent::defaultValue;
  Json popupMissing;

  KeyBinding& keepWhenAbsent() {
    spec.whenAbsent = WhenAbsent::keepValue;
    popupAbsent = WhenAbsent::keepValue;
    return *this;
  }
  KeyBinding& keepWhenMissingInPopup() {
    popupAbsent = WhenAbsent::keepValue;
    return *this;
  }
  KeyBinding& missingInPopupGives(Json value) {
    popupMissing = std::move(value);
    return *this;
  }
  KeyBinding& noticeOnLoad(LoadNotice notice) {
    loadNotice = notice;
    return *this;
  }
  // A plain member whose load has rules of its own: saved, compared and set as plain.
  KeyBinding& bind(auto member) {
    field = member;
    return *this;
  }
  KeyBinding& popup(Json (*value)(const SM&), void (*take)(SM&, const Json*)) {
    popupValue = value;
    receive = take;
    return *this;
  }
};

namespace {

using KB = SettingsManager::KeyBinding;
using Ch = SettingChannel;

KB flag(const char* key, bool SM::*f, bool def, Ch ch = Ch::general) {
  return KB{.spec = {.key = key, .type = SettingType::boolean, .defaultValue = def, .channel = ch}, .field = f};
}
template <class Int>
KB whole(const char* key, Int SM::*f, qint64 def, Ch ch = Ch::general, double lo = -SettingKey::unbounded,
         double hi = SettingKey::unbounded) {
  return KB{.spec = {.key = key, .type = SettingType::integer, .defaultValue = def, .min = lo, .max = hi, .channel = ch},
            .field = f};
}
KB real(const char* key, double SM::*f, double def, Ch ch = Ch::general, double lo = -SettingKey::unbounded,
        double hi = SettingKey::unbounded) {
  return KB{.spec = {.key = key, .type = SettingType::real, .defaultValue = def, .min = lo, .max = hi, .channel = ch},
            .field = f};
}
KB text(const char* key, QString SM::*f, const char* def, Ch ch = Ch::general) {
  return KB{.spec = {.key = key, .type = SettingType::text, .defaultValue = def, .channel = ch}, .field = f};
}
KB optionalWhole(const char* key, std::optional<qint64> SM::*f, Ch ch = Ch::saveOnly) {
  return KB{.spec = {.key = key, .type = SettingType::integer, .defaultValue = nullptr, .channel = ch}, .field = f};
}
KB optionalFlag(const char* key, std::optional<bool> SM::*f, Ch ch = Ch::saveOnly) {
  return KB{.spec = {.key = key, .type = SettingType::boolean, .defaultValue = nullptr, .channel = ch}, .field = f};
}
KB optionalReal(const char* key, std::optional<double> SM::*f, Ch ch = Ch::saveOnly) {
  return KB{.spec = {.key = key, .type = SettingType::real, .defaultValue = nullptr, .channel = ch}, .field = f};
}
KB optionalText(const char* key, std::optional<QString> SM::*f, Ch ch = Ch::general) {
  return KB{.spec = {.key = key, .type = SettingType::text, .defaultValue = nullptr, .channel = ch}, .field = f};
}
KB date(const char* key, std::optional<DateTime> SM::*f, Ch ch = Ch::calendar) {
  return KB{.spec = {.key = key, .type = SettingType::date, .defaultValue = nullptr, .channel = ch}, .field = f};
}
KB own(SettingKey spec, void (*load)(SM&, PreferencesStore&), Json (*stored)(const SM&)) {
  return KB{.spec = std::move(spec), .field = std::monostate{}, .load = load, .stored = stored};
}

}  // namespace

const std::vector<SettingsManager::KeyBinding>& SettingsManager::keyTable() {
  using T = SettingType;
  static const std::vector<KeyBinding> table = [] {
    std::vector<KeyBinding> t;
    // ---- Desktop shell and start page
    // `DesktopSwitches` carries these three out on the desktop and saves at once.
    t.push_back(own({.key = "enableTrayIcon", .type = T::boolean, .defaultValue = true, .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) { s._enableTrayIcon = p.getBool("enableTrayIcon").value_or(true); },
                    [](const SM& s) { return Json(s._enableTrayIcon); })
                    .popup([](const SM& s) { return Json(s._enableTrayIcon); },
                           [](SM& s, const Json* v) { s._enableTrayIcon = v && v->is_boolean() && v->get<bool>(); })
                    .bind(&SM::_enableTrayIcon));
    t.push_back(own({.key = "showDockIcon", .type = T::boolean, .defaultValue = true, .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) { s._showDockIcon = p.getBool("showDockIcon").value_or(true); },
                    [](const SM& s) { return Json(s._showDockIcon); })
                    .bind(&SM::_showDockIcon));
    t.push_back(own({.key = "launchAtStartup", .type = T::boolean, .defaultValue = false, .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s._launchAtStartup = p.getBool("launchAtStartup").value_or(false);
                    },
                    [](const SM& s) { return Json(s._launchAtStartup); })
                    .bind(&SM::_launchAtStartup));
    t.push_back(flag("hapticFeedbackEnabled", &SM::hapticFeedbackEnabled, true, Ch::saveOnly));
    t.push_back(text("datePickerStyle", &SM::datePickerStyle, "calendar", Ch::saveOnly));
    t.push_back(flag("macMenuBarTipShown", &SM::macMenuBarTipShown, false, Ch::saveOnly));
    // An index (older versions) names a tab; without the key, the retired switch decides.
    t.push_back(own({.key = "homeTabMode", .type = T::text, .defaultValue = "__last__", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      if (auto mode = p.getString("homeTabMode")) {
                        bool isIndex = false;
                        const qint64 index = mode->toLongLong(&isIndex);
                        s.homeTabMode = *mode == QLatin1String("__last__") ? *mode
                                        : isIndex                          ? _legacyDesktopTabId(index)
                                                                           : *mode;
                      } else {
                        s.homeTabMode = p.getBool("rememberLastTab").value_or(true) ? QStringLiteral("__last__")
                                                                                     : QStringLiteral("almanac");
                      }
                    },
                    nullptr)
                    .bind(&SM::homeTabMode));
    t.push_back(whole("home_tab_cache", &SM::homeTabCache, 0, Ch::saveOnly));
    // The last tabs default to the one the older tab index names.
    t.push_back(own({.key = "lastDesktopTabId", .type = T::text, .defaultValue = "calendar", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s.lastDesktopTabId = p.getString("lastDesktopTabId").value_or(_legacyDesktopTabId(s.homeTabCache));
                    },
                    nullptr)
                    .bind(&SM::lastDesktopTabId));
    t.push_back(own({.key = "lastMobileTabId", .type = T::text, .defaultValue = "almanac", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s.lastMobileTabId = p.getString("lastMobileTabId").value_or(legacyMobileTabId(s.homeTabCache));
                    },
                    nullptr)
                    .bind(&SM::lastMobileTabId));
    t.push_back(
        own({.key = "mobileNavTabs", .type = T::textList, .defaultValue = json::fromStringList(defaultMobileNavTabs())},
            [](SM& s, PreferencesStore& p) {
              if (auto stored = p.getStringList("mobileNavTabs")) {
                if (stored->join(QLatin1Char('|')) == kRetiredMobileNavTabs) {
                  // The retired default is replaced in every engine, read-only ones included.
                  s._mobileNavTabs = defaultMobileNavTabs();
                  p.setStringList(QStringLiteral("mobileNavTabs"), s._mobileNavTabs);
                } else {
                  const QStringList known = knownNavTabs(*stored);
                  s._mobileNavTabs = known.size() >= 2 ? known : defaultMobileNavTabs();
                }
              } else {
                s._mobileNavTabs = defaultMobileNavTabs();
              }
            },
            [](const SM& s) { return json::fromStringList(s._mobileNavTabs); })
            .popup([](const SM& s) { return json::fromStringList(s._mobileNavTabs); },
                   [](SM& s, const Json* v) {
                     if (!v || !v->is_array()) return;
                     QStringList ids;
                     for (const auto& e : *v) {
                       const QString id =
                           e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString::fromStdString(e.dump());
                       if (findNavTab(id) && !ids.contains(id)) ids << id;
                     }
                     if (ids.size() >= 2 && ids.size() <= 5) s._mobileNavTabs = ids;
                   })
            .bind(&SM::_mobileNavTabs));
    t.push_back(flag("showMobileAiButton", &SM::_showMobileAiButton, true));

    // ---- Calendar display
    t.push_back(flag("showMonthHeader", &SM::showMonthHeader, true, Ch::calendar));
    t.push_back(flag("showTableBorder", &SM::showTableBorder, true, Ch::calendar));
    t.push_back(flag("autoScrollSnap", &SM::autoScrollSnap, false, Ch::saveOnly));
    t.push_back(flag("showWeeks", &SM::showWeeks, true, Ch::calendar).noticeOnLoad(LoadNotice::always));
    t.push_back(flag("showOtherMonthDates", &SM::showOtherMonthDates, false, Ch::calendar));
    t.push_back(flag("enableMultiEventDots", &SM::enableMultiEventDots, false, Ch::calendar));
    t.push_back(flag("dimExpiredEvents", &SM::dimExpiredEvents, false, Ch::calendar));
    t.push_back(flag("showWeatherInCalendar", &SM::showWeatherInCalendar, false, Ch::calendar)
                    .noticeOnLoad(LoadNotice::always)
                    .missingInPopupGives(true));
    t.push_back(flag("showSanfuShujiuInCalendar", &SM::showSanfuShujiuInCalendar, true, Ch::calendar));
    t.push_back(flag("showCompletedTodosInCalendar", &SM::showCompletedTodosInCalendar, true, Ch::calendar));
    t.push_back(own({.key = "calendarEventColorMode", .type = T::integer, .defaultValue = 0, .channel = Ch::calendar},
                    [](SM& s, PreferencesStore& p) {
                      s.calendarEventColorMode = readIndex(p, QStringLiteral("calendarEventColorMode")) == 1
                                                     ? CalendarEventColorMode::solid
                                                     : CalendarEventColorMode::soft;
                    },
                    [](const SM& s) { return Json(int(s.calendarEventColorMode)); })
                    .popup([](const SM& s) { return Json(int(s.calendarEventColorMode)); },
                           [](SM& s, const Json* v) {
                             s.calendarEventColorMode =
                                 indexOf(v) == 1 ? CalendarEventColorMode::solid : CalendarEventColorMode::soft;
                           })
                    .bind(&SM::calendarEventColorMode));
    // A stored day outside Monday (1) … Sunday (7) would break every week grid.
    t.push_back(whole("weekStart", &SM::weekStart, 1, Ch::calendar, 1, 7).keepWhenAbsent().noticeOnLoad(LoadNotice::always));
    t.push_back(date("customWeekStartDate", &SM::customWeekStartDate).noticeOnLoad(LoadNotice::whenStored));
    t.push_back(date("customWeekEndDate", &SM::customWeekEndDate).noticeOnLoad(LoadNotice::whenStored));
    t.push_back(own({.key = "weekendRestShowTypes", .type = T::textList, .defaultValue = Json::array(),
                     .channel = Ch::calendar},
                    [](SM& s, PreferencesStore& p) {
                      s._weekendRestShowTypes = _normalizeWeekendRestShowTypes(
                          restTypesOf(p.getStringList("weekendRestShowTypes").value_or(QStringList())));
                    },
                    [](const SM& s) {
                      Json types = Json::array();
                      for (int type : s._weekendRestShowTypes) types.push_back(QString::number(type));
                      return types;
                    })
                    .popup(
                        [](const SM& s) {
                          Json types = Json::array();
                          for (int type : s._weekendRestShowTypes) types.push_back(type);
                          return types;
                        },
                        [](SM& s, const Json* v) {
                          if (!v || !v->is_array()) return;
                          QList<int> types;
                          for (const auto& e : *v) {
                            if (e.is_number()) {
                              types << int(e.is_number_integer() ? e.get<qint64>() : qint64(std::trunc(e.get<double>())));
                              continue;
                            }
                            bool ok = false;
                            const int type = e.is_string() ? QString::fromStdString(e.get<std::string>()).toInt(&ok) : 0;
                            types << (ok ? type : -1);
                          }
                          s._weekendRestShowTypes = _normalizeWeekendRestShowTypes(types);
                        })
                    .bind(&SM::_weekendRestShowTypes));
    // Only the date of the first big week counts.
    t.push_back(own({.key = "weekendRestBigSmallWeekStartDate", .type = T::date, .defaultValue = nullptr,
                     .channel = Ch::calendar},
                    [](SM& s, PreferencesStore& p) {
                      if (auto day = readDate(p, QStringLiteral("weekendRestBigSmallWeekStartDate")))
                        s._weekendRestBigSmallWeekStartDate = day->startOfDay();
                      else
                        s._weekendRestBigSmallWeekStartDate.reset();
                    },
                    [](const SM& s) { return dateJson(s._weekendRestBigSmallWeekStartDate); })
                    .popup([](const SM& s) { return dateJson(s._weekendRestBigSmallWeekStartDate); },
                           [](SM& s, const Json* v) {
                             if (auto d = snapshotDate(v))
                               s._weekendRestBigSmallWeekStartDate = d->startOfDay();
                             else
                               s._weekendRestBigSmallWeekStartDate.reset();
                           })
                    .bind(&SM::_weekendRestBigSmallWeekStartDate));
    t.push_back(real("dayFontSize", &SM::dayFontSize, 16, Ch::calendar).keepWhenAbsent().noticeOnLoad(LoadNotice::always));
    t.push_back(
        real("lunarFontSize", &SM::lunarFontSize, 11, Ch::calendar).keepWhenAbsent().noticeOnLoad(LoadNotice::always));
    t.push_back(whole("calendarFontWeightIndex", &SM::_calendarFontWeightIndex, 2, Ch::calendar, 0, 4)
                    .keepWhenMissingInPopup());
    t.push_back(text("daySelectionShape", &SM::_daySelectionShape, "circle", Ch::calendar).keepWhenMissingInPopup());
    t.push_back(text("dateCardPriorityProgress", &SM::_dateCardPriorityProgress, "year").keepWhenMissingInPopup());

    // ---- Week view
    t.push_back(flag("weekViewDoubleTapToCreate", &SM::weekViewDoubleTapToCreate, true, Ch::saveOnly));
    t.push_back(flag("weekViewShowDescription", &SM::weekViewShowDescription, false, Ch::calendar));
    t.push_back(flag("weekViewShowLocation", &SM::weekViewShowLocation, true, Ch::calendar));
    t.push_back(flag("weekViewShowTime", &SM::weekViewShowTime, true, Ch::calendar));
    t.push_back(real("weekViewAllDayAreaHeight", &SM::_weekViewAllDayAreaHeight, 54, Ch::saveOnly, 42, 180)
                    .keepWhenMissingInPopup());

    // ---- Year view and year printing
    t.push_back(flag("yearViewShowLunar", &SM::_yearViewShowLunar, false, Ch::calendar));
    t.push_back(flag("yearViewShowWorkBadges", &SM::_yearViewShowWorkBadges, true, Ch::calendar));
    t.push_back(own({.key = "yearPrintAppearance", .type = T::jsonText, .defaultValue = "{}", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      const auto parsed = json::parse(p.getString("yearPrintAppearance").value_or(QStringLiteral("{}")));
                      s._yearPrintAppearance = parsed && parsed->is_object() ? *parsed : Json::object();
                    },
                    [](const SM& s) { return Json(json::dump(s._yearPrintAppearance)); })
                    .bind(&SM::_yearPrintAppearance));

    // ---- Train-ticket calendar
    t.push_back(flag("trainTicketCalendarEnabled", &SM::_trainTicketCalendarEnabled, false, Ch::calendar));
    t.push_back(flag("trainTicketOnlyHoliday", &SM::_trainTicketOnlyHoliday, true, Ch::calendar));
    t.push_back(whole("trainTicketPresaleDays", &SM::_trainTicketPresaleDays, 15, Ch::calendar, 1, 60));
    t.push_back(own({.key = "trainTicketFontSize", .type = T::integer, .defaultValue = 1, .min = 0, .max = 2,
                     .channel = Ch::calendar},
                    [](SM& s, PreferencesStore& p) {
                      const auto index = p.getInt("trainTicketFontSize");
                      s._trainTicketFontSize = index && *index >= 0 && *index <= 2 ? TrainTicketFontSize(*index)
                                                                                   : TrainTicketFontSize::medium;
                    },
                    [](const SM& s) { return Json(int(s._trainTicketFontSize)); })
                    .popup([](const SM& s) { return Json(int(s._trainTicketFontSize)); },
                           [](SM& s, const Json* v) {
                             const auto i = indexOf(v);
                             s._trainTicketFontSize =
                                 i && *i >= 0 && *i <= 2 ? TrainTicketFontSize(*i) : TrainTicketFontSize::medium;
                           })
                    .bind(&SM::_trainTicketFontSize));

    // ---- Desktop widgets
    t.push_back(whole("upcomingWidgetDays", &SM::_upcomingWidgetDays, 14, Ch::general, 1, 30));
    t.push_back(flag("infoWidgetShowQuickActions", &SM::infoWidgetShowQuickActions, true));
    t.push_back(flag("widgetShowSeconds", &SM::_widgetShowSeconds, false));
    // Kept by the widgets' own manager; the calendar's other-month choice is its default.
    t.push_back(own({.key = "widgetAppearanceConfigs", .type = T::jsonText,
                     .defaultValue = R"({"theme":"system","opacity":1.0,"showOtherMonth":false})"},
                    [](SM& s, PreferencesStore& p) {
                      s._engine.get<WidgetAppearanceManager>().fromJsonString(p.getString("widgetAppearanceConfigs"),
                                                                              s.showOtherMonthDates);
                    },
                    [](const SM& s) { return Json(s._engine.get<WidgetAppearanceManager>().toJsonString()); }));
    // Configuration only: no screen changes them, so a save does not write them.
    for (const char* host : {"encyclopediaHost", "encyclopediaMobileHost", "webSearchHost"})
      t.push_back(own({.key = host, .type = T::text, .defaultValue = nullptr, .saved = false}, nullptr, nullptr));
    t.back().load = [](SM& s, PreferencesStore& p) {
      const WebLookupHosts defaults;
      const auto host = [&](const char* key, const QString& def) {
        const QString v = p.getString(keyOf(key)).value_or(def).trimmed();
        return v.isEmpty() ? def : v;
      };
      s._webLookupHosts.encyclopediaHost = host("encyclopediaHost", defaults.encyclopediaHost);
      s._webLookupHosts.encyclopediaMobileHost = host("encyclopediaMobileHost", defaults.encyclopediaMobileHost);
      s._webLookupHosts.searchHost = host("webSearchHost", defaults.searchHost);
    };

    // ---- Theme (a stored value out of range leaves the mode as it was)
    t.push_back(own({.key = "themeMode", .type = T::integer, .defaultValue = 0, .min = 0, .max = 2,
                     .channel = Ch::theme},
                    [](SM& s, PreferencesStore& p) {
                      if (auto mode = p.getInt("themeMode"); mode && *mode >= 0 && *mode <= 2)
                        s._themeMode = AppThemeMode(*mode);
                    },
                    [](const SM& s) { return Json(int(s._themeMode)); })
                    .popup([](const SM& s) { return Json(int(s._themeMode)); },
                           [](SM& s, const Json* v) {
                             if (auto mode = truncated(v); mode && *mode >= 0 && *mode <= 2)
                               s._themeMode = AppThemeMode(*mode);
                           })
                    .bind(&SM::_themeMode));
    t.push_back(text("colorPresetKey", &SM::_colorPresetKey, "default", Ch::theme).keepWhenMissingInPopup());
    // Only a theme that exists.
    t.push_back(own({.key = "imageThemeKey", .type = T::text, .defaultValue = "none", .channel = Ch::theme},
                    [](SM& s, PreferencesStore& p) {
                      const auto key = p.getString("imageThemeKey");
                      const AppImageThemePreset* preset = key ? findImageTheme(*key) : nullptr;
                      s._imageThemeKey = preset ? preset->key : QStringLiteral("none");
                    },
                    [](const SM& s) { return Json(s._imageThemeKey); })
                    .popup([](const SM& s) { return Json(s._imageThemeKey); },
                           [](SM& s, const Json* v) {
                             const AppImageThemePreset* preset =
                                 v && v->is_string() ? findImageTheme(QString::fromStdString(v->get<std::string>()))
                                                     : nullptr;
                             s._imageThemeKey = preset ? preset->key : QStringLiteral("none");
                           })
                    .bind(&SM::_imageThemeKey));

    // ---- Notifications and reminders
    // Switching it off cancels the scheduled notifications (`setEnableAppNotifications`).
    t.push_back(own({.key = "enableAppNotifications", .type = T::boolean, .defaultValue = true,
                     .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s._enableAppNotifications = p.getBool("enableAppNotifications").value_or(true);
                    },
                    [](const SM& s) { return Json(s._enableAppNotifications); })
                    .popup([](const SM& s) { return Json(s._enableAppNotifications); },
                           [](SM& s, const Json* v) {
                             s._enableAppNotifications = !(v && v->is_boolean() && !v->get<bool>());
                           })
                    .bind(&SM::_enableAppNotifications));
    t.push_back(flag("enableWeChatNotifications", &SM::enableWeChatNotifications, false, Ch::saveOnly));
    t.push_back(flag("enableEmailNotifications", &SM::enableEmailNotifications, false, Ch::saveOnly));
    t.push_back(whole("allDayReminderHour", &SM::_allDayReminderHour, 9, Ch::saveOnly, 0, 23));

    // ---- To-dos and the to-do page
    t.push_back(flag("todoCompletionSoundEnabled", &SM::todoCompletionSoundEnabled, true, Ch::saveOnly));
    t.push_back(text("todoCompletionSound", &SM::_todoCompletionSound, "ding", Ch::saveOnly));
    t.push_back(flag("todoExpandSubtasksDefault", &SM::todoExpandSubtasksDefault, true, Ch::saveOnly));
    t.push_back(flag("todoCustomSortEnabled", &SM::todoCustomSortEnabled, false, Ch::saveOnly));
    t.push_back(flag("welcomeTipsShown", &SM::welcomeTipsShown, false, Ch::saveOnly));
    t.push_back(text("todoItemTitleLines", &SM::todoItemTitleLines, "2"));
    t.push_back(real("todoSidebarWidth", &SM::_todoSidebarWidth, 220, Ch::saveOnly, 220, 360));
    t.push_back(text("todo_group_type_cache", &SM::todoGroupTypeCache, "priority", Ch::saveOnly));
    t.push_back(text("todo_board_group_by_cache", &SM::todoBoardGroupByCache, "list", Ch::saveOnly));
    t.push_back(text("todo_board_layout_cache", &SM::todoBoardLayoutCache, "lane", Ch::saveOnly));
    t.push_back(text("todo_board_column_sort_cache", &SM::todoBoardColumnSortCache, "manual", Ch::saveOnly));
    t.push_back(text("todo_view_cache", &SM::todoViewCache, "", Ch::saveOnly));
    t.push_back(flag("todo_tag_match_all", &SM::todoTagMatchAll, true, Ch::saveOnly));

    // ---- New-item defaults (four modes replaced a remember-the-last switch each)
    t.push_back(own({.key = "formReminderMode", .type = T::text, .defaultValue = "__last__", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s.formReminderMode = readFormMode(p, "formReminderMode", "rememberFormReminder", "default");
                    },
                    nullptr)
                    .bind(&SM::formReminderMode));
    t.push_back(text("formReminderModeAllDay", &SM::formReminderModeAllDay, "__last__", Ch::saveOnly));
    t.push_back(own({.key = "formAllDayMode", .type = T::text, .defaultValue = "__last__", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s.formAllDayMode = readFormMode(p, "formAllDayMode", "rememberFormAllDay", "false");
                    },
                    nullptr)
                    .bind(&SM::formAllDayMode));
    t.push_back(own({.key = "formPriorityMode", .type = T::text, .defaultValue = "__last__", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s.formPriorityMode = readFormMode(p, "formPriorityMode", "rememberFormPriority", "0");
                    },
                    nullptr)
                    .bind(&SM::formPriorityMode));
    t.push_back(own({.key = "formTagsMode", .type = T::text, .defaultValue = "__last__", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s.formTagsMode = readFormMode(p, "formTagsMode", "rememberFormTags", "default");
                    },
                    nullptr)
                    .bind(&SM::formTagsMode));
    t.push_back(own({.key = "formListMode", .type = T::text, .defaultValue = "__last__", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s.formListMode = readFormMode(p, "formListMode", "rememberFormList", "inbox");
                    },
                    nullptr)
                    .bind(&SM::formListMode));
    t.push_back(flag("rememberFormEventCategory", &SM::rememberFormEventCategory, true));
    t.push_back(text("defaultEventCalendarId", &SM::defaultEventCalendarId, "__last_used__", Ch::saveOnly));

    // ---- Remembered last choices
    t.push_back(flag("lastAllDaySelection", &SM::lastAllDaySelection, false, Ch::saveOnly));
    t.push_back(optionalWhole("lastReminderMinutesNormal", &SM::lastReminderMinutesNormal));
    t.push_back(optionalWhole("lastReminderMinutesFullDay", &SM::lastReminderMinutesFullDay));
    t.push_back(optionalWhole("lastAllDayReminderDaysBefore", &SM::lastAllDayReminderDaysBefore));
    t.push_back(whole("lastTodoPriority", &SM::lastTodoPriority, 0, Ch::saveOnly));
    t.push_back(own({.key = "lastTodoTagIds", .type = T::jsonText, .defaultValue = "[]", .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      const auto parsed = json::parse(p.getString("lastTodoTagIds").value_or(QStringLiteral("[]")));
                      s.lastTodoTagIds = parsed && parsed->is_array() ? json::toStringList(*parsed) : QStringList();
                    },
                    [](const SM& s) { return Json(json::dump(json::fromStringList(s.lastTodoTagIds))); })
                    .bind(&SM::lastTodoTagIds));
    t.push_back(text("lastTodoListId", &SM::lastTodoListId, "inbox", Ch::saveOnly));
    t.push_back(flag("lastTodoHasTime", &SM::lastTodoHasTime, false, Ch::saveOnly));
    t.push_back(text("lastEventCategoryId", &SM::lastEventCategoryId, "default_category_none", Ch::saveOnly));

    // ---- Assistant, automation and system hotkeys
    t.push_back(flag("autoWatchScreenshot", &SM::autoWatchScreenshot, false, Ch::saveOnly));
    t.push_back(flag("autoWatchClipboard", &SM::autoWatchClipboard, false, Ch::saveOnly));
    t.push_back(flag("aiSmartDateParseEnabled", &SM::aiSmartDateParseEnabled, true, Ch::saveOnly));
    t.push_back(flag("aiStripDateFromTitle", &SM::aiStripDateFromTitle, true, Ch::saveOnly));
    t.push_back(optionalText("defaultAIGenCategoryId", &SM::defaultAIGenCategoryId, Ch::saveOnly));
    // Screens' remembered switches: absent until first set, so the screen's own default holds.
    t.push_back(optionalFlag("macIcsDefaultAppPromptDisabled", &SM::macIcsDefaultAppPromptDisabled));
    t.push_back(optionalFlag("courseViewShowWeekends", &SM::courseViewShowWeekends));
    t.push_back(optionalFlag("courseViewShowTeacher", &SM::courseViewShowTeacher));
    t.push_back(optionalFlag("courseViewShowLocation", &SM::courseViewShowLocation));
    t.push_back(optionalFlag("courseViewShowNotes", &SM::courseViewShowNotes));
    t.push_back(optionalReal("courseDesktopGridZoom", &SM::courseDesktopGridZoom));
    t.push_back(optionalText("calendar_view_cache", &SM::calendarViewCache, Ch::saveOnly));
    t.push_back(optionalFlag("popupPinned", &SM::popupPinned));
    t.push_back(optionalText("mainWindowId", &SM::mainWindowId, Ch::saveOnly));
    t.push_back(flag("enableMcpTools", &SM::enableMcpTools, false));
    t.push_back(flag("enableCliTools", &SM::enableCliTools, false));
    // The hotkeys' own setters register them; the table only loads and stores them.
    t.push_back(own({.key = "screenCaptureHotkey", .type = T::hotKey, .defaultValue = defaultScreenCaptureHotkey().toJsonText(),
                     .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s._screenCaptureHotkey = readHotKey(p, "screenCaptureHotkey").value_or(defaultScreenCaptureHotkey());
                    },
                    [](const SM& s) { return Json(s._screenCaptureHotkey.toJsonText()); })
                    .bind(&SM::_screenCaptureHotkey));
    t.push_back(flag("screenCaptureHotkeyEnabled", &SM::screenCaptureHotkeyEnabled, true, Ch::saveOnly));
    t.push_back(own({.key = "voiceInputHotkey", .type = T::hotKey, .defaultValue = defaultVoiceInputHotkey().toJsonText(),
                     .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s._voiceInputHotkey = readHotKey(p, "voiceInputHotkey").value_or(defaultVoiceInputHotkey());
                    },
                    [](const SM& s) { return Json(s._voiceInputHotkey.toJsonText()); })
                    .bind(&SM::_voiceInputHotkey));
    t.push_back(flag("voiceInputHotkeyEnabled", &SM::voiceInputHotkeyEnabled, true, Ch::saveOnly));
    t.push_back(own(
        {.key = "textSelectionHotkey", .type = T::hotKey, .defaultValue = defaultTextSelectionHotkey().toJsonText(),
         .channel = Ch::saveOnly},
        [](SM& s, PreferencesStore& p) {
          s._textSelectionHotkey = readHotKey(p, "textSelectionHotkey").value_or(defaultTextSelectionHotkey());
        },
        [](const SM& s) { return Json(s._textSelectionHotkey.toJsonText()); })
                    .bind(&SM::_textSelectionHotkey));
    t.push_back(flag("textSelectionHotkeyEnabled", &SM::textSelectionHotkeyEnabled, true, Ch::saveOnly));
    // Marks that the assistant hotkeys moved off their former defaults; once moved (and
    // saved with the mark), a stored combination is the user's own choice.
    t.push_back(own({.key = "linuxHotkeyDefaultsApplied", .type = T::boolean, .defaultValue = true},
                    [](SM& s, PreferencesStore& p) {
                      s._hotkeyDefaultsMoved =
                          !p.getBool("linuxHotkeyDefaultsApplied").value_or(false) && s.moveFormerHotkeyDefaults();
                    },
                    [](const SM&) { return Json(true); }));
    // The window hotkeys are created by the first start (`init`), so absent until then.
    t.push_back(own({.key = "showMainWindowHotkey", .type = T::hotKey, .defaultValue = nullptr, .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) { s._showMainWindowHotkey = readHotKey(p, "showMainWindowHotkey"); },
                    [](const SM& s) { return hotKeyJson(s._showMainWindowHotkey); })
                    .bind(&SM::_showMainWindowHotkey));
    t.push_back(own({.key = "openPopupCalendarHotkey", .type = T::hotKey, .defaultValue = nullptr,
                     .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      s._openPopupCalendarHotkey = readHotKey(p, "openPopupCalendarHotkey");
                    },
                    [](const SM& s) { return hotKeyJson(s._openPopupCalendarHotkey); })
                    .bind(&SM::_openPopupCalendarHotkey));

    // ---- Cloud sync
    t.push_back(own({.key = "enableCloudSync", .type = T::boolean, .defaultValue = true, .channel = Ch::cloudSync},
                    [](SM& s, PreferencesStore& p) { s._enableCloudSync = p.getBool("enableCloudSync").value_or(true); },
                    [](const SM& s) { return Json(s._enableCloudSync); })
                    .bind(&SM::_enableCloudSync));
    // Only the modules that were set; the others follow the master switch.
    t.push_back(own({.key = "cloudSyncModulesV1", .type = T::jsonText, .defaultValue = "{}", .channel = Ch::cloudSync},
                    [](SM& s, PreferencesStore& p) { s.readCloudSyncModules(p); },
                    [](const SM& s) {
                      Json modules = Json::object();
                      for (auto m : allCloudSyncModules)
                        if (auto it = s._cloudSyncModules.find(cloudSyncModuleName(m)); it != s._cloudSyncModules.end())
                          modules[cloudSyncModuleName(m).toStdString()] = it.value();
                      return Json(json::dump(modules));
                    })
                    .bind(&SM::_cloudSyncModules));

    // ---- Notes
    t.push_back(text("noteSortMode", &SM::noteSortMode, "updatedAt", Ch::saveOnly));
    t.push_back(whole("notePreviewLines", &SM::notePreviewLines, 2, Ch::saveOnly));
    t.push_back(text("noteDisplayMode", &SM::noteDisplayMode, "list", Ch::saveOnly));
    t.push_back(flag("noteListTitleOnly", &SM::_noteListTitleOnly, false, Ch::saveOnly));
    t.push_back(real("noteListWidth", &SM::_noteListWidth, 420, Ch::saveOnly, 0, 800));
    t.push_back(flag("noteListCollapsed", &SM::noteListCollapsed, false, Ch::saveOnly));
    t.push_back(flag("noteEditorDetached", &SM::_noteEditorDetached, false, Ch::saveOnly));
    // The note browser's list starts as wide as the note page's.
    t.push_back(own({.key = "noteBrowserListWidth", .type = T::real, .defaultValue = 420.0, .min = 200, .max = 4096,
                     .channel = Ch::saveOnly},
                    [](SM& s, PreferencesStore& p) {
                      double v = p.getDouble("noteBrowserListWidth").value_or(s._noteListWidth);
                      if (!std::isfinite(v)) v = s._noteListWidth;
                      s.noteBrowserListWidth = std::clamp(v, 200.0, 4096.0);
                    },
                    nullptr)
                    .bind(&SM::noteBrowserListWidth));

    // ---- Records and the calendar page
    t.push_back(text("recordDefaultChartType", &SM::recordDefaultChartType, "line", Ch::saveOnly));
    t.push_back(text("recordDisplayMode", &SM::recordDisplayMode, "list", Ch::saveOnly));
    t.push_back(real("recordListWidth", &SM::_recordListWidth, 420, Ch::saveOnly, 0, 800));
    t.push_back(flag("recordListCollapsed", &SM::recordListCollapsed, false, Ch::saveOnly));
    t.push_back(flag("recordHeatmapExpanded", &SM::_recordHeatmapExpanded, true, Ch::saveOnly));
    t.push_back(real("calendarSidebarWidth", &SM::_calendarSidebarWidth, 200, Ch::saveOnly, 200, 320));
    return t;
  }();
  return table;
}

QList<SettingKey> SettingsManager::declaredKeys() {
  QList<SettingKey> keys;
  for (const auto& b : keyTable()) keys << b.spec;
  return keys;
}

const SettingsManager::KeyBinding* SettingsManager::bindingOf(const char* key) {
  for (const auto& b : keyTable())
    if (qstrcmp(b.spec.key, key) == 0) return &b;
  return nullptr;
}

// ---- Plain values: load, store, snapshot ---------------------------------------------------------

namespace {

template <class V>
V fromJson(const Json& j);
template <>
bool fromJson(const Json& j) { return j.get<bool>(); }
template <>
int fromJson(const Json& j) { return int(j.get<qint64>()); }
template <>
qint64 fromJson(const Json& j) { return j.get<qint64>(); }
template <>
double fromJson(const Json& j) { return j.get<double>(); }
template <>
QString fromJson(const Json& j) { return QString::fromStdString(j.get<std::string>()); }
template <>
std::optional<qint64> fromJson(const Json& j) { return j.is_null() ? std::nullopt : std::optional(j.get<qint64>()); }
template <>
std::optional<QString> fromJson(const Json& j) {
  return j.is_null() ? std::nullopt : std::optional(QString::fromStdString(j.get<std::string>()));
}
template <>
std::optional<DateTime> fromJson(const Json&) { return std::nullopt; }
template <>
std::optional<bool> fromJson(const Json& j) { return j.is_null() ? std::nullopt : std::optional(j.get<bool>()); }
template <>
std::optional<double> fromJson(const Json& j) { return j.is_null() ? std::nullopt : std::optional(j.get<double>()); }

template <class V>
Json toJson(const V& v) {
  if constexpr (std::is_same_v<V, std::optional<DateTime>>)
    return dateJson(v);
  else if constexpr (std::is_same_v<V, std::optional<qint64>> || std::is_same_v<V, std::optional<QString>> ||
                     std::is_same_v<V, std::optional<bool>> || std::is_same_v<V, std::optional<double>>)
    return v ? Json(*v) : Json(nullptr);
  else if constexpr (std::is_same_v<V, int>)
    return Json(qint64(v));
  else
    return Json(v);
}

template <class V>
V clampTo(const SettingKey& k, V v) {
  if constexpr (std::is_arithmetic_v<V>)
    if (bounded(k)) return V(std::clamp(double(v), k.min, k.max));
  return v;
}

// What the store holds for a plain key, or nothing when absent or of the wrong type.
template <class V>
std::optional<V> readStored(const PreferencesStore& p, const QString& key) {
  if constexpr (std::is_same_v<V, bool>) {
    return p.getBool(key);
  } else if constexpr (std::is_same_v<V, int> || std::is_same_v<V, qint64>) {
    if (auto i = p.getInt(key)) return V(*i);
    return std::nullopt;
  } else if constexpr (std::is_same_v<V, double>) {
    auto d = p.getDouble(key);
    return d && std::isfinite(*d) ? d : std::nullopt;
  } else if constexpr (std::is_same_v<V, QString>) {
    return p.getString(key);
  } else if constexpr (std::is_same_v<V, std::optional<qint64>>) {
    if (auto i = p.getInt(key)) return V(*i);
    return std::nullopt;
  } else if constexpr (std::is_same_v<V, std::optional<QString>>) {
    if (auto s = p.getString(key)) return V(*s);
    return std::nullopt;
  } else if constexpr (std::is_same_v<V, std::optional<bool>>) {
    if (auto b = p.getBool(key)) return V(*b);
    return std::nullopt;
  } else if constexpr (std::is_same_v<V, std::optional<double>>) {
    if (auto d = p.getDouble(key); d && std::isfinite(*d)) return V(*d);
    return std::nullopt;
  } else {
    if (auto d = readDate(p, key)) return V(*d);
    return std::nullopt;
  }
}

// A popup snapshot entry for a plain key, or nothing when missing or unusable.
template <class V>
std::optional<V> readSnapshot(const Json* v) {
  if constexpr (std::is_same_v<V, bool>) {
    if (v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
  } else if constexpr (std::is_same_v<V, int> || std::is_same_v<V, qint64>) {
    if (auto n = truncated(v)) return V(*n);
    return std::nullopt;
  } else if constexpr (std::is_same_v<V, double>) {
    return finiteNumber(v);
  } else if constexpr (std::is_same_v<V, QString>) {
    return nonEmptyText(v);
  } else if constexpr (std::is_same_v<V, std::optional<DateTime>>) {
    if (auto d = snapshotDate(v)) return V(*d);
    return std::nullopt;
  } else {
    return std::nullopt;  // last choices never travel to the popup
  }
}

}  // namespace

void SettingsManager::applyDefaults() {
  for (const auto& b : keyTable())
    std::visit(
        [&](auto f) {
          if constexpr (kPlainMember<decltype(f)>) {
            using V = std::remove_reference_t<decltype(this->*f)>;
            this->*f = fromJson<V>(b.spec.defaultValue);
          }
        },
        b.field);
}

void SettingsManager::loadKeys(PreferencesStore& p) {
  for (const auto& b : keyTable()) {
    if (b.load) {
      b.load(*this, p);
      continue;
    }
    const QString key = keyOf(b.spec.key);
    bool stored = false;
    std::visit(
        [&](auto f) {
          if constexpr (kPlainMember<decltype(f)>) {
            using V = std::remove_reference_t<decltype(this->*f)>;
            if (auto v = readStored<V>(p, key)) {
              stored = true;
              this->*f = clampTo(b.spec, *v);
            } else if (b.spec.whenAbsent == WhenAbsent::defaultValue) {
              this->*f = fromJson<V>(b.spec.defaultValue);
            }
          }
        },
        b.field);
    if (b.loadNotice == LoadNotice::always || (b.loadNotice == LoadNotice::whenStored && stored))
      notifyCalendarChanged();
  }
  // The menu-bar clock keeps its own keys.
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


bool SettingsManager::moveFormerHotkeyDefaults() {
  struct Slot {
    HotKey& stored;
    HotKey former;
    HotKey current;
  };
  Slot slots[] = {{_screenCaptureHotkey, formerDefaultScreenCaptureHotkey(), defaultScreenCaptureHotkey()},
                  {_voiceInputHotkey, formerDefaultVoiceInputHotkey(), defaultVoiceInputHotkey()},
                  {_textSelectionHotkey, formerDefaultTextSelectionHotkey(), defaultTextSelectionHotkey()}};
  bool moved = false;
  for (Slot& slot : slots) {
    // Only an unchanged default moves; its identifier and scope stay.
    if (slot.stored.key != slot.former.key || slot.stored.modifiers != slot.former.modifiers) continue;
    slot.stored.key = slot.current.key;
    slot.stored.modifiers = slot.current.modifiers;
    logLine(QStringLiteral("[SettingsManager] 快捷键默认组合改为 %1（原 %2）")
                .arg(slot.current.describe(), slot.former.describe()));
    moved = true;
  }
  return moved;
}

void SettingsManager::writeAll(PreferencesStore& p, const std::function<std::function<void(bool)>()>& track,
                               const QList<const char*>& only) {
  for (const auto& b : keyTable()) {
    if (!b.spec.saved) continue;
    if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const char* k) { return qstrcmp(k, b.spec.key) == 0; }))
      continue;
    Json value;
    if (b.stored) {
      value = b.stored(*this);
    } else {
      std::visit(
          [&](auto f) {
            if constexpr (kPlainMember<decltype(f)>) value = toJson(this->*f);
          },
          b.field);
    }
    const QString key = keyOf(b.spec.key);
    if (value.is_null())
      p.remove(key, track());
    else if (value.is_boolean())
      p.setBool(key, value.get<bool>(), track());
    else if (value.is_number_integer())
      p.setInt(key, value.get<qint64>(), track());
    else if (value.is_number())
      p.setDouble(key, value.get<double>(), track());
    else if (value.is_string())
      p.setString(key, QString::fromStdString(value.get<std::string>()), track());
    else
      p.setStringList(key, json::toStringList(value), track());
  }
}

// ---- Popup snapshot -----------------------------------------------------------------------------

namespace {
// The entries the popup window shows, in the order they are sent ("trayClock" is the
// menu-bar clock's own snapshot).
constexpr const char* kPopupKeys[] = {
    "enableTrayIcon", "showMonthHeader", "showTableBorder", "autoScrollSnap", "weekViewDoubleTapToCreate",
    "weekViewShowDescription", "weekViewShowLocation", "weekViewShowTime", "weekViewAllDayAreaHeight", "showWeeks",
    "yearViewShowLunar", "yearViewShowWorkBadges", "showOtherMonthDates", "enableMultiEventDots", "dimExpiredEvents",
    "upcomingWidgetDays", "calendarEventColorMode", "infoWidgetShowQuickActions", "widgetShowSeconds", "weekStart",
    "showWeatherInCalendar", "showSanfuShujiuInCalendar", "showCompletedTodosInCalendar",
    "trainTicketCalendarEnabled", "trainTicketOnlyHoliday", "trainTicketPresaleDays", "trainTicketFontSize",
    "customWeekStartDate", "customWeekEndDate", "weekendRestShowTypes", "weekendRestBigSmallWeekStartDate",
    "dayFontSize", "lunarFontSize", "calendarFontWeightIndex", "enableAppNotifications", "enableWeChatNotifications",
    "enableEmailNotifications", "themeMode", "colorPresetKey", "imageThemeKey", "dateCardPriorityProgress",
    "daySelectionShape", "trayClock", "mobileNavTabs", "showMobileAiButton"};
constexpr const char* kTrayClock = "trayClock";
}  // namespace

Json SettingsManager::exportPopupSnapshot() const {
  Json out = Json::object();
  for (const char* key : kPopupKeys) {
    if (qstrcmp(key, kTrayClock) == 0) {
      out[key] = _engine.get<TrayClockManager>().exportSnapshot();
      continue;
    }
    const KeyBinding& b = *bindingOf(key);
    if (b.popupValue) {
      out[key] = b.popupValue(*this);
      continue;
    }
    std::visit(
        [&](auto f) {
          if constexpr (kPlainMember<decltype(f)>) out[key] = toJson(this->*f);
        },
        b.field);
  }
  return out;
}

void SettingsManager::applyPopupSnapshot(const Json& s) {
  if (!s.is_object() || s.empty()) return;
  for (const char* key : kPopupKeys) {
    const auto it = s.find(key);
    const Json* v = it == s.end() ? nullptr : &*it;
    if (qstrcmp(key, kTrayClock) == 0) {
      if (v && v->is_object()) _engine.get<TrayClockManager>().applySnapshot(*v);
      continue;
    }
    const KeyBinding& b = *bindingOf(key);
    if (b.receive) {
      b.receive(*this, v);
      continue;
    }
    std::visit(
        [&](auto f) {
          if constexpr (kPlainMember<decltype(f)>) {
            using V = std::remove_reference_t<decltype(this->*f)>;
            if (auto value = readSnapshot<V>(v))
              this->*f = clampTo(b.spec, *value);
            else if (!b.popupMissing.is_null())
              this->*f = fromJson<V>(b.popupMissing);
            else if (b.popupAbsent == WhenAbsent::defaultValue)
              this->*f = fromJson<V>(b.spec.defaultValue);
          }
        },
        b.field);
  }

  // Every view of the popup re-reads its settings; nothing is saved here.
  ++settingsRevision;
  ++calendarRevision;
  themeChangeNotifier.increment();
  Q_EMIT changed();
}

// ---- Typed setters ------------------------------------------------------------------------------

template <class V>
bool SettingsManager::set(V SettingsManager::*member, std::type_identity_t<V> value) {
  const KeyBinding* binding = nullptr;
  for (const auto& b : keyTable())
    if (auto* f = std::get_if<V SettingsManager::*>(&b.field); f && *f == member) binding = &b;
  Q_ASSERT_X(binding, "SettingsManager::set", "a member the key table does not declare");
  if constexpr (std::is_floating_point_v<V>)
    if (!std::isfinite(value)) return false;
  if (binding) value = clampTo(binding->spec, std::move(value));
  if (this->*member == value) return false;
  this->*member = std::move(value);
  const SettingChannel channel = binding ? binding->spec.channel : SettingChannel::general;
  if (_heldNotices) {
    if (!_heldNotices->contains(channel)) _heldNotices->append(channel);
  } else {
    raiseNotice(channel);
  }
  return true;
}

template bool SettingsManager::set(bool SM::*, bool);
template bool SettingsManager::set(int SM::*, int);
template bool SettingsManager::set(qint64 SM::*, qint64);
template bool SettingsManager::set(double SM::*, double);
template bool SettingsManager::set(QString SM::*, QString);
template bool SettingsManager::set(std::optional<qint64> SM::*, std::optional<qint64>);
template bool SettingsManager::set(std::optional<QString> SM::*, std::optional<QString>);
template bool SettingsManager::set(std::optional<DateTime> SM::*, std::optional<DateTime>);
template bool SettingsManager::set(std::optional<bool> SM::*, std::optional<bool>);
template bool SettingsManager::set(std::optional<double> SM::*, std::optional<double>);
template bool SettingsManager::set(QStringList SM::*, QStringList);
template bool SettingsManager::set(QList<int> SM::*, QList<int>);
template bool SettingsManager::set(Json SM::*, Json);
template bool SettingsManager::set(CalendarEventColorMode SM::*, CalendarEventColorMode);
template bool SettingsManager::set(TrainTicketFontSize SM::*, TrainTicketFontSize);
template bool SettingsManager::set(AppThemeMode SM::*, AppThemeMode);
template bool SettingsManager::set(QMap<QString, bool> SM::*, QMap<QString, bool>);
template bool SettingsManager::set(HotKey SM::*, HotKey);
template bool SettingsManager::set(std::optional<HotKey> SM::*, std::optional<HotKey>);

void SettingsManager::setTogether(const std::function<void()>& changes) {
  if (_heldNotices) {  // already inside one: its end raises them
    changes();
    return;
  }
  _heldNotices.emplace();
  changes();
  const QList<SettingChannel> channels = *std::exchange(_heldNotices, std::nullopt);
  for (SettingChannel channel : channels) raiseNotice(channel);
}

void SettingsManager::raiseNotice(SettingChannel channel) {
  switch (channel) {
    case SettingChannel::general: notifyChanged(); break;
    case SettingChannel::calendar: notifyCalendarChanged(); break;
    case SettingChannel::theme: notifyThemeChanged(); break;
    case SettingChannel::cloudSync:
      cloudSyncChanges.increment();
      notifyChanged();
      break;
    case SettingChannel::saveOnly: saveToPrefsDebounced(); break;
  }
}
