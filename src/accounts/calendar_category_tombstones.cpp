#include "accounts/calendar_category_tombstones.h"

#include "engine/preferences_store.h"

#include <cmath>

namespace CategoryTombstones {

namespace tombstone_detail {

const QString kSep = QStringLiteral("::");

bool isCloudAccount(const QString& accountId) {
  return accountId == QLatin1String("default_account") || accountId == QLatin1String("special_account");
}

std::optional<QString> starterIdForName(const QString& trimmed) {
  if (trimmed == QStringLiteral("默认")) return QStringLiteral("default_category_none");
  if (trimmed == QStringLiteral("工作")) return QStringLiteral("default_category_work");
  if (trimmed == QStringLiteral("个人")) return QStringLiteral("default_category_personal");
  if (trimmed == QStringLiteral("家庭")) return QStringLiteral("default_category_family");
  return std::nullopt;
}

bool isStarterId(const QString& id) {
  return id == QLatin1String("default_category_none") || id == QLatin1String("default_category_work") ||
         id == QLatin1String("default_category_personal") || id == QLatin1String("default_category_family");
}

QStringList listOf(const PreferencesStore& prefs, const QString& key) { return prefs.getStringList(key).value_or(QStringList()); }

}  // namespace tombstone_detail

QStringList _stableIdTokens(const PreferencesStore& prefs) { return tombstone_detail::listOf(prefs, stableIdsKey); }

std::optional<QString> _starterSemanticIdForCategory(const CalendarCategory& c) {
  if (c.accountId != QLatin1String("default_account")) return std::nullopt;
  if (tombstone_detail::isStarterId(c.id)) return c.id;
  if (!c.isSystem) return std::nullopt;
  return tombstone_detail::starterIdForName(c.name.trimmed());
}

std::optional<QString> _mutableStarterSemanticIdForCategory(const CalendarCategory& c) {
  auto id = _starterSemanticIdForCategory(c);
  if (id && *id == QLatin1String("default_category_none")) return std::nullopt;
  return id;
}

bool _hasBuiltInCategoryNameIdentity(const CalendarCategory& c) {
  const QString name = c.name.trimmed();
  if (c.accountId == QLatin1String("default_account")) return tombstone_detail::starterIdForName(name).has_value();
  if (c.accountId != QLatin1String("special_account")) return false;
  static const QStringList ids = {
      QStringLiteral("default_category_todo"),       QStringLiteral("default_category_birthday"),
      QStringLiteral("default_category_anniversary"), QStringLiteral("default_category_countdown"),
      QStringLiteral("default_category_holiday"),    QStringLiteral("default_category_solar_term"),
      QStringLiteral("default_category_note"),       QStringLiteral("default_category_record"),
      QStringLiteral("default_category_course")};
  static const QStringList names = {QStringLiteral("待办事项"), QStringLiteral("生日"), QStringLiteral("纪念日"),
                                    QStringLiteral("倒数日"),   QStringLiteral("节日"), QStringLiteral("节气"),
                                    QStringLiteral("便签"),     QStringLiteral("追踪"), QStringLiteral("课程表")};
  return ids.contains(c.id) || names.contains(name);
}

std::optional<QString> _currentDeletedCategoryScope(const PreferencesStore& prefs) {
  const auto text = prefs.getString(QStringLiteral("auth_user_info"));
  if (!text || text->isEmpty()) return std::nullopt;
  const auto info = json::parse(*text);
  if (!info || !info->is_object()) return std::nullopt;
  auto it = info->find("id");
  if (it == info->end() || it->is_null()) return std::nullopt;
  qint64 id = 0;
  if (it->is_number_integer()) {
    id = it->get<qint64>();
  } else if (it->is_number()) {
    // A number is taken as an integer (42.0 is user 42), whole part only.
    const double value = it->get<double>();
    if (!std::isfinite(value) || std::abs(value) > 9.0e15) return std::nullopt;
    id = qint64(value);
  } else {
    bool ok = false;
    id = (it->is_string() ? json::toQ(it->get<std::string>()) : json::toQ(it->dump())).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
  }
  if (id <= 0) return std::nullopt;
  return QStringLiteral("user:") + QString::number(id);
}

QString _categoryTombstoneToken(const QString& accountId, const QString& value) {
  return accountId + tombstone_detail::kSep + value;
}

QString _scopedCategoryTombstoneToken(const QString& accountId, const QString& value, const std::optional<QString>& scope) {
  const QString plain = _categoryTombstoneToken(accountId, value);
  return scope && !scope->isEmpty() ? *scope + tombstone_detail::kSep + plain : plain;
}

std::optional<ParsedToken> _parseCategoryTombstoneToken(const QString& token) {
  const QStringList parts = token.split(tombstone_detail::kSep);
  if (parts.size() < 2) return std::nullopt;
  if (parts.size() == 2) return ParsedToken{std::nullopt, parts[0], parts[1]};
  return ParsedToken{parts[0], parts[1], parts.mid(2).join(tombstone_detail::kSep)};
}

bool _matchesCategoryTombstone(const QStringList& tokens, const QString& accountId, const std::optional<QString>& scope,
                               const QString& value) {
  if (value.isEmpty()) return false;
  return tokens.contains(_scopedCategoryTombstoneToken(accountId, value, scope)) ||
         tokens.contains(_categoryTombstoneToken(accountId, value));
}

bool _isLocallyDeletedCategory(const PreferencesStore& prefs, const CalendarCategory& c, const HideOptions& options) {
  using tombstone_detail::listOf;
  if (!tombstone_detail::isCloudAccount(c.accountId)) return false;
  const auto scope = _currentDeletedCategoryScope(prefs);
  const QString name = c.name.trimmed();
  const QString remote = c.remoteId.trimmed();
  const auto stable = _mutableStarterSemanticIdForCategory(c);
  const bool nameHit = _matchesCategoryTombstone(listOf(prefs, namesKey), c.accountId, scope, name);
  const bool remoteHit = _matchesCategoryTombstone(listOf(prefs, remoteIdsKey), c.accountId, scope, remote);
  const bool stableHit = stable && _matchesCategoryTombstone(listOf(prefs, stableIdsKey), c.accountId, scope, *stable);
  const bool namesCount = options.forceNameTombstone || remote.isEmpty() || c.isSystem || stable.has_value() ||
                          _hasBuiltInCategoryNameIdentity(c) || options.allowNameTombstoneForServerBackedCustom;
  return (options.allowRemoteTombstone && remoteHit) || stableHit || (namesCount && nameHit);
}

void _rememberLocallyDeletedCategory(PreferencesStore& prefs, const CalendarCategory& c, bool rememberName) {
  if (!tombstone_detail::isCloudAccount(c.accountId)) return;
  const auto scope = _currentDeletedCategoryScope(prefs);
  const auto stable = _mutableStarterSemanticIdForCategory(c);
  // A starter deleted while signed out is kept only in the cloud's starter state.
  if (!scope && stable) return;
  auto add = [&](const QString& key, const QString& value) {
    if (value.isEmpty()) return;
    QStringList list = tombstone_detail::listOf(prefs, key);
    const QString token = _scopedCategoryTombstoneToken(c.accountId, value, scope);
    if (list.contains(token)) return;
    list << token;
    prefs.setStringList(key, list);
  };
  if (rememberName) add(namesKey, c.name.trimmed());
  add(remoteIdsKey, c.remoteId.trimmed());
  if (stable) add(stableIdsKey, *stable);
}

void _forgetLocallyDeletedCategory(PreferencesStore& prefs, const CalendarCategory& c) {
  if (!tombstone_detail::isCloudAccount(c.accountId)) return;
  const auto scope = _currentDeletedCategoryScope(prefs);
  auto drop = [&](const QString& key, const QString& value) {
    if (value.isEmpty()) return;
    QStringList list = tombstone_detail::listOf(prefs, key);
    const qsizetype before = list.size();
    list.removeAll(_scopedCategoryTombstoneToken(c.accountId, value, scope));
    list.removeAll(_categoryTombstoneToken(c.accountId, value));
    if (list.size() != before) prefs.setStringList(key, list);
  };
  drop(namesKey, c.name.trimmed());
  drop(remoteIdsKey, c.remoteId.trimmed());
  if (const auto stable = _mutableStarterSemanticIdForCategory(c)) drop(stableIdsKey, *stable);
}

QStringList getLocallyDeletedCategoryRemoteIds(const PreferencesStore& prefs) {
  const auto scope = _currentDeletedCategoryScope(prefs);
  QStringList ids;
  for (const QString& token : tombstone_detail::listOf(prefs, remoteIdsKey)) {
    const auto parsed = _parseCategoryTombstoneToken(token);
    if (!parsed || !tombstone_detail::isCloudAccount(parsed->accountId) || parsed->value.isEmpty()) continue;
    if (parsed->scope && parsed->scope != scope) continue;
    if (!ids.contains(parsed->value)) ids << parsed->value;
  }
  return ids;
}

bool hasDeletedCategoryNameTombstonesForCurrentUser(const PreferencesStore& prefs) {
  const auto scope = _currentDeletedCategoryScope(prefs);
  for (const QString& token : tombstone_detail::listOf(prefs, namesKey)) {
    const auto parsed = _parseCategoryTombstoneToken(token);
    if (!parsed || parsed->value.isEmpty() || (parsed->scope && parsed->scope != scope)) continue;
    if (tombstone_detail::isCloudAccount(parsed->accountId) || parsed->accountId == QLatin1String("subscription_account"))
      return true;
  }
  return false;
}

void _clearDeletedCategoryTombstones(PreferencesStore& prefs) {
  prefs.remove(namesKey);
  prefs.remove(remoteIdsKey);
  prefs.remove(stableIdsKey);
}

}  // namespace CategoryTombstones
