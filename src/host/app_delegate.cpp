#include "host/app_delegate.h"

#include "engine/background.h"
#include "engine/method_channel.h"
#include "host/ics_import_cache.h"
#include "host/main_window.h"
#include "utils/log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace {

struct CopyOutcome {
  QUrl source;
  ics_import_cache::Copy copy;
};

}  // namespace

AppDelegate::AppDelegate(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  if (_options.icsCacheDirectory.isEmpty()) _options.icsCacheDirectory = ics_import_cache::defaultDirectory();
  if (!_options.nowMs) _options.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  _copier->setMaxThreadCount(1);
}

AppDelegate::~AppDelegate() {
  if (waitForCopies()) delete _copier;
  else logLine(QStringLiteral("[AppDelegate] ICS 文件复制未结束，不再等待"));
}

void AppDelegate::setMainWindow(MainWindow* window) { _mainWindow = window; }

void AppDelegate::applicationWillFinishLaunching(const QStringList& arguments) {
  _isLaunchedAsLoginItem = arguments.contains(QStringLiteral("--autostart"));
  logLine(QStringLiteral("[AppDelegate] isLaunchedAsLoginItem = ") + (_isLaunchedAsLoginItem ? "true" : "false"));
}

void AppDelegate::handleForwardedArguments(const QStringList& arguments) {
  QList<QUrl> urls;
  bool onlyOptions = true;
  for (const QString& argument : arguments) {
    if (argument.startsWith(QLatin1Char('-'))) continue;
    onlyOptions = false;
    const QUrl url(argument);
    if (url.isValid()) urls << url;
  }
  if (onlyOptions) {
    // A login-time launch while the app already runs changes nothing.
    if (!arguments.contains(QStringLiteral("--autostart"))) applicationShouldHandleReopen();
    return;
  }
  handleExternalOpenUrls(urls);
}

bool AppDelegate::applicationShouldHandleReopen() {
  if (!_mainWindow) return true;
  _mainWindow->reopen();
  return true;
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const {
  logLine(QStringLiteral("阻止应用在窗口关闭时自动退出"));
  return false;
}

bool AppDelegate::isIcsFileUrl(const QUrl& url) {
  return url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String("ics");
}

bool AppDelegate::isAppLink(const QUrl& url) {
  return !url.scheme().isEmpty() && url.scheme().toLower() == QLatin1String("tavurion");
}

bool AppDelegate::handleExternalOpenUrls(const QList<QUrl>& urls, std::function<void(bool)> done) {
  if (urls.isEmpty()) {
    if (done) QTimer::singleShot(0, this, [done] { done(false); });
    return false;
  }
  QStringList links;
  for (const QUrl& url : urls) {
    if (!isAppLink(url)) continue;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (!text.isEmpty()) links << text;
  }
  const bool anyFile = std::any_of(urls.begin(), urls.end(), &AppDelegate::isIcsFileUrl);
  // The links wait for the files of the same open, so files always come first.
  enqueueIcsFileImports(urls, [this, links, done = std::move(done)](bool queued) {
    for (const QString& link : links) {
      if (_mainWindow)
        _mainWindow->queueOrDispatchWidgetOpenUrl(link);
      else
        pendingWidgetOpenUrls << link;
    }
    const bool handled = queued || !links.isEmpty();
    if (handled) showMainWindowForExternalOpen();
    if (done) done(handled);
  });
  return anyFile || !links.isEmpty();
}

bool AppDelegate::enqueueIcsFileImports(const QList<QUrl>& urls, std::function<void(bool)> done) {
  QList<QUrl> files;
  for (const QUrl& url : urls) {
    if (isIcsFileUrl(url)) files << url;
  }
  // Even an open without files passes through the copier: later opens never overtake it.
  auto copy = [files, dir = _options.icsCacheDirectory, now = _options.nowMs] {
    QList<CopyOutcome> outcomes;
    for (const QUrl& url : files) outcomes << CopyOutcome{url, ics_import_cache::copyToCache(url.toLocalFile(), dir, now())};
    return outcomes;
  };
  runInBackground(this, std::move(copy), [this, done = std::move(done)](const QList<CopyOutcome>& outcomes) {
    bool queued = false;
    for (const CopyOutcome& outcome : outcomes) {
      if (!outcome.copy.ok()) {
        logLine(QStringLiteral("copy ics import failed: ") + outcome.copy.error);
        continue;
      }
      _cachedCopies << outcome.copy.path;
      const Json request = {
          {"path", json::toStd(outcome.copy.path)},
          {"name", json::toStd(ics_import_cache::sanitizeIcsFileName(outcome.source.fileName()))},
          {"sourceUri", json::toStd(outcome.source.toString(QUrl::FullyEncoded))},
      };
      pendingIcsFileImports << request;
      queued = true;
      logLine(QStringLiteral("[AppDelegate] ICS 导入已排队: ") + outcome.copy.path);
      if (_mainWindow && _mainWindow->icsFileImportChannel) _mainWindow->icsFileImportChannel->invokeMethod(QStringLiteral("openIcsFile"), request);
      Q_EMIT icsFileImportQueued(request);
    }
    if (done) done(queued);
  }, _copier);
  return !files.isEmpty();
}

void AppDelegate::clearPendingIcsFileImport(const QString& path) {
  // Without a path the whole queue goes.
  if (path.isEmpty()) {
    pendingIcsFileImports.clear();
    return;
  }
  pendingIcsFileImports.removeIf([&](const Json& request) {
    return request.contains("path") && request.at("path").is_string() && json::toQ(request.at("path").get<std::string>()) == path;
  });
}

Json AppDelegate::takePendingIcsFileImport() {
  if (pendingIcsFileImports.isEmpty()) return nullptr;
  return pendingIcsFileImports.takeFirst();
}

void AppDelegate::showMainWindowForExternalOpen() {
  if (_mainWindow) _mainWindow->showForExternalOpen();
}

void AppDelegate::removeCachedCopies() {
  for (const QString& path : std::as_const(_cachedCopies)) QFile::remove(path);
  _cachedCopies.clear();
}

bool AppDelegate::waitForCopies(int timeoutMs) { return _copier->waitForDone(timeoutMs); }
