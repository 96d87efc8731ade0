#include "remote_config/upgrade_manager.h"

#include "analytics/platform_values.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "net/http_client.h"
#include "net/service_origins.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <QUrlQuery>

namespace {

QString upgradeText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return json::dump(*it);
}

void upgradeLog(const QString& line) { qInfo().noquote() << line; }

}  // namespace

std::optional<UpgradeInfo> UpgradeInfo::fromJson(const Json& data, QString* error) {
  const auto fail = [error](const char* message) -> std::optional<UpgradeInfo> {
    if (error) *error = QString::fromLatin1(message);
    return std::nullopt;
  };
  if (const auto p = data.find("platform"); p != data.end() && !p->is_number_integer())
    return fail("\"platform\" is not an integer");
  const auto t = data.find("type");
  if (t != data.end() && !t->is_number_integer()) return fail("\"type\" is not an integer");
  UpgradeInfo info;
  info.newVersion = upgradeText(data, "new_version");
  if (const auto v = data.find("new_version"); v == data.end() || v->is_null()) info.newVersion = upgradeText(data, "NewVersion");
  info.type = t == data.end() ? 0 : int(t->get<qint64>());
  info.url = upgradeText(data, "url");
  info.packageUrl = upgradeText(data, "package_url");
  info.logs = upgradeText(data, "logs");
  const auto review = data.find("is_review");
  info.isReview = review != data.end() && review->is_number() && review->get<double>() == 1;
  return info;
}

QString UpgradeInfo::toString() const {
  const auto flag = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("UpgradeInfo(v=%1 type=%2 hasPkg=%3 review=%4 url=%5 pkg=%6)")
      .arg(newVersion)
      .arg(type)
      .arg(flag(hasPackage()), flag(isReview), url, packageUrl);
}

UpgradeManager::Config UpgradeManager::Config::fromBuild() {
  return Config{.origin = net::serviceOrigin(net::Service::update).origin};
}

UpgradeManager::UpgradeManager(Engine& engine) : _engine(engine), _service(Config::fromBuild()) {}

bool UpgradeManager::configuredAndAllowed() const { return !_service.origin.isEmpty() && mayFetch && mayFetch(); }

void UpgradeManager::toast(QObject* context, const QString& message) const {
  if (screens.toast) screens.toast(context, message);
}

