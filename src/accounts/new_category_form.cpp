#include "accounts/new_category_form.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_subscription_pull.h"
#include "calendar/event/event_manager.h"
#include "accounts/ics_downloader.h"
#include "ics/ics_parser.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "utils/log.h"

#include <QPointer>
#include <QUuid>

namespace NewCategoryForm {

AddCalendarAction resolvedAction(const Input& input) {
  if (input.action) return *input.action;
  if (input.category && (input.category->accountId == CalendarAccountManager::subscriptionAccountId ||
                         !input.category->calendarUrl.value_or(QString()).isEmpty()))
    return AddCalendarAction::subscribeByUrl;
  return AddCalendarAction::createEmpty;
}

bool isSubscriptionForm(const Input& input) {
  return resolvedAction(input) == AddCalendarAction::subscribeByUrl ||
         (input.category && input.category->accountId == CalendarAccountManager::subscriptionAccountId);
}

QString validationAccountId(const Input& input) {
  if (input.category) return input.category->accountId;
  return resolvedAction(input) == AddCalendarAction::subscribeByUrl ? CalendarAccountManager::subscriptionAccountId
                                                                    : CalendarAccountManager::defaultAccountId;
}

FieldErrors validate(const Input& input) {
  FieldErrors errors;
  const QString name = input.name.trimmed();
  if (name.isEmpty()) errors.name = emptyNameError;
  else
    errors.name = CalendarAccountManager::validateReservedDefaultCategoryName(
        validationAccountId(input), input.category ? input.category->id : QString(), name);
  if (resolvedAction(input) == AddCalendarAction::subscribeByUrl && input.url.trimmed().isEmpty())
    errors.url = emptyUrlError;
  return errors;
}

CalendarCategory buildCategory(const Input& input) {
  const bool subscribe = resolvedAction(input) == AddCalendarAction::subscribeByUrl;
  const std::optional<QString> url = subscribe ? std::optional<QString>(input.url.trimmed()) : std::nullopt;
  if (input.category) {
    CalendarCategory c = *input.category;
    c.name = input.name.trimmed();
    c.color = input.color;
    if (url) c.calendarUrl = url;
    if (isSubscriptionForm(input)) {
      c.subscriptionReminderMode = input.reminderMode;
      // Each pull makes the calendar equal to its feed: what is written into it would go.
      c.isWritable = false;
    }
    return c;
  }
  const QString account = subscribe ? CalendarAccountManager::subscriptionAccountId : CalendarAccountManager::defaultAccountId;
  CalendarCategory c(QUuid::createUuid().toString(QUuid::WithoutBraces), account, input.name.trimmed());
  c.color = input.color;
  c.calendarUrl = url;
  c.subscriptionReminderMode = subscribe ? input.reminderMode : SubscriptionReminderMode::source;
  c.isWritable = !subscribe;
  return c;
}

namespace ncf_detail {

struct SaveRun {
  Engine* engine;
  QPointer<EventManager> events;
  QPointer<QObject> context;
  Input input;
  Result result;
  Done done;
};

void finish(const std::shared_ptr<SaveRun>& run) {
  if (run->context) run->done(run->result);
}

void fail(const std::shared_ptr<SaveRun>& run, const QString& error) {
  run->result.error = error.isEmpty() ? unknownError : error;
  finish(run);
}

void applyEvents(const std::shared_ptr<SaveRun>& run) {
  if (!isSubscriptionForm(run->input) || !run->events) return finish(run);
  // The calendar as stored now, else the one built.
  const auto stored = run->engine->get<CalendarAccountManager>().getCategory(run->result.category.id);
  const CalendarCategory target = stored ? *stored : run->result.category;
  CalendarSubscriptionPull::Options options;
  options.parsedEvents = run->result.events;
  CalendarSubscriptionPull::handleSubscriptionListEvent(
      *run->engine, *run->events, target, options, run->context, [run](CalendarSubscriptionPull::Result pulled) {
        if (!pulled.ok) return fail(run, pulled.error);
        finish(run);
      });
}

void store(const std::shared_ptr<SaveRun>& run) {
  auto& registry = run->engine->get<CalendarAccountManager>();
  const CalendarCategory& c = run->result.category;
  auto written = [run](const QString& error) {
    if (!run->context) return;
    if (!error.isEmpty()) return fail(run, {});
    run->result.stored = true;
    applyEvents(run);
  };
  const bool accepted = run->input.category ? registry.updateCategory(c, std::nullopt, written)
                                            : registry.addCategory(c.accountId, c, written);
  if (!accepted) fail(run, {});
}

}  // namespace ncf_detail

void save(Engine& engine, EventManager* events, const Input& input, QObject* context, Done done) {
  auto run = std::make_shared<ncf_detail::SaveRun>(
      ncf_detail::SaveRun{&engine, QPointer<EventManager>(events), QPointer<QObject>(context), input, {}, std::move(done)});
  run->result.category = buildCategory(input);
  const QString url = run->result.category.calendarUrl.value_or(QString());
  if (url.isEmpty()) return ncf_detail::store(run);
  // Downloaded and parsed at every save, also when only the name or colour changed.
  IcsDownloader::download(engine.get<net::HttpClient>(), context, url, [run](IcsDownloadResult downloaded) {
    if (!run->context) return;
    if (!downloaded.ok()) return ncf_detail::fail(run, downloaded.error.value_or(QString()));
    logLine(QStringLiteral("订阅日历下载完成，长度: ") + QString::number(downloaded.text->size()));
    IcsParser::parseAsync(run->context, *downloaded.text, run->result.category.id, std::nullopt,
                          [run](IcsParseResult parsed) {
      if (!run->context) return;
      if (parsed.error) return ncf_detail::fail(run, parseError);
      run->result.events = parsed.events;
      ncf_detail::store(run);
    });
  });
}

}  // namespace NewCategoryForm
