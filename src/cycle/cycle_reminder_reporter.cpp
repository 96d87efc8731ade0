#include "cycle/cycle_reminder_reporter.h"

#include "cycle/cycle_sync_ports.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/device_identity.h"
#include "engine/preferences_store.h"
#include "settings/settings_manager.h"
#include "user/user_manager.h"

#include <QPointer>

#include <algorithm>

namespace {
constexpr int reporterCycleDataType = 13;
constexpr qint64 reporterMinuteMs = 60000;
}  // namespace

CycleReminderReporter::CycleReminderReporter(Engine& engine) : _engine(engine) {
  _minuteCheck.setInterval(minuteCheckMs);
  connect(&_minuteCheck, &QTimer::timeout, this, [this] { refresh(); });
}

void CycleReminderReporter::startMinuteCheck() {
  if (!_minuteCheck.isActive()) _minuteCheck.start();
}

void CycleReminderReporter::sessionChanged() {
  const auto& user = _engine.get<UserManager>();
  std::optional<Session> now;
  if (!user.isDemoSession && user.currentUser && user.currentUser->id > 0 && user.token && !user.token->isEmpty())
    now = Session{QString::number(user.currentUser->id), *user.token};
  if (_signedIn && (!now || now->account != _signedIn->account)) withdraw(_signedIn->account, _signedIn->token);
  _signedIn = now;
}

bool CycleReminderReporter::_sessionOf(const QString& account, const QString& token) const {
  const auto& user = _engine.get<UserManager>();
  return !user.isDemoSession && user.token && !user.token->isEmpty() && user.currentUser &&
         !user.isSessionExpired && QString::number(user.currentUser->id) == account && *user.token == token;
}

void CycleReminderReporter::refresh(std::function<void()> done) {
  const auto& user = _engine.get<UserManager>();
  const QString account = user.currentUser ? QString::number(user.currentUser->id) : QString();
  const QString token = user.token.value_or(QString());
  const qint64 syncRevision = _engine.get<SettingsManager>().cloudSyncRevision();
  const qint64 authState = user.authStateVersion.value();
  QPointer<CycleReminderReporter> self(this);
  const Current current = [self, account, token, syncRevision, authState] {
    if (!self || account.isEmpty() || token.isEmpty()) return false;
    bool numeric = false;
    if (account.toLongLong(&numeric) <= 0 || !numeric) return false;
    return self->_sessionOf(account, token) &&
           self->_engine.get<SettingsManager>().cloudSyncRevision() == syncRevision &&
           self->_engine.get<UserManager>().authStateVersion.value() == authState;
  };
  _tail.run([self, account, token, current, done](OperationChain::Finished next) {
    auto finished = [done, next] {
      if (done) done();
      next();
    };
    if (!self) return finished();
    self->_report(account, token, current, finished);
  });
}

void CycleReminderReporter::_report(const QString& account, const QString& token, const Current& current,
                                    std::function<void()> done) {
  if (!current() || !rowsBuilder || !_engine.get<CycleSyncPorts>().transport) return done();
  const std::optional<Json> request = rowsBuilder();
  if (!request || !request->is_object()) return done();
  const bool withdrawOnly = request->contains("withdraw_only") && request->at("withdraw_only") == true;
  if (!_engine.get<SettingsManager>().enableCloudSync() && !withdrawOnly) return done();
  const bool flag = localRouteEnabled ? localRouteEnabled().value_or(false) : false;
  QPointer<CycleReminderReporter> self(this);
  _engine.get<DeviceIdentity>().getJPushRegistrationId([=](const QString& registrationId) {
    if (!self || !current()) return done();
    const QString text = json::dump(Json::array({*request, flag, json::toStd(registrationId)}));
    self->_send(account, token, *request, flag, text, current, done);
  });
}