void UpgradeManager::fetchUpgradeCheck(std::function<void(std::optional<UpgradeInfo>, QString)> done) {
  if (_service.origin.isEmpty()) return done(std::nullopt, QStringLiteral("更新检查服务未配置"));
  QUrl url(_service.origin + QStringLiteral("/1.0/update/check"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("version"), QCoreApplication::applicationVersion().trimmed());
  query.addQueryItem(QStringLiteral("platform"), QString::fromLatin1(platform_values::updatePlatformCode));
  query.addQueryItem(QStringLiteral("wsver"), workStates.version ? workStates.version() : QString());
  url.setQuery(query);
  net::HttpRequest request;
  request.url = url;
  request.deadlineMs = timeoutMs;
  request.maxBodyBytes = maxReplyBytes;
  request.expectJson = true;
  QPointer<UpgradeManager> self(this);
  _engine.get<net::HttpClient>().send(std::move(request), this, [self, done](const net::HttpResponse& r) {
    if (!self) return;
    if (r.failure == net::Failure::badJson && r.status == 200) return done(std::nullopt, {});
    if (!r.ok()) {
      const QString what = r.failure == net::Failure::httpStatus ? QStringLiteral("HTTP %1").arg(r.status) : r.errorText;
      return done(std::nullopt, net::failureName(r.failure) + QStringLiteral(": ") + what);
    }
    const Json body = r.json.value_or(Json());
    const auto code = body.is_object() ? body.find("errcode") : body.end();
    const bool codeZero = body.is_object() && code != body.end() &&
                          ((code->is_number() && code->get<double>() == 0) || (code->is_string() && *code == "0"));
    const auto data = codeZero ? body.find("data") : body.end();
    if (r.status != 200 || !codeZero || data == body.end() || !data->is_object()) return done(std::nullopt, {});
    QString error;
    const auto info = UpgradeInfo::fromJson(*data, &error);
    if (!info) return done(std::nullopt, error);
    self->_lastFetchSuccessAtMs = self->_engine.clock().nowMillis();
    const auto workState = data->find("workstate");
    if (workState == data->end() || workState->is_null() || !self->workStates.apply) return done(info, {});
    // A table that is not newer is no failure; one that cannot be kept the
    // table's owner reports itself.
    self->workStates.apply(*workState, [done, info](bool) { done(info, {}); });
  });
}

void UpgradeManager::checkAndHandle(QObject* context, bool manual, std::function<void()> done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  if (_isChecking) return finish();
  if (!configuredAndAllowed()) {
    if (manual) toast(context, _service.origin.isEmpty() ? QStringLiteral("检查失败: 更新检查服务未配置")
                                                         : QStringLiteral("检查失败: 尚未同意隐私政策"));
    return finish();
  }
  _isChecking = true;
  _lastCheckAtMs = _engine.clock().nowMillis();
  QPointer<QObject> screen(context);
  const bool hadScreen = context != nullptr;
  QPointer<UpgradeManager> self(this);
  fetchUpgradeCheck([self, screen, hadScreen, manual, finish](std::optional<UpgradeInfo> info, QString error) {
    if (!self) return;
    self->_isChecking = false;
    if (hadScreen && !screen) return finish();  // the screen went meanwhile
    if (!error.isEmpty()) {
      if (manual) self->toast(screen, QStringLiteral("检查失败: ") + error);
      return finish();
    }
    if (!info || info->type == 0) {
      if (manual) self->toast(screen, QStringLiteral("当前已是最新版本"));
      return finish();
    }
    if (info->isReview) return finish();
    upgradeLog(QStringLiteral("Upgrade info: ") + info->toString());
    const UpgradeInfo answer = *info;
    if (answer.type == 1 || answer.type == 2) {
      if (self->screens.showDialog)
        self->screens.showDialog(screen, answer, answer.type == 2, [self, screen, answer] {
          if (self) self->openUpdateTarget(screen, answer);
        });
    } else if (answer.type == 3) {
      // The target opens at once, without a dialog (still only a web page).
      self->openUpdateTarget(screen, answer);
    }
    finish();
  });
}

void UpgradeManager::openUpdateTarget(QObject* context, const UpgradeInfo& info) {
  const QString link = info.target().trimmed();
  if (link.isEmpty()) {
    // No app store on this system.
    return toast(context, QStringLiteral("无法跳转应用商店: 此系统没有应用商店，请从官网下载新版本"));
  }
  const QUrl url(link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Only a web page opens: a file or a desktop handler would run something.
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
    return toast(context, QStringLiteral("无法打开更新链接"));
  if (!screens.openUrl || !screens.openUrl(url)) toast(context, QStringLiteral("无法打开更新链接"));
}

void UpgradeManager::scheduleStartupCheck(QObject* context) {
  if (_isChecking) return;
  if (_lastCheckAtMs && _engine.clock().nowMillis() - *_lastCheckAtMs < recheckAfterMs) return;
  QPointer<QObject> screen(context);
  QPointer<UpgradeManager> self(this);
  QTimer::singleShot(0, this, [self, screen] {
    if (self && screen) self->checkAndHandle(screen, false);
  });
}

void UpgradeManager::manualCheck(QObject* context, std::function<void()> done) { checkAndHandle(context, true, std::move(done)); }

void UpgradeManager::checkWorkStatesOnResume(std::function<void()> done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  if (_isChecking || _isResumeChecking || !configuredAndAllowed()) return finish();
  if (_lastFetchSuccessAtMs && _engine.clock().nowMillis() - *_lastFetchSuccessAtMs < recheckAfterMs) return finish();
  _isResumeChecking = true;
  QPointer<UpgradeManager> self(this);
  fetchUpgradeCheck([self, finish](std::optional<UpgradeInfo>, QString error) {
    if (!self) return;
    self->_isResumeChecking = false;
    if (!error.isEmpty()) upgradeLog(QStringLiteral("WorkState: foreground check failed: ") + error);
    finish();
  });
}
