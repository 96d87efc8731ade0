// The record operations of the cycle screens: each one job of the write chain
// that ends in one commit.

#include "cycle/cycle_manager.h"

#include "time/time_zone_helper.h"
#include "engine/engine.h"

#include <QPointer>

std::variant<CycleDayChange, CycleError> CycleManager::planMenstruation(const QDate& date,
                                                                        std::optional<bool> answer) const {
  return planCycleDayChange(date, answer, cycleNewUuid(), _noDates(), settings().periodLength, periods(), now());
}

void CycleManager::recordMenstruation(const CycleDayChange& change, const QString& plannedAccount, Done done) {
  QPointer<CycleManager> self(this);
  _write(
      [self, change, plannedAccount](const QString& account, qint64 generation, Finish finish) {
        CycleManager& m = *self;
        if (account != plannedAccount ||
            cyclePeriodSnapshot(m.periods(), m._noDates(), m.settings().periodLength) != change.snapshot)
          return finish(CycleError::state(QStringLiteral("记录已更新，请重新选择当天状态")));
        const QDate today = m.today();
        if (change.date > today) return finish(CycleError::format(QStringLiteral("请选择已经发生的日期")));
        QList<Change> changes;
        if (change.replacement) changes << Change{change.replacement->toJson(), false};
        else if (change.existing) changes << Change{change.existing->toJson(), true};
        for (const CycleDay& day : m.days()) {
          if (day.date == change.date || !day.details.menstruating.has_value()) continue;
          const bool inNew = change.replacement && change.replacement->contains(day.date, today);
          const bool inOld = change.existing && change.existing->contains(day.date, today) && !inNew;
          if (inNew) changes << Change{day.withMenstruation(true).toJson(), false};
          else if (inOld) changes << Change{day.withMenstruation(false).toJson(), false};
        }
        const CycleDay own = m.dayFor(change.date).value_or(CycleDay{change.date});
        changes << Change{own.withMenstruation(change.menstruating).toJson(), false};
        m._commitRows(account, generation, changes, finish);
      },
      std::move(done));
}

void CycleManager::saveDay(const CycleDay& given, Done done) {
  if (given.date > today()) return done(CycleError::format(QStringLiteral("每日感受只能记录已经发生的日期")));
  if (cycleCodePoints(given.notes) > cycleNotesLimit) return done(CycleError::format(QStringLiteral("备注最多 2000 字")));
  QPointer<CycleManager> self(this);
  _write(
      [self, given](const QString& account, qint64 generation, Finish finish) {
        CycleManager& m = *self;
        CycleDayDetails details = m.dayFor(given.date).value_or(CycleDay{given.date}).details;
        details.flowLevel = given.details.flowLevel;
        details.painLevel = given.details.painLevel;
        CycleDay day{given.date, given.flow, given.pain, given.symptoms, given.notes, details};
        m._commitRows(account, generation, {Change{day.toJson(), day.isEmpty()}}, finish);
      },
      std::move(done));
}

void CycleManager::savePeriod(const CyclePeriod& period, Done done) {
  QPointer<CycleManager> self(this);
  _write(
      [self, period](const QString& account, qint64 generation, Finish finish) {
        self->_commitRows(account, generation, {Change{period.toJson(), false}}, finish);
      },
      std::move(done));
}

void CycleManager::deletePeriod(const CyclePeriod& given, Done done) {
  QPointer<CycleManager> self(this);
  _write(
      [self, given](const QString& account, qint64 generation, Finish finish) {
        CycleManager& m = *self;
        const QList<CyclePeriod> all = m.periods();
        const auto it = std::find_if(all.begin(), all.end(), [&](const CyclePeriod& p) { return p.id == given.id; });
        if (it == all.end()) return finish(std::nullopt);
        const CyclePeriod period = *it;
        const QDate end = period.endOr(m.today());
        const QDate dayAfter = end.addDays(1);
        const bool onlyPeriod = all.size() == 1;
        QList<Change> changes{Change{period.toJson(), true}};
        for (const CycleDay& day : m.days()) {
          if (day.date >= period.start && day.date <= end) {
            changes << Change{day.toJson(), true};
            continue;
          }
          if (!day.details.menstruating.has_value()) continue;
          // The false mark the day after had ended this period; with no period
          // left, no mark has anything to end.
          if (!onlyPeriod && !(day.date == dayAfter && day.details.menstruating == false)) continue;
          const CycleDay cleared = day.withMenstruation(std::nullopt);
          changes << Change{cleared.toJson(), cleared.isEmpty()};
        }
        m._commitRows(account, generation, changes, finish);
      },
      std::move(done));
}

