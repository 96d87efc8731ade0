#pragma once

#include "almanac/almanac_page_host.h"
#include "remote_config/remote_banner_ad_config.h"

#include <QRectF>
#include <QWidget>

#include <functional>

class Engine;

// One promotion among the almanac day cards: badge, title, text and a button
// pill in the promotion's colour, with its picture (or a placeholder) beside or
// under it. Reports its impression once when half of it has been seen, and a
// tap follows the link: in the main window, or in the browser.
class AlmanacBannerAdCard final : public QWidget {
  Q_OBJECT

 public:
  AlmanacBannerAdCard(Engine& engine, RemoteBannerAdConfig ad, AlmanacPageHost host, QWidget* parent = nullptr);

  // A new record: a new key reports a new impression, a new picture is tried again.
  void setAd(RemoteBannerAdConfig ad);
  [[nodiscard]] const RemoteBannerAdConfig& ad() const { return _ad; }
  [[nodiscard]] QString promotionKey() const;
  [[nodiscard]] QString visibilityKey() const { return QStringLiteral("almanac-banner-") + promotionKey(); }
  [[nodiscard]] bool impressionReported() const { return _impressionReported; }
  [[nodiscard]] bool imageFailed() const { return _imageFailed; }
  [[nodiscard]] bool isWide() const { return width() >= 360; }
  // The picture's box, or a null rectangle when no picture view shows.
  [[nodiscard]] QRectF pictureRect() const;

  // The share of the card in view, as the scrolling list measures it.
  void reportVisibleFraction(double fraction);
  void activate();
  // Opens a web link with the system; replaceable in tests.
  std::function<bool(const QString& url)> openExternal;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override { return {336, heightForWidth(336)}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  [[nodiscard]] Json eventParameters() const;
  [[nodiscard]] double contentHeight(double width, bool wide) const;
  [[nodiscard]] QColor accent() const;
  void report(const QString& name);

  Engine& _engine;
  RemoteBannerAdConfig _ad;
  AlmanacPageHost _host;
  bool _impressionReported = false;
  bool _imageFailed = false;
};
