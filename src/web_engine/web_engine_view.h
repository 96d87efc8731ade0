#pragma once

#include "utils/web_view_backend.h"

class QWebEngineView;
class QWidget;

// The full web engine (Chromium through Qt WebEngine). It lives in a module of
// its own that the app loads on first use (utils/ui/web_engine_module.h), so a
// launch maps neither WebEngine nor GL.
class WebEngineView final : public WebViewBackend {
  Q_OBJECT

 public:
  explicit WebEngineView(QWidget* parent);

  [[nodiscard]] QWidget* widget() const;
  void load(const QUrl& url) override;
  bool reload() override;
  [[nodiscard]] std::optional<QUrl> currentUrl() const override;
  void snapshot(std::function<void(std::optional<Json>)> done) override;

 private:
  QWebEngineView* _view;
};
