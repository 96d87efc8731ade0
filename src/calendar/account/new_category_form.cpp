#include "calendar/account/new_category_form.h"

#include "calendar/event/calendar_account_manager.h"
#include "calendar/event/calendar_subscription_pull.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/ics_downloader.h"
#include "calendar/event/ics_parser.h"
#include "engine/engine.h"
#include "net/http_client.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>

namespace NewCategoryForm {

bool isSubscribableUrl(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool known = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                     scheme == QLatin1String("webcal") || scheme == QLatin1String("webcals");
  return known && url.isValid() && !url.host().isEmpty();
}

std::optional<QString> validate(const Input& input) {
  const QString name = input.name.trimmed();
  if (name.isEmpty()) return emptyNameError;
  if (input.action == AddCalendarAction::createEmpty)
    return CalendarAccountManager::validateReservedDefaultCategoryName(CalendarAccountManager::defaultAccountId,
                                                                       QString(), name);
  if (input.action == AddCalendarAction::subscribeByUrl && !isSubscribableUrl(input.url)) return badUrlError;
  return std::nullopt;
}

namespace ncf_detail {

CalendarCategory newCategory(const Input& input, const QString& accountId) {
  CalendarCategory c(QUuid::createUuid().toString(QUuid::WithoutBraces), accountId, input.name.trimmed());
  c.color = input.color;
  return c;
}

void store(Engine& engine, const QString& accountId, const CalendarCategory& category, QObject* context,
           std::function<void(QString error)> done) {
  QPointer<QObject> ctx(context);
  const bool added = engine.get<CalendarAccountManager>().addCategory(accountId, category, [ctx, done](const QString& e) {
    if (ctx) done(e);
  });
  if (!added) done(QStringLiteral("找不到日历账户"));
}

}  // namespace ncf_detail

void save(Engine& engine, EventManager& events, const Input& input, QObject* context, Saved done) {
  if (auto error = validate(input)) return done(std::nullopt, *error);
  if (input.action == AddCalendarAction::createEmpty) {
    const CalendarCategory category = ncf_detail::newCategory(input, CalendarAccountManager::defaultAccountId);
    ncf_detail::store(engine, CalendarAccountManager::defaultAccountId, category, context,
                      [category, done](const QString& error) {
                        if (!error.isEmpty()) return done(std::nullopt, QStringLiteral("保存失败：") + error);
                        done(category, {});
                      });
    return;
  }
  if (input.action != AddCalendarAction::subscribeByUrl) return done(std::nullopt, QStringLiteral("不支持的操作"));
  CalendarCategory category = ncf_detail::newCategory(input, CalendarAccountManager::subscriptionAccountId);
  category.calendarUrl = input.url.trimmed();
  category.subscriptionReminderMode = input.reminderMode;
  // Each pull makes the calendar equal to its feed, so an event written into it
  // here would be deleted by the next one: the calendar is read-only.
  category.isWritable = false;
  Engine* e = &engine;
  QPointer<EventManager> ev(&events);
  QPointer<QObject> ctx(context);
  IcsDownloader::download(engine.get<net::HttpClient>(), context, *category.calendarUrl,
                          [e, ev, ctx, category, done](IcsDownloadResult downloaded) {
    if (!ctx) return;
    if (!downloaded.ok()) return done(std::nullopt, QStringLiteral("订阅失败：") + downloaded.error.value_or(QString()));
    IcsParser::parseAsync(ctx, *downloaded.text, category.id, std::nullopt,
                          [e, ev, ctx, category, done](IcsParseResult parsed) {
      if (!ctx || !ev) return;
      if (parsed.error) return done(std::nullopt, QStringLiteral("日历解析失败：") + *parsed.error);
      ncf_detail::store(*e, CalendarAccountManager::subscriptionAccountId, category, ctx,
                        [e, ev, ctx, category, done, events = parsed.events](const QString& error) {
        if (!error.isEmpty()) return done(std::nullopt, QStringLiteral("保存失败：") + error);
        if (!ev) return;
        CalendarSubscriptionPull::Options options;
        options.parsedEvents = events;
        CalendarSubscriptionPull::handleSubscriptionListEvent(
            *e, *ev, category, options, ctx, [category, done](CalendarSubscriptionPull::Result result) {
              // The calendar is saved either way; a failed first pull is retried by the next refresh.
              done(category, result.ok ? QString() : result.error);
            });
      });
    });
  });
}

}  // namespace NewCategoryForm
