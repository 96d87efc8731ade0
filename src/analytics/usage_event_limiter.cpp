#include "analytics/usage_event_limiter.h"

#include "time/date_time.h"

#include <QStringList>

namespace {

QString usageLimiterPart(const UsageParams& params, const char* name) {
  const QString value = params.value(QString::fromLatin1(name));
  return value.size() > UsageEventLimiter::maxPartLength ? value.left(UsageEventLimiter::maxPartLength) : value;
}

QString usageLimiterKey(const QString& name, const UsageParams& params, std::initializer_list<const char*> parts) {
  QStringList pieces{name};
  for (const char* part : parts) pieces << usageLimiterPart(params, part);
  return pieces.join(QLatin1Char(':'));
}

bool usageLimiterOneOf(const QString& value, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (value == QLatin1String(n)) return true;
  return false;
}

}  // namespace

std::optional<QString> UsageEventLimiter::keyFor(const QString& name, const UsageParams& params) {
  if (usageLimiterOneOf(name, {"update_note", "notification_tap"})) return name;
  if (usageLimiterOneOf(name, {"create_event", "update_event", "create_todo", "update_todo", "create_note",
                               "create_record", "create_birthday", "create_remember", "delete_event", "delete_todo",
                               "delete_note", "delete_record", "update_record", "update_birthday", "update_remember",
                               "complete_todo", "reopen_todo"}))
    return name;
  if (name == QLatin1String("course_action")) return usageLimiterKey(name, params, {"action", "result", "format", "scope"});
  if (name == QLatin1String("client_action")) {
    const QString action = usageLimiterPart(params, "action");
    if (usageLimiterOneOf(action, {"action_event_update", "action_todo_complete", "action_todo_reopen",
                                   "action_record_update", "action_record_delete", "action_note_delete"}))
      return usageLimiterKey(name, params, {"action"});
    return std::nullopt;
  }
  if (name == QLatin1String("feature_view")) return usageLimiterKey(name, params, {"feature", "trigger", "action"});
  if (usageLimiterOneOf(name, {"reminder_action", "reminder_presented"}))
    return usageLimiterKey(name, params, {"feature", "action"});
  if (name == QLatin1String("change_setting")) return usageLimiterKey(name, params, {"key"});
  if (name == QLatin1String("switch_calendar_view")) return usageLimiterKey(name, params, {"view"});
  if (name == QLatin1String("open_tool_page")) return usageLimiterKey(name, params, {"page"});
  if (usageLimiterOneOf(name, {"change_theme", "change_preset_theme", "switch_todo_group"})) return name;
  if (usageLimiterOneOf(name, {"sync_success", "sync_fail"}) || name.startsWith(QLatin1String("sync_fail_")))
    return usageLimiterKey(name, params, {"type"});
  return std::nullopt;
}

int UsageEventLimiter::limitFor(const QString& key) {
  if (key.startsWith(QLatin1String("create_"))) return 20;
  if (key.startsWith(QLatin1String("update_")) && key != QLatin1String("update_note")) return 20;
  if (key.startsWith(QLatin1String("delete_"))) return 20;
  if (key == QLatin1String("complete_todo") || key == QLatin1String("reopen_todo")) return 20;
  if (key.startsWith(QLatin1String("course_action:")) || key.startsWith(QLatin1String("client_action:action_")))
    return 20;
  return 1;
}

UsagePermit UsageEventLimiter::reserve(const QString& name, const UsageParams& params,
                                       const DateTime& localNow) {
  const DateTime local = localNow.isUtc() ? localNow.toLocal() : localNow;
  const QString day = QStringLiteral("%1-%2-%3").arg(local.year()).arg(local.month()).arg(local.day());
  const std::optional<QString> key = keyFor(name, params);
  if (!key) return UsagePermit{.allowed = true, .key = std::nullopt, .day = day};
  if (day != _day) {
    _day = day;
    _permits.clear();
    _counts.clear();
  }
  const int count = _counts.value(*key);
  if (count < limitFor(*key) && (_permits.contains(*key) || _permits.size() < maxKeysPerDay)) {
    UsagePermit permit{.allowed = true, .key = key, .day = day};
    _permits.insert(*key, permit);
    _counts.insert(*key, count + 1);
    return permit;
  }
  return UsagePermit{.allowed = false, .key = key, .day = day};
}

void UsageEventLimiter::release(UsagePermit& permit) {
  if (!permit.allowed || permit.released) return;
  if (permit.day != _day || !permit.key) return;
  permit.released = true;
  const int count = _counts.value(*permit.key, 1);
  if (count == 1) {
    _counts.remove(*permit.key);
    _permits.remove(*permit.key);
  } else {
    _counts.insert(*permit.key, count - 1);
  }
}
