// The defaults of new items, and the start tab.
#include "settings/settings_manager.h"

#include "engine/engine.h"

#include <QHash>


namespace {

std::optional<qint64> decimal(const QString& text) {
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  return ok ? std::optional(v) : std::nullopt;
}

}  // namespace

std::optional<qint64> SettingsManager::resolveFormReminderMinutes() const {
  if (formReminderMode == QLatin1String("__last__")) return lastReminderMinutesNormal;
  if (formReminderMode == QLatin1String("none")) return -1;
  if (formReminderMode == QLatin1String("default")) return std::nullopt;
  return decimal(formReminderMode);
}

bool SettingsManager::resolveFormAllDay() const {
  if (formAllDayMode == QLatin1String("__last__")) return lastAllDaySelection;
  return formAllDayMode == QLatin1String("true");
}

int SettingsManager::resolveFormPriority() const {
  if (formPriorityMode == QLatin1String("__last__")) return int(lastTodoPriority);
  return int(decimal(formPriorityMode).value_or(0));
}

QString SettingsManager::resolveFormListId() const {
  return formListMode == QLatin1String("__last__") ? lastTodoListId : formListMode;
}

QString SettingsManager::_legacyDesktopTabId(qint64 index) {
  switch (index) {
    case 1: return QStringLiteral("todo");
    case 2: return QStringLiteral("note");
    case 3: return QStringLiteral("record");
    default: return QStringLiteral("calendar");
  }
}

int SettingsManager::resolveHomeTab() const {
  QString id;
  if (homeTabMode == QLatin1String("__last__")) {
    id = lastDesktopTabId.isEmpty() ? _legacyDesktopTabId(homeTabCache) : lastDesktopTabId;
  } else if (auto index = decimal(homeTabMode)) {
    id = _legacyDesktopTabId(*index);
  } else {
    id = homeTabMode;
  }
  if (id == QLatin1String("overview")) return 0;
  static const QHash<QString, int> tabs = {{QStringLiteral("almanac"), 0}, {QStringLiteral("calendar"), 0},
                                           {QStringLiteral("course"), 1},  {QStringLiteral("todo"), 2},
                                           {QStringLiteral("note"), 3},    {QStringLiteral("record"), 4}};
  return std::min(tabs.value(id, 0) + 1, 5);
}
