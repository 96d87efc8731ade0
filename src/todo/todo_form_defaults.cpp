#include "todo/todo_form_defaults.h"

#include "settings/settings_manager.h"
#include "utils/json.h"

#include <QSet>

QStringList uniqueTodoTagIds(const QStringList& ids) {
  QStringList out;
  QSet<QString> seen;
  for (const auto& id : ids)
    if (!id.isEmpty() && !seen.contains(id)) {
      seen.insert(id);
      out << id;
    }
  return out;
}

QStringList mergeTodoDefaultTagIds(const QStringList& explicitIds, const QStringList& defaultIds, bool merge) {
  const QStringList given = uniqueTodoTagIds(explicitIds);
  const QStringList defaults = uniqueTodoTagIds(defaultIds);
  if (!merge) return given;
  QStringList extra;
  for (const auto& id : given)
    if (!defaults.contains(id)) extra << id;
  if (given.isEmpty() || extra.isEmpty()) return defaults;
  return defaults + extra;
}

namespace {

// The form's stored tag ids: the last ones chosen, none, or the stored JSON list.
QStringList storedFormTagIds(const SettingsManager& settings) {
  const QString& mode = settings.get(Setting::formTagsMode);
  if (mode == QLatin1String("__last__")) return settings.get(Setting::lastTodoTagIds);
  if (mode == QLatin1String("default") || mode.isEmpty()) return {};
  const auto parsed = json::parse(mode);
  if (!parsed || !parsed->is_array()) return {};
  QStringList ids;
  for (const auto& e : *parsed)
    ids << (e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString::fromStdString(e.dump()));
  return ids;
}

}  // namespace

QStringList resolveFormTags(const SettingsManager& settings, const QStringList& given) {
  const QString& mode = settings.get(Setting::formTagsMode);
  const bool merge = !(mode == QLatin1String("default") || mode.isEmpty());
  return mergeTodoDefaultTagIds(given, storedFormTagIds(settings), merge);
}
