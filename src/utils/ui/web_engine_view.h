#pragma once

#include "utils/web_view_backend.h"

class QWebEngineView;
class QWidget;

// The full web engine (Chromium through Qt WebEngine).
class WebEngineView final : public WebViewBackend {
  Q_OBJECT

 public:
  explicit WebEngineView(QWidget* parent);

  [[nodiscard]] QWidget* widget() const;
  void load(const QUrl& url) override;
  bool reload() override;
  [[nodiscard]] std::optional<QUrl> currentUrl() const override;
  void snapshot(std::function<void(std::optional<Json>)> done) override;

  // False where the engine cannot start: offscreen or minimal platforms, or when
  // switched off with ORUVELIA_DISABLE_WEBENGINE.
  [[nodiscard]] static bool usable();

 private:
  QWebEngineView* _view;
};
