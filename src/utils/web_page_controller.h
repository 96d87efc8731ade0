#pragma once

#include "utils/baike_fallback.h"
#include "utils/web_view_backend.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

// The state of the in-app web page: loading, error view, the 15-second load timer,
// the navigation interceptor and the one-time switch from a missing encyclopedia
// item to its fallback search. Kept apart from the widgets so it runs headless.
class WebPageController final : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QUrl url;
    std::function<bool(const QString&)> interceptNavigation;  // true: close the page
    std::optional<QUrl> fallbackUrl;
    WebLookupHosts hosts;
    int loadTimeoutMs = 15000;
    int scriptTimeoutMs = 2000;
  };

  WebPageController(Options options, WebViewBackend* backend, QObject* parent = nullptr);

  void start();             // opens the current address (or the url)
  void safeReload();        // the refresh and retry buttons
  void setShown(bool shown) { _shown = shown; }

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool errorShown() const { return _errorShown; }
  [[nodiscard]] const QString& errorText() const { return _errorText; }
  [[nodiscard]] bool closing() const { return _closing; }
  [[nodiscard]] bool fallbackOpened() const { return _fallbackOpened; }
  [[nodiscard]] bool articleConfirmed() const { return _articleConfirmed; }
  [[nodiscard]] int loadGeneration() const { return _generation; }
  [[nodiscard]] QUrl addressToShow() const { return _currentUrl.value_or(_options.url); }

  [[nodiscard]] static bool isBenignAbortError(const QString& description);
  [[nodiscard]] static bool sameUrl(const std::optional<QUrl>& a, const std::optional<QUrl>& b);

 Q_SIGNALS:
  void stateChanged();
  void closeRequested();

 private:
  void onLoadStarted(const QUrl& url);
  void onProgress(int percent);
  void onLoadStopped(const QUrl& url);
  void onLoadError(const QUrl& url, int code, const QString& description);
  void onHttpError(const QUrl& url, bool mainFrame, int status);
  bool decideNavigation(const QUrl& url);

  void startLoadTimeout();
  [[nodiscard]] bool canCheckBaike() const;
  void checkBaikePage(const QUrl& url, std::function<void(bool switched)> done);
  bool openBaikeFallback();
  void setLoading(bool loading);
  void showError(const QString& text);

  Options _options;
  QPointer<WebViewBackend> _backend;
  bool _shown = true;
  bool _loading = true;
  bool _errorShown = false;
  QString _errorText;
  bool _closing = false;
  bool _fallbackOpened = false;
  bool _articleConfirmed = false;
  int _generation = 0;
  std::optional<QUrl> _currentUrl;
  std::optional<QUrl> _lastStartedUrl;
  QTimer _loadTimer;
};
