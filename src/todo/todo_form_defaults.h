#pragma once

#include <QStringList>

class SettingsManager;

// The non-empty ids once each, in first-seen order.
[[nodiscard]] QStringList uniqueTodoTagIds(const QStringList& ids);
// The tags of a new to-do: the caller's ids, merged with the form's default ids
// when `merge` is set (defaults first, then the caller's other ids).
[[nodiscard]] QStringList mergeTodoDefaultTagIds(const QStringList& explicitIds, const QStringList& defaultIds,
                                                 bool merge);
// The tags of a new to-do by the form's tag setting (the last ones chosen, none,
// or the stored list): `given` merged with them as mergeTodoDefaultTagIds does.
[[nodiscard]] QStringList resolveFormTags(const SettingsManager& settings, const QStringList& given);
