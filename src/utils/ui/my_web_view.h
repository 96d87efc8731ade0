#pragma once

#include "utils/baike_fallback.h"
#include "utils/web_page_controller.h"

#include <QWidget>

#include <functional>
#include <optional>

class Engine;
class QLabel;
class OvProgressRing;
class QProgressBar;
class QStackedWidget;
class WebViewBackend;

// The in-app browser page: a title bar with refresh and close over an embedded web
// view, an error view with retry, and the switch from a missing encyclopedia item to
// its fallback search. Uses the full web engine where it can start, else a light view.
class MyWebView final : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QUrl url;
    QString title;
    std::function<bool(const QString&)> interceptNavigation = {};  // true: close the page
    std::optional<QUrl> fallbackUrl = std::nullopt;
    std::optional<WebLookupHosts> hosts = std::nullopt;  // none: the hosts of the settings
  };

  MyWebView(Engine& engine, Options options, QWidget* parent = nullptr);
  ~MyWebView() override;

  [[nodiscard]] WebPageController& controller() { return *_controller; }
  [[nodiscard]] WebViewBackend& backend() { return *_backend; }
  [[nodiscard]] bool usesWebEngine() const { return _usesWebEngine; }

 Q_SIGNALS:
  // The page wants to be left (close button, or the interceptor took a navigation).
  void closeRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  WebViewBackend* _backend = nullptr;
  WebPageController* _controller = nullptr;
  bool _usesWebEngine = false;
  QString _cannotStart;  // why the full engine cannot start here, if it cannot
  bool _started = false;
  QProgressBar* _strip;
  OvProgressRing* _ring;
  QStackedWidget* _body;
  QWidget* _errorView;
  QLabel* _errorText;
  QWidget* _webWidget;
};