void CycleManager::clearDayFeelings(const QDate& date, Done done) {
  QPointer<CycleManager> self(this);
  _write(
      [self, date](const QString& account, qint64 generation, Finish finish) {
        CycleManager& m = *self;
        // Everything the day holds goes but its menstruation mark, which belongs
        // to the periods: a day left without a mark is deleted.
        const std::optional<CycleDay> stored = m.dayFor(date);
        const CycleDay day = CycleDay{date}.withMenstruation(stored ? stored->details.menstruating : std::nullopt);
        m._commitRows(account, generation, {Change{day.toJson(), day.isEmpty()}}, finish);
      },
      std::move(done));
}

void CycleManager::setOptions(const CycleLocalOptions& given, bool updateReminderRule, Done done) {
  QPointer<CycleManager> self(this);
  _write(
      [self, given, updateReminderRule](const QString& account, qint64 generation, Finish finish) {
        CycleManager& m = *self;
        const CycleLocalOptions effective = m.options();
        const CycleLocalOptions stored = m._options;
        auto storeOptions = [self, account, generation, given, updateReminderRule, effective, stored, finish] {
          if (!self) return finish(CycleError::state(QStringLiteral("账号已切换，请重新打开")));
          CycleLocalOptions next = self->_options;
          next.cloud.reset();
          next.showInCalendar = given.showInCalendar;
          const CycleLocalOptions& source = updateReminderRule ? given : effective;
          next.reminders = source.reminders;
          next.reminderDays = source.reminderDays;
          next.reminderMinutes = source.reminderMinutes;
          if (updateReminderRule && (given.reminders != stored.reminders || given.reminderDays != stored.reminderDays ||
                                     given.reminderMinutes != stored.reminderMinutes))
            next = next.withReminderPlan(std::nullopt, std::nullopt, std::nullopt);
          self->_commitOptions(account, generation, next, [self, account, generation, finish](auto error) {
            if (!error && self && self->_stillFor(account, generation)) {
              self->_notifyStored(StoreChange::Kind::saved, true);
            }
            finish(error);
          });
        };
        if (updateReminderRule && (given.reminders != effective.reminders ||
                                   given.reminderDays != effective.reminderDays ||
                                   given.reminderMinutes != effective.reminderMinutes)) {
          CycleSettings s = m.settings();
          s.reminders = given.reminders;
          s.reminderDays = given.reminderDays;
          s.reminderMinutes = given.reminderMinutes;
          s.reminderRuleId = cycleNewUuid();
          if (s.reminderTimezone.isEmpty()) s.reminderTimezone = m._engine.get<TimeZoneHelper>().getLocalTimezone();
          Json payload = s.toJson();
          payload["reminder_rule_edit"] = true;
          return m._commitRows(account, generation, {Change{payload, false}}, [storeOptions, finish](auto error) {
            if (error) return finish(error);
            storeOptions();
          });
        }
        storeOptions();
      },
      std::move(done));
}

void CycleManager::saveSettings(const CycleSettings& given, Done done) {
  QPointer<CycleManager> self(this);
  _write(
      [self, given](const QString& account, qint64 generation, Finish finish) {
        CycleManager& m = *self;
        CycleSettings next = given;
        const CycleSettings present = m.settings();
        if (present.hasReminderRule()) {
          next.reminders = present.reminders;
          next.reminderDays = present.reminderDays;
          next.reminderMinutes = present.reminderMinutes;
          next.reminderRuleId = present.reminderRuleId;
          next.reminderTimezone = present.reminderTimezone;
        }
        Json payload = next.toJson();
        const auto it = m._rowIndex.constFind(QStringLiteral("settings:default"));
        if (it != m._rowIndex.cend()) {
          const CycleRow& row = m._rows.at(*it);
          if (row.dirty && row.data.contains("reminder_rule_edit") && row.data.at("reminder_rule_edit") == true) payload["reminder_rule_edit"] = true;
        }
        m._commitRows(account, generation, {Change{payload, false}}, finish);
      },
      std::move(done));
}
