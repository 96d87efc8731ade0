#pragma once

#include "calendar/event/calendar_category.h"

#include <QString>
#include <QStringList>

#include <optional>

class PreferencesStore;

// Which of the app's cloud calendars the user deleted, per signed-in user, so
// that a copy the cloud still holds does not come back; and the identity of
// the built-in calendars that those records use. The lists live in the
// preferences store and are read afresh on every use.
namespace CategoryTombstones {

inline const QString namesKey = QStringLiteral("deleted_calendar_category_names_v1");
inline const QString remoteIdsKey = QStringLiteral("deleted_calendar_category_remote_ids_v1");
inline const QString stableIdsKey = QStringLiteral("deleted_calendar_category_stable_ids_v1");

// The built-in id a calendar of "default_account" stands for (its own starter
// id, or for a system calendar the id its reserved name maps to), else none.
[[nodiscard]] std::optional<QString> _starterSemanticIdForCategory(const CalendarCategory& category);
// That id when it is one of the three deletable starters ("工作", "个人", "家庭").
[[nodiscard]] std::optional<QString> _mutableStarterSemanticIdForCategory(const CalendarCategory& category);
[[nodiscard]] bool _hasBuiltInCategoryNameIdentity(const CalendarCategory& category);

// "user:<id>" of the signed-in user ("auth_user_info"), else none.
[[nodiscard]] std::optional<QString> _currentDeletedCategoryScope(const PreferencesStore& prefs);

// The stored tokens of the built-in calendars' stable ids, of every scope.
[[nodiscard]] QStringList _stableIdTokens(const PreferencesStore& prefs);

// "account::value", and "scope::account::value" with a scope.
[[nodiscard]] QString _categoryTombstoneToken(const QString& accountId, const QString& value);
[[nodiscard]] QString _scopedCategoryTombstoneToken(const QString& accountId, const QString& value,
                                                    const std::optional<QString>& scope);
struct ParsedToken {
  std::optional<QString> scope;
  QString accountId;
  QString value;
};
// None for a text without "::".
[[nodiscard]] std::optional<ParsedToken> _parseCategoryTombstoneToken(const QString& token);
[[nodiscard]] bool _matchesCategoryTombstone(const QStringList& tokens, const QString& accountId,
                                             const std::optional<QString>& scope, const QString& value);

struct HideOptions {
  bool allowNameTombstoneForServerBackedCustom = true;
  bool allowRemoteTombstone = true;
  bool forceNameTombstone = false;
};
// Whether a tombstone of the current user (or an unscoped one) hides the calendar.
[[nodiscard]] bool _isLocallyDeletedCategory(const PreferencesStore& prefs, const CalendarCategory& category,
                                             const HideOptions& options = {});
// `rememberName` false leaves the name out: another calendar still carries it,
// and a name tombstone would take that one away at the next start.
void _rememberLocallyDeletedCategory(PreferencesStore& prefs, const CalendarCategory& category, bool rememberName = true);
// Removes the current scope's and the unscoped tokens of the calendar.
void _forgetLocallyDeletedCategory(PreferencesStore& prefs, const CalendarCategory& category);

// The remote ids the current user (or nobody in particular) deleted from the
// app's cloud, in list order.
[[nodiscard]] QStringList getLocallyDeletedCategoryRemoteIds(const PreferencesStore& prefs);
[[nodiscard]] bool hasDeletedCategoryNameTombstonesForCurrentUser(const PreferencesStore& prefs);
void _clearDeletedCategoryTombstones(PreferencesStore& prefs);

}  // namespace CategoryTombstones