void CycleReminderReporter::_send(const QString& account, const QString& token, const Json& request, bool flag,
                                  const QString& text, const Current& current, std::function<void()> done) {
  PreferencesStore& prefs = _engine.preferences();
  const qint64 now = _engine.clock().nowMicros() / 1000;
  const QString accepted = prefs.getString(key(account, "_accepted")).value_or(QString());
  const qint64 scanned = prefs.getInt(key(account, "_scanned")).value_or(0);
  const bool pending = prefs.getBool(key(account, "_pending")).value_or(false);
  if (accepted == text && !pending && now >= scanned && now - scanned < dedupeMs) return done();
  if (prefs.getString(key(account, "_desired")) == text && _retryAt.value(account, 0) > now) return done();
  QPointer<CycleReminderReporter> self(this);
  prefs.setString(key(account, "_desired"), text, [=](bool ok) {
    if (!self || !ok) return done();
    self->_engine.preferences().setBool(key(account, "_pending"), true, [=](bool ok) {
      const auto transport = self ? self->_engine.get<CycleSyncPorts>().transport : nullptr;
      if (!self || !ok || !transport) return done();
      transport->reportCycleReminders(request, token, flag, current, [=](bool accepted, bool conflict) {
        if (!self || !current()) return done();
        if (conflict && self->onConflict) self->onConflict();
        if (!accepted) {
          const int failures = std::min(self->_failures.value(account, 0) + 1, 5);
          self->_failures.insert(account, failures);
          self->_retryAt.insert(account, now + std::min<qint64>(qint64(1) << (failures - 1), 15) * reporterMinuteMs);
          return done();
        }
        PreferencesStore& prefs = self->_engine.preferences();
        prefs.setString(key(account, "_accepted"), text, [=](bool ok) {
          if (!self || !ok) return done();
          self->_engine.preferences().setInt(key(account, "_scanned"), now, [=](bool ok) {
            if (!self || !ok) return done();
            self->_engine.preferences().setBool(key(account, "_pending"), false, [=](bool ok) {
              if (self && ok) {
                self->_retryAt.remove(account);
                self->_failures.remove(account);
              }
              done();
            });
          });
        });
      });
    });
  });
}

void CycleReminderReporter::withdraw(const QString& accountId, const QString& token, std::function<void()> done) {
  QPointer<CycleReminderReporter> self(this);
  // The withdrawal still applies unless that account is signed in again with
  // cycle sync allowed.
  const Current current = [self, accountId] {
    if (!self) return false;
    const auto& user = self->_engine.get<UserManager>();
    const bool inUse = user.currentUser && QString::number(user.currentUser->id) == accountId &&
                       !user.isDemoSession && user.token && !user.token->isEmpty() && !user.isSessionExpired &&
                       self->_engine.get<SettingsManager>().cloudSyncAllows(reporterCycleDataType);
    return !inUse;
  };
  _tail.run([self, accountId, token, current, done](OperationChain::Finished next) {
    auto finished = [done, next] {
      if (done) done();
      next();
    };
    const auto transport = self ? self->_engine.get<CycleSyncPorts>().transport : nullptr;
    if (!self || !current() || !transport) return finished();
    self->_engine.preferences().setBool(key(accountId, "_pending"), true, [=](bool ok) {
      if (!self || !ok) return finished();
      Json request = Json::object();
      request["withdraw_only"] = true;
      request["reminders"] = Json::array();
      transport->reportCycleReminders(request, token, false, current, [=](bool accepted, bool) {
        if (!self || !accepted || !current()) return finished();
        // Back to no accepted request, so a later sign-in of the account
        // reports afresh. A withdrawal the server did not take keeps its
        // pending mark.
        PreferencesStore& prefs = self->_engine.preferences();
        prefs.remove(key(accountId, "_accepted"), [=](bool ok) {
          if (!self || !ok) return finished();
          self->_engine.preferences().setInt(key(accountId, "_scanned"), 0, [=](bool ok) {
            if (!self || !ok) return finished();
            self->_engine.preferences().setBool(key(accountId, "_pending"), false, [finished](bool) { finished(); });
          });
        });
      });
    });
  });
}
