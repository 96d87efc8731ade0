#include "utils/web_page_controller.h"

#include <memory>

WebPageController::WebPageController(Options options, WebViewBackend* backend, QObject* parent)
    : QObject(parent), _options(std::move(options)), _backend(backend) {
  _loadTimer.setSingleShot(true);
  connect(&_loadTimer, &QTimer::timeout, this, [this] {
    // A page that never finishes stops showing progress; it is not an error.
    if (_shown && _loading && !_closing) setLoading(false);
  });
  connect(backend, &WebViewBackend::loadStarted, this, &WebPageController::onLoadStarted);
  connect(backend, &WebViewBackend::progressChanged, this, &WebPageController::onProgress);
  connect(backend, &WebViewBackend::loadStopped, this, &WebPageController::onLoadStopped);
  connect(backend, &WebViewBackend::loadError, this, &WebPageController::onLoadError);
  connect(backend, &WebViewBackend::httpError, this, &WebPageController::onHttpError);
  backend->setNavigationInterceptor([this](const QUrl& url) { return !decideNavigation(url); });
}

void WebPageController::start() {
  if (_backend) _backend->load(addressToShow());
}

bool WebPageController::isBenignAbortError(const QString& description) {
  const QString lower = description.toLower();
  return lower.contains(QLatin1String("connection was stopped")) || lower.contains(QLatin1String("was aborted")) ||
         lower.contains(QLatin1String("operation was canceled")) || lower.contains(QLatin1String("err_aborted"));
}

bool WebPageController::sameUrl(const std::optional<QUrl>& a, const std::optional<QUrl>& b) {
  if (!a || !b) return false;
  const QUrl left(a->toString());
  const QUrl right(b->toString());
  if (!left.isValid() && !right.isValid()) return true;
  return left == right;
}

void WebPageController::setLoading(bool loading) {
  _loading = loading;
  Q_EMIT stateChanged();
}

void WebPageController::showError(const QString& text) {
  _loadTimer.stop();
  _errorShown = true;
  _errorText = text;
  setLoading(false);
}

void WebPageController::startLoadTimeout() { _loadTimer.start(_options.loadTimeoutMs); }

void WebPageController::onLoadStarted(const QUrl& url) {
  if (_closing) return;
  ++_generation;
  _lastStartedUrl = url;
  _errorShown = false;
  _errorText.clear();
  startLoadTimeout();
  setLoading(true);
}

void WebPageController::onProgress(int percent) {
  if (_closing) return;
  if (percent >= 90 && _loading) {
    _loadTimer.stop();
    setLoading(false);
  }
}

void WebPageController::onLoadStopped(const QUrl& url) {
  if (_closing) return;
  // While the fallback is on its way, the old page's stop says nothing.
  if (_options.fallbackUrl && _lastStartedUrl && !sameUrl(_lastStartedUrl, url)) return;
  const int generation = _generation;
  checkBaikePage(url, [this, generation](bool switched) {
    if (switched || !_shown || _closing || generation != _generation) return;
    _loadTimer.stop();
    setLoading(false);
  });
}

void WebPageController::onLoadError(const QUrl& url, int, const QString& description) {
  if (_closing) return;
  if (_options.fallbackUrl && _lastStartedUrl && url.isValid() && !sameUrl(_lastStartedUrl, url)) return;
  if (isBenignAbortError(description)) return;
  showError(description);
}

void WebPageController::onHttpError(const QUrl& url, bool mainFrame, int status) {
  if (!canCheckBaike() || !mainFrame || !BaikeFallback::isMissingHttpResponse(url, status, _options.hosts)) return;
  const int generation = _generation;
  const std::optional<QUrl> current = _backend ? _backend->currentUrl() : std::nullopt;
  if (canCheckBaike() && generation == _generation && sameUrl(current, url)) openBaikeFallback();
}

bool WebPageController::decideNavigation(const QUrl& url) {
  if (!_options.interceptNavigation) return !_closing;
  // Once closing, every navigation is cancelled, but the callback still hears each
  // one: a sign-in whose first redirect is still being exchanged closes at the
  // second one it handles.
  const bool handled = _options.interceptNavigation(url.toString());
  if (!handled) return !_closing;
  _closing = true;
  _loadTimer.stop();
  // Leave the page on a later turn: the view is still inside its navigation callback.
  QTimer::singleShot(0, this, [this] { Q_EMIT closeRequested(); });
  return false;
}

bool WebPageController::canCheckBaike() const {
  return _options.fallbackUrl && !_fallbackOpened && !_articleConfirmed && _shown && !_closing;
}

void WebPageController::checkBaikePage(const QUrl& url, std::function<void(bool)> done) {
  if (!canCheckBaike() || !BaikeFallback::isBaikeUrl(url, _options.hosts) || !_backend) return done(false);
  const int generation = _generation;
  // Exactly one answer: the snapshot, or the time-out, whichever comes first.
  auto answered = std::make_shared<bool>(false);
  auto timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [answered, done, timer] {
    timer->deleteLater();
    if (!std::exchange(*answered, true)) done(false);
  });
  timer->start(_options.scriptTimeoutMs);
  QPointer<WebPageController> self(this);
  _backend->snapshot([self, url, generation, answered, done, timer](std::optional<Json> raw) {
    if (!self || std::exchange(*answered, true)) return;
    timer->stop();
    timer->deleteLater();
    if (!self->canCheckBaike() || generation != self->_generation || !raw) return done(false);
    const std::optional<Json> snapshot = BaikeFallback::decodeSnapshot(*raw);
    const QUrl snapshotUrl(snapshot ? json::getString(*snapshot, "url") : QString());
    const std::optional<QUrl> current = self->_backend ? self->_backend->currentUrl() : std::nullopt;
    if (!self->canCheckBaike() || generation != self->_generation || !sameUrl(current, url) ||
        !sameUrl(snapshotUrl, url)) {
      return done(false);
    }
    if (snapshot && json::optBool(*snapshot, "hasArticle").value_or(false)) {
      self->_articleConfirmed = true;
      return done(false);
    }
    if (BaikeFallback::isMissingPage(url, snapshot, self->_options.hosts)) return done(self->openBaikeFallback());
    done(false);
  });
}

bool WebPageController::openBaikeFallback() {
  if (!canCheckBaike()) return false;
  _fallbackOpened = true;
  ++_generation;
  _currentUrl = *_options.fallbackUrl;
  _lastStartedUrl = *_options.fallbackUrl;
  _errorShown = false;
  _errorText.clear();
  startLoadTimeout();
  setLoading(true);
  if (_backend) {
    _backend->load(*_options.fallbackUrl);
  } else if (_shown && !_closing) {
    showError(QStringLiteral("无法加载搜索结果，请重试"));
  }
  return true;
}

void WebPageController::safeReload() {
  if (_closing || !_backend) return;
  _errorShown = false;
  _errorText.clear();
  setLoading(true);
  if (_backend->reload()) return;
  _backend->load(_backend->currentUrl().value_or(addressToShow()));
}
