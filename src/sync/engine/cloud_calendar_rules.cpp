#include "sync/engine/cloud_calendar_rules.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_provider.h"
#include "calendar/event/calendar_event.h"
#include "engine/engine.h"

namespace {

const QStringList kSyncStarterCategoryIds{QStringLiteral("default_category_none"), QStringLiteral("default_category_work"),
                                          QStringLiteral("default_category_personal"),
                                          QStringLiteral("default_category_family")};

bool isDeferredStarterCategoryForCloudProvision(const CalendarCategory* category) {
  return category && category->accountId == CalendarAccountManager::defaultAccountId &&
         kSyncStarterCategoryIds.contains(category->id) && shouldDeferCloudSyncForCategory(*category);
}

// A built-in special calendar turned local by a sign-out: the next account
// holds no copy of it until one is created.
bool isDeferredSpecialCategoryForCloudProvision(const CalendarCategory* category) {
  return category && category->accountId == CalendarAccountManager::specialAccountId && category->isSystem &&
         !category->isDeletable && category->id != QLatin1String("default_category_holiday") &&
         shouldDeferCloudSyncForCategory(*category);
}

}  // namespace

bool shouldDeferCloudSyncForCategory(const CalendarCategory& category) {
  return CalendarAccountManager::_shouldSyncCategory(category.accountId) && category.remoteId.trimmed().isEmpty() &&
         category.syncStatus == SyncStatus::synced;
}

bool isAppCloudSyncCategoryId(Engine& engine, const QString& id) {
  if (id.isEmpty() || id == QLatin1String("default_category_holiday")) return false;
  const auto category = engine.get<CalendarAccountManager>().getCategory(id);
  if (!category || shouldDeferCloudSyncForCategory(*category)) return false;
  return CalendarAccountManager::_shouldSyncCategory(category->accountId);
}

bool waitsForCloudProvision(const CalendarCategory* category) {
  return isDeferredStarterCategoryForCloudProvision(category) || isDeferredSpecialCategoryForCloudProvision(category);
}

bool sendsEventsToAppCloud(Engine& engine, const CalendarCategory& category) {
  return isAppCloudSyncCategoryId(engine, category.id) || waitsForCloudProvision(&category);
}

bool requiresCloudCategoryIdentity(const CalendarCategory& category) {
  return category.accountId == CalendarAccountManager::defaultAccountId &&
         category.id != QLatin1String("default_category_none");
}

bool shouldQueueEventSyncTask(Engine& engine, const CalendarEvent& event) {
  if (event.isDraft || event.isAnniversaryMilestone()) return false;
  const QString id = event.categoryId.trimmed();
  if (id.isEmpty()) return false;
  auto& accounts = engine.get<CalendarAccountManager>();
  const auto category = accounts.getCategory(id);
  if (!category) return false;
  if (sendsEventsToAppCloud(engine, *category)) return true;
  const auto account = accounts.getAccount(category->accountId);
  if (!account) return false;
  // A kind whose server takes no write (a feed, Exchange) would refuse it every five minutes for ever.
  const CalendarProvider* provider = engine.get<CalendarProviders>().find(account->type);
  if (!provider || !provider->writesBack()) return false;
  return category->isWritable;
}

bool shouldSyncEvent(Engine& engine, const CalendarEvent& event) {
  const auto category = engine.get<CalendarAccountManager>().getCategory(event.categoryId);
  return category && sendsEventsToAppCloud(engine, *category);
}
