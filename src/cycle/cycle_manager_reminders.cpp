// The private period reminder: planned from the prediction, scheduled as one
// neutral local notification, confirmed while it is pending.

#include "cycle/cycle_manager.h"

#include "calendar/event/notification_manager.h"
#include "cycle/cycle_reminder_reporter.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/time_zone_database.h"

#include <QPointer>

namespace {
const QString cycleReminderErrorText = QStringLiteral("本机提醒暂未安排成功，请检查通知权限后重试");
const QString cyclePermissionText = QStringLiteral("本机系统通知未开启；云端渠道由账号提醒设置控制");

QString cycleStateText(CyclePredictionState state) {
  switch (state) {
    case CyclePredictionState::empty: return QStringLiteral("记录最近一次后，可查看下次预计。");
    case CyclePredictionState::paused: return QStringLiteral("预测已暂停，仍可记录。");
    case CyclePredictionState::preliminary: return QStringLiteral("按设定初步估计，随记录更新。");
    case CyclePredictionState::estimated: return QStringLiteral("根据近期记录估计。");
    case CyclePredictionState::variable: return QStringLiteral("近期周期波动较大，暂不预计。");
    case CyclePredictionState::incomplete: return QStringLiteral("记录可能不完整，请补记最近一次。");
    case CyclePredictionState::overdue: return QStringLiteral("已超过预计范围，请确认最近一次记录。");
  }
  return {};
}
}  // namespace

bool CycleManager::_appNotificationsOn() const { return _engine.get<SettingsManager>().enableAppNotifications(); }

QString CycleManager::reminderPlanKey() const {
  const CycleLocalOptions o = options();
  const CyclePrediction p = prediction();
  if (!o.reminders || !p.center) return {};
  const CycleSettings s = settings();
  // Without a rule the moment is reckoned in the device zone, so a change of
  // zone makes a new plan rather than keeping the old zone's hour.
  const QString zone = s.hasReminderRule() ? s.reminderTimezone : TimeZoneDatabase::deviceZoneId();
  return QStringList{cycleDateKey(*p.center),         cycleDateKey(*p.windowStart), cycleDateKey(*p.windowEnd),
                     QString::number(o.reminderDays), QString::number(o.reminderMinutes), s.reminderRuleId, zone}
      .join(QLatin1Char(':'));
}

QString CycleManager::_localToken() const {
  return _loadedAccount.value_or(QString()) + QLatin1Char(':') + _options.reminderPlan.value_or(QString()) +
         QLatin1Char(':') + (_options.reminderScheduledAt ? QString::number(*_options.reminderScheduledAt) : QString());
}

QString CycleManager::_reminderEventId() const {
  return QString::fromLatin1(reminderOwnerId) + QStringLiteral("__") + _options.reminderCycle.value_or(QString()) +
         QLatin1Char(':') + (_options.reminderScheduledAt ? QString::number(*_options.reminderScheduledAt) : QString());
}

std::optional<QString> CycleManager::localReminderEventId() const {
  if (!isCurrent() || _loading || _loadError || !_appNotificationsOn() || !options().reminders ||
      !prediction().center || !_options.reminderScheduledAt || _options.reminderPlan != reminderPlanKey())
    return std::nullopt;
  return _reminderEventId();
}

void CycleManager::refreshReminder(std::function<void()> done) {
  const qint64 generation = _generation;
  const auto account = _loadedAccount;
  QPointer<CycleManager> self(this);
  _reminderChain.run([self, generation, account, done](OperationChain::Finished next) {
    auto finished = [done, next] {
      if (done) done();
      next();
    };
    if (!self || self->_generation != generation || self->_loadedAccount != account || !self->isCurrent())
      return finished();
    self->_refreshReminder(finished);
  });
}

