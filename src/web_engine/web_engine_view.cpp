#include "web_engine/web_engine_view.h"

#include "utils/baike_fallback.h"
#include "utils/ui/web_engine_module.h"

#include "net/extra_ca.h"

#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <type_traits>

namespace {

// Passes every main-frame navigation by the backend's interceptor.
class InterceptingPage final : public QWebEnginePage {
 public:
  InterceptingPage(std::function<bool(const QUrl&)> allow, QObject* parent)
      : QWebEnginePage(parent), _allow(std::move(allow)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return !isMainFrame || _allow(url);
  }

 private:
  std::function<bool(const QUrl&)> _allow;
};

}  // namespace

WebEngineView::WebEngineView(QWidget* parent) : WebViewBackend(parent), _view(new QWebEngineView(parent)) {
  auto* page = new InterceptingPage([this](const QUrl& url) { return allowNavigation(url); }, _view);
  _view->setPage(page);
  connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        Q_EMIT loadStarted(info.url());
        break;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        Q_EMIT loadStopped(info.url());
        break;
      case QWebEngineLoadingInfo::LoadFailedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
          Q_EMIT httpError(info.url(), true, info.errorCode());
          Q_EMIT loadStopped(info.url());
        } else {
          Q_EMIT loadError(info.url(), info.errorCode(), info.errorString());
        }
        break;
      case QWebEngineLoadingInfo::LoadStoppedStatus:
        Q_EMIT loadStopped(info.url());
        break;
    }
  });
  connect(page, &QWebEnginePage::loadProgress, this, &WebViewBackend::progressChanged);
  // The engine trusts the system's CAs only; a page of a server whose chain
  // one of ORUVELIA_EXTRA_CA_FILE's CAs vouches for loads as it does for the
  // app's own requests. Every other certificate error stays refused.
  connect(page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
    if (error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid || !error.isOverridable()) return;
    if (!net::chainTrustedByExtraCa(error.certificateChain(), error.url().host())) return;
    QWebEngineCertificateError accepted = error;
    accepted.acceptCertificate();
  });
}

QWidget* WebEngineView::widget() const { return _view; }

void WebEngineView::load(const QUrl& url) { _view->load(url); }

bool WebEngineView::reload() {
  _view->reload();
  return true;
}

std::optional<QUrl> WebEngineView::currentUrl() const {
  const QUrl url = _view->url();
  return url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
}

void WebEngineView::snapshot(std::function<void(std::optional<Json>)> done) {
  _view->page()->runJavaScript(BaikeFallback::snapshotScript(), [done](const QVariant& value) {
    if (!value.isValid()) return done(std::nullopt);
    done(Json(value.toString().toStdString()));
  });
}

// The module's one entry point (see utils/ui/web_engine_module.h).
extern "C" Q_DECL_EXPORT WebViewBackend* oruveliaCreateWebEngineView(QWidget* parent, QWidget** widget) {
  auto* view = new WebEngineView(parent);
  *widget = view->widget();
  return view;
}
static_assert(std::is_same_v<decltype(&oruveliaCreateWebEngineView), WebEngineModule::Factory>);
