#pragma once

#include "utils/json.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

// The embedded browser a web page drives: it reports load events and answers a few
// requests. Events arrive on the GUI thread.
class WebViewBackend : public QObject {
  Q_OBJECT

 public:
  using Interceptor = std::function<bool(const QUrl&)>;  // true: cancel this navigation

  using QObject::QObject;
  ~WebViewBackend() override = default;

  virtual void load(const QUrl& url) = 0;
  // False when this view cannot reload by itself.
  virtual bool reload() = 0;
  [[nodiscard]] virtual std::optional<QUrl> currentUrl() const = 0;
  // The page's snapshot for the encyclopedia check: {"url","title","text","hasArticle"},
  // or none when it cannot be taken.
  virtual void snapshot(std::function<void(std::optional<Json>)> done) = 0;
  // Asked before every navigation of the main frame.
  void setNavigationInterceptor(Interceptor interceptor) { _interceptor = std::move(interceptor); }

 Q_SIGNALS:
  void loadStarted(const QUrl& url);
  void loadStopped(const QUrl& url);
  void loadError(const QUrl& url, int code, const QString& description);
  void httpError(const QUrl& url, bool mainFrame, int status);
  void progressChanged(int percent);

 protected:
  // Backends call this for each navigation; false means "do not go there".
  bool allowNavigation(const QUrl& url) const { return !_interceptor || !_interceptor(url); }

 private:
  Interceptor _interceptor;
};