void CycleManager::_planReminder(const QString& account, qint64 generation, Finish finish) {
  const CycleSettings s = settings();
  if (s.hasReminderRule()) {
    _options.reminders = s.reminders;
    _options.reminderDays = s.reminderDays;
    _options.reminderMinutes = s.reminderMinutes;
  }
  const QString key = reminderPlanKey();
  if (_options.reminderPlan == key) return finish(std::nullopt);
  const CyclePrediction p = prediction();
  const CycleLocalOptions o = options();
  std::optional<DateTime> moment;
  if (!key.isEmpty()) {
    if (s.hasReminderRule()) {
      const auto zone = TimeZoneDatabase::instance().find(s.reminderTimezone);
      if (!zone) return finish(CycleError::other(QStringLiteral("unknown zone")));
      const QDate day = p.windowStart->addDays(-s.reminderDays);
      moment = DateTime::local(day.year(), day.month(), day.day(), s.reminderMinutes / 60, s.reminderMinutes % 60)
                   .wallClockToUtc(*zone);
    } else if (!_options.reminderPlan && _options.reminderCycle == cycleDateKey(*p.center) &&
               _options.reminderScheduledAt) {
      moment = DateTime::fromMillis(*_options.reminderScheduledAt, DateTimeKind::utc);
    } else {
      moment = cycleReminderTime(o.reminderDays, o.reminderMinutes, now(), *p.windowEnd, *p.windowStart);
    }
  }
  const CycleLocalOptions next = _options.withReminderPlan(
      p.center ? std::optional(cycleDateKey(*p.center)) : std::nullopt,
      moment ? std::optional(moment->millisecondsSinceEpoch()) : std::nullopt, key);
  _commitOptions(account, generation, next, finish);
}

void CycleManager::_refreshReminder(std::function<void()> done) {
  const qint64 generation = _generation;
  _confirmedReminderAt.reset();
  _reminderError.reset();
  _reminderRefreshing = true;
  _localRouteEnabled = false;
  QPointer<CycleManager> self(this);
  auto finish = [self, generation, done] {
    if (self) {
      self->_reminderRefreshing = false;
      if (self->_generation == generation) {
        self->_notify();
        self->_engine.get<CycleReminderReporter>().refresh();
      }
    }
    done();
  };
  auto failed = [self, generation, finish] {
    if (self && self->_generation == generation) self->_reminderError = cycleReminderErrorText;
    finish();
  };
  auto stale = [self, generation] { return !self || self->_generation != generation || !self->isCurrent(); };
  _write([self](const QString& account, qint64 g, Finish f) { self->_planReminder(account, g, f); },
         [=](std::optional<CycleError> error) {
           if (stale() || self->_loadError) return finish();
           if (error) return failed();
           auto& notifications = self->_engine.get<NotificationManager>();
           const CycleLocalOptions o = self->options();
           const std::optional<qint64> at = self->_options.reminderScheduledAt;
           const QString token = self->_localToken();
           const QString eventId = self->_reminderEventId();
           const QString owner = QString::fromLatin1(reminderOwnerId);
           const bool wanted = o.reminders && at && self->prediction().center && self->_appNotificationsOn();
           auto decide = [=, &notifications](bool allowed) {
             if (stale()) return finish();
             if (!allowed) {
               self->forgetLocalReminder([=, &notifications] {
                 notifications.cancelNotificationsForEvent(owner, [=] {
                   if (wanted && !stale()) self->_reminderError = cyclePermissionText;
                   finish();
                 });
               });
               return;
             }
             const qint64 nowMs = self->now().millisecondsSinceEpoch();
             if (self->_options.localReminderPlan == token) {
               const bool pending = notifications.hasPendingLocalNotification(eventId);
               if (self->_localToken() != token) return finish();
               if (pending) return self->_confirmLocalReminder(finish);
               if (*at <= nowMs) {
                 self->_localRouteEnabled = true;  // delivered already
                 return finish();
               }
             }
             notifications.cancelNotificationsForEvent(owner, [=, &notifications] {
               if (stale()) return finish();
               if (*at <= self->now().millisecondsSinceEpoch()) return finish();
               const NotificationRequest request{reminderBody, eventId, DateTime::fromMillis(*at, DateTimeKind::utc),
                                                 reminderTitle};
               notifications.scheduleNotification(request, [=, &notifications] {
                 if (!stale() && self->_localToken() == token) return self->_confirmLocalReminder(finish);
                 notifications.cancelNotificationsForEvent(eventId, finish);
               });
             });
           };
           if (wanted) notifications.getNotificationEnabled(decide);
           else decide(false);
         });
}

