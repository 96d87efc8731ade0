#pragma once

#include <QStringList>

// The non-empty ids once each, in first-seen order.
[[nodiscard]] QStringList uniqueTodoTagIds(const QStringList& ids);
// The tags of a new to-do: the caller's ids, merged with the form's default ids
// when `merge` is set (defaults first, then the caller's other ids).
[[nodiscard]] QStringList mergeTodoDefaultTagIds(const QStringList& explicitIds, const QStringList& defaultIds,
                                                 bool merge);
