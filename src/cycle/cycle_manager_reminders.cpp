// The private period reminder's plan and state: planned from the prediction,
// confirmed while its notification is pending (CyclePeriodReminder schedules it).

#include "cycle/cycle_manager.h"

#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "time/time_zone_database.h"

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
  return QStringList{cycleDateKey(*p.center),         cycleDateKey(*p.windowStart), cycleDateKey(*p.windowEnd),
                     QString::number(o.reminderDays), QString::number(o.reminderMinutes), s.reminderRuleId,
                     s.reminderTimezone}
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

void CycleManager::_replanReminder(std::function<void()> done) {
  // No row changed: the change reaches no day, and the forecast's views stay as they are.
  StoreChange change = StoreChange::of(StoreKind::cycle, StoreChange::Kind::saved);
  change.reminders = StoreChange::Reminders::follow;
  _engine.get<StoreChanges>().announceAndWait(change, [done](const StoreChangeOutcome&) {
    if (done) done();
  });
}

CycleManager::LocalReminder CycleManager::localReminder() const {
  const std::optional<qint64> at = _options.reminderScheduledAt;
  const QString token = _localToken();
  return {.wanted = options().reminders && at && prediction().center && _appNotificationsOn(),
          .at = at,
          .eventId = _reminderEventId(),
          .token = token,
          .confirmed = _options.localReminderPlan == token};
}

void CycleManager::beginReminderRefresh() {
  _confirmedReminderAt.reset();
  _reminderError.reset();
  _reminderRefreshing = true;
  _localRouteEnabled = false;
}

void CycleManager::planReminder(Done done) {
  QPointer<CycleManager> self(this);
  _write([self](const QString& account, qint64 g, Finish f) { self->_planReminder(account, g, f); }, std::move(done));
}

void CycleManager::reminderFailed(ReminderProblem problem) {
  _reminderError = problem == ReminderProblem::notScheduled ? cycleReminderErrorText : cyclePermissionText;
}

void CycleManager::endReminderRefresh(qint64 generation) {
  _reminderRefreshing = false;
  if (generation == _generation) _notify();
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

void CycleManager::confirmLocalReminder(bool pending, std::function<void(const QString& error)> done) {
  const std::optional<qint64> at = _options.reminderScheduledAt;
  if (!isCurrent() || _loadError || !options().reminders || !_appNotificationsOn() || !at) return done({});
  const QString token = _localToken();
  _localRouteEnabled =
      pending || (*at <= now().millisecondsSinceEpoch() && _options.localReminderPlan == token);
  if (!pending) return done({});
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
      [done](std::optional<CycleError> error) { done(error ? cycleErrorMessage(*error) : QString()); });
}

void CycleManager::forgetLocalReminder(std::function<void(const QString& error)> done) {
  _localRouteEnabled = false;
  if (!isCurrent() || _loadError || _options.localReminderPlan.value_or(QString()).isEmpty()) {
    if (done) done({});
    return;
  }
  QPointer<CycleManager> self(this);
  _write(
      [self](const QString& account, qint64 g, Finish finish) {
        CycleLocalOptions next = self->_options;
        next.localReminderPlan = QString();
        self->_commitOptions(account, g, next, finish);
      },
      [done](std::optional<CycleError> error) {
        if (done) done(error ? cycleErrorMessage(*error) : QString());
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
