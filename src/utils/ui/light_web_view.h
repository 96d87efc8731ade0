#pragma once

#include "utils/web_view_backend.h"

#include <QByteArray>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;
class QWidget;

// A plain browser for when the full web engine cannot start (no GPU, offscreen):
// fetches pages over HTTP(S) and shows their text and links. It runs no scripts.
class LightWebView final : public WebViewBackend {
  Q_OBJECT

 public:
  explicit LightWebView(QWidget* parent);
  ~LightWebView() override;

  [[nodiscard]] QWidget* widget() const;
  void load(const QUrl& url) override;
  bool reload() override;
  [[nodiscard]] std::optional<QUrl> currentUrl() const override { return _current; }
  void snapshot(std::function<void(std::optional<Json>)> done) override;

  // What the snapshot of a page says (title, the first 1500 characters of its text, article marks).
  [[nodiscard]] static Json snapshotOf(const QUrl& url, const QByteArray& html);

 private:
  void fetch(const QUrl& url, const QUrl& navigation, int redirectsLeft);

  QTextBrowser* _browser;
  QNetworkAccessManager* _network;
  QNetworkReply* _reply = nullptr;
  std::optional<QUrl> _current;
  QByteArray _html;
};
