#include "calendar/event/calendar_account_manager.h"

#include "engine/engine.h"

namespace {
const QString kDefaultAccount = QStringLiteral("default_account");
const QString kSpecialAccount = QStringLiteral("special_account");

bool isStarterId(const QString& id) {
  return id == QLatin1String("default_category_none") || id == QLatin1String("default_category_work") ||
         id == QLatin1String("default_category_personal") || id == QLatin1String("default_category_family");
}

bool isSpecialId(const QString& id) {
  static const QStringList ids = {
      QStringLiteral("default_category_birthday"),    QStringLiteral("default_category_anniversary"),
      QStringLiteral("default_category_countdown"),   QStringLiteral("default_category_holiday"),
      QStringLiteral("default_category_solar_term"),  QStringLiteral("default_category_todo"),
      QStringLiteral("default_category_note"),        QStringLiteral("default_category_record"),
      QStringLiteral("default_category_course"),
  };
  return ids.contains(id);
}

std::optional<CalendarCategory> findIn(const CalendarAccount* account, const QString& id) {
  if (!account) return std::nullopt;
  for (const auto& c : account->categories)
    if (c.id == id) return c;
  return std::nullopt;
}
}  // namespace

const CalendarAccount* CalendarAccountManager::account(const QString& id) const {
  for (const auto& a : _accounts)
    if (a.id == id) return &a;
  return nullptr;
}

std::optional<CalendarCategory> CalendarAccountManager::getCategory(const QString& id,
                                                                    const std::optional<QString>& accountId) const {
  if (accountId) return findIn(account(*accountId), id);
  QString first;
  if (isSpecialId(id)) first = kSpecialAccount;
  else if (isStarterId(id)) first = kDefaultAccount;
  if (!first.isEmpty())
    if (auto found = findIn(account(first), id)) return found;
  for (const auto& a : _accounts) {
    if (a.id == first) continue;
    if (auto found = findIn(&a, id)) return found;
  }
  return std::nullopt;
}

std::optional<QString> CalendarAccountManager::getDefaultEnabledCategoryId() const {
  if (auto none = findIn(account(kDefaultAccount), QStringLiteral("default_category_none")); none && none->enabled)
    return none->id;
  for (const auto& a : _accounts)
    for (const auto& c : a.categories)
      if (c.enabled) return c.id;
  return std::nullopt;
}

void CalendarAccountManager::setAccounts(QList<CalendarAccount> accounts) {
  _accounts = std::move(accounts);
  // A calendar belongs to the account that lists it.
  for (auto& a : _accounts)
    for (auto& c : a.categories)
      if (c.accountId.isEmpty()) c.accountId = a.id;
  categoryChangeNotifier.increment();
}

QList<CalendarCategory> CalendarAccountManager::getAllCategories() const {
  QList<CalendarCategory> all;
  for (const auto& a : _accounts) all += a.categories;
  return all;
}

bool CalendarAccountManager::setCategoryEnabled(const QString& id, bool enabled) {
  bool found = false;
  for (auto& a : _accounts) {
    for (auto& c : a.categories) {
      if (c.id != id) continue;
      found = true;
      c.enabled = enabled;
    }
  }
  if (found) categoryChangeNotifier.increment();
  return found;
}

bool CalendarAccountManager::shouldSyncCategory(const CalendarCategory& category) {
  return category.accountId == kDefaultAccount || category.accountId == kSpecialAccount;
}

std::optional<CalendarCategoryInfo> calendarCategoryInfo(Engine& engine, const QString& categoryId) {
  if (const auto& calendars = engine.get<EventStorePorts>().calendars) return calendars->getCategory(categoryId);
  const auto* accounts = engine.find<CalendarAccountManager>();
  const auto category = accounts ? accounts->getCategory(categoryId) : std::nullopt;
  if (!category) return std::nullopt;
  CalendarCategoryInfo info;
  info.id = category->id;
  info.accountId = category->accountId;
  info.isEnabled = category->enabled;
  info.isOvCloud = CalendarAccountManager::shouldSyncCategory(*category);
  return info;
}