void CycleManager::_confirmLocalReminder(std::function<void()> done) {
  const std::optional<qint64> at = _options.reminderScheduledAt;
  if (!isCurrent() || _loadError || !options().reminders || !_appNotificationsOn() || !at) return done();
  const QString token = _localToken();
  const bool pending = _engine.get<NotificationManager>().hasPendingLocalNotification(_reminderEventId());
  _localRouteEnabled =
      pending || (*at <= now().millisecondsSinceEpoch() && _options.localReminderPlan == token);
  if (!pending) return done();
  QPointer<CycleManager> self(this);
  _write(
      [self, token, at](const QString& account, qint64 g, Finish finish) {
        if (self->_localToken() != token) return finish(std::nullopt);
        CycleLocalOptions next = self->_options;
        next.localReminderPlan = token;
        self->_commitOptions(account, g, next, [self, account, g, at, finish](std::optional<CycleError> error) {
          if (!error && self->_stillFor(account, g))
            self->_confirmedReminderAt = DateTime::fromMillis(*at, DateTimeKind::utc).toLocal();
          finish(error);
        });
      },
      [done](std::optional<CycleError>) { done(); });
}

void CycleManager::forgetLocalReminder(std::function<void()> done) {
  _localRouteEnabled = false;
  if (!isCurrent() || _loadError || _options.localReminderPlan.value_or(QString()).isEmpty()) {
    if (done) done();
    return;
  }
  QPointer<CycleManager> self(this);
  _write(
      [self](const QString& account, qint64 g, Finish finish) {
        CycleLocalOptions next = self->_options;
        next.localReminderPlan = QString();
        self->_commitOptions(account, g, next, finish);
      },
      [done](std::optional<CycleError>) {
        if (done) done();
      });
}

QString CycleManager::reminderStatus() const {
  const CycleLocalOptions o = options();
  const CycleSettings s = settings();
  if (!o.reminders) return QStringLiteral("在预计开始范围之前提醒");
  if (!_appNotificationsOn())
    return s.hasReminderRule() ? QStringLiteral("本机通知已关闭；云端渠道由账号提醒设置控制")
                               : QStringLiteral("本机通知已关闭，请在声音与提醒中开启");
  if (s.predictionPaused) return QStringLiteral("预测已暂停，暂不安排提醒");
  const CyclePrediction p = prediction();
  if (!p.center) return cycleStateText(p.state) + QStringLiteral("有预计日期后会安排提醒。");
  if (_reminderError) return *_reminderError;
  if (_confirmedReminderAt) {
    const DateTime& t = *_confirmedReminderAt;
    return QStringLiteral("下次提醒：%1月%2日 %3:%4")
        .arg(t.month())
        .arg(t.day())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
  }
  const QString passed = QStringLiteral("本次预计范围已过，更新经期记录后再安排提醒");
  if (_options.reminderCycle != cycleDateKey(*p.center) || !_options.reminderScheduledAt) return passed;
  if (now().millisecondsSinceEpoch() >= *_options.reminderScheduledAt)
    return QStringLiteral("本次提醒时间已到，下次经期预测更新后再提醒");
  return passed;
}

std::optional<Json> CycleManager::cloudReminderRows() const {
  if (_reminderRefreshing || !isCurrent() || _loading || _loadError || _options.reminderPlan != reminderPlanKey())
    return std::nullopt;
  const CycleSettings s = settings();
  Json map = Json::object();
  map["rule_id"] = s.reminderRuleId;
  map["source_cursor"] = _options.cursor;
  map["withdraw_only"] = !syncAvailable();
  map["reminders"] = Json::array();
  if (!syncAvailable()) return map;
  if (!s.hasReminderRule()) return std::nullopt;
  for (const CycleRow& r : _rows)
    if (r.dirty && (r.entityKey == QLatin1String("settings:default") || r.entityKey.startsWith(QLatin1String("period:"))))
      return std::nullopt;
  const CycleLocalOptions o = options();
  if (!o.reminders || !_options.reminderScheduledAt || !prediction().center) return map;
  const qint64 at = *_options.reminderScheduledAt;
  const qint64 nowMs = now().millisecondsSinceEpoch();
  if (at < nowMs - 300000) return std::nullopt;
  if (at > nowMs + 604800000) return map;
  Json item = Json::object();
  item["client_id"] = QString(QStringLiteral("cycle:v1:") + _options.reminderCycle.value_or(QString()) +
                              QLatin1Char(':') + QString::number(at));
  item["item_type"] = "cycle";
  item["trigger_time"] = at;
  item["title"] = reminderTitle;
  item["desc"] = reminderBody;
  item["location"] = "";
  item["timezone"] = s.reminderTimezone;
  map["reminders"].push_back(item);
  return map;
}
