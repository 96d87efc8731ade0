#include "almanac/ui/cards/almanac_banner_ad_card.h"

#include "almanac/ui/cards/almanac_card_container.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/event_store_ports.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/key_press.h"
#include "common/ui/material_icon.h"
#include "engine/engine.h"
#include "user/network_image_cache.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

namespace {

constexpr double kBannerPad = 20;
constexpr double kBannerPicture = 98;

}  // namespace

AlmanacBannerAdCard::AlmanacBannerAdCard(Engine& engine, RemoteBannerAdConfig ad, AlmanacPageHost host, QWidget* parent)
    : QWidget(parent), _engine(engine), _ad(std::move(ad)), _host(std::move(host)) {
  setObjectName(QStringLiteral("almanac_banner_card"));
  AlmanacCardContainer::markFramed(this);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(_ad.title.isEmpty() ? QStringLiteral("活动推荐") : _ad.title);
  // One button, read as one by a screen reader, pressed by Space and Return too.
  pressWithKeys(this, [this] { activate(); });
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  openExternal = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
  auto& images = engine.get<NetworkImageCache>();
  connect(&images, &NetworkImageCache::imageLoaded, this, [this](const QString& url) {
    if (url != _ad.imageUrl) return;
    // A failed picture is replaced after the frame in which it was seen.
    if (_engine.get<NetworkImageCache>().failed(url)) {
      QPointer<AlmanacBannerAdCard> self(this);
      QMetaObject::invokeMethod(this, [self] {
        if (!self || self->_imageFailed) return;
        self->_imageFailed = true;
        self->updateGeometry();
        self->update();
      }, Qt::QueuedConnection);
    }
    updateGeometry();
    update();
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  if (!_ad.imageUrl.isEmpty()) (void)images.image(_ad.imageUrl);
}

QString AlmanacBannerAdCard::promotionKey() const { return _ad.id.isEmpty() ? QStringLiteral("almanac_banner") : _ad.id; }

void AlmanacBannerAdCard::setAd(RemoteBannerAdConfig ad) {
  const QString oldKey = promotionKey();
  const QString oldImage = _ad.imageUrl;
  _ad = std::move(ad);
  if (promotionKey() != oldKey) _impressionReported = false;
  if (_ad.imageUrl != oldImage) {
    _imageFailed = false;
    if (!_ad.imageUrl.isEmpty()) (void)_engine.get<NetworkImageCache>().image(_ad.imageUrl);
  }
  setAccessibleName(_ad.title.isEmpty() ? QStringLiteral("活动推荐") : _ad.title);
  updateGeometry();
  update();
}

QColor AlmanacBannerAdCard::accent() const { return resolveRemoteAdStyle(_ad.styleToken).accentColor; }

Json AlmanacBannerAdCard::eventParameters() const {
  return Json{{"slot", "almanac_banner"},
              {"ad_id", promotionKey().toStdString()},
              {"jump_url", _ad.jumpUrl.toStdString()},
              {"slot_id", _ad.slotId.toStdString()}};
}

void AlmanacBannerAdCard::report(const QString& name) {
  if (auto usage = _engine.get<EventStorePorts>().usage) usage->reportEvent(name, eventParameters());
}

void AlmanacBannerAdCard::reportVisibleFraction(double fraction) {
  if (_impressionReported || fraction < 0.5) return;
  _impressionReported = true;
  report(QStringLiteral("ad_impression"));
}

double AlmanacBannerAdCard::contentHeight(double width, bool wide) const {
  const auto& theme = _engine.get<ThemeProvider>();
  double h = 0;
  if (!_ad.badge.isEmpty()) h += 20 + 10;
  // The title's size follows the card's layout, as the painting does, not the text's width.
  const QFont title = theme.font(wide ? 17 : 16, 800);
  h += QFontMetricsF(title).height();
  if (!_ad.text.isEmpty()) {
    const QRectF r = QFontMetricsF(theme.font(13)).boundingRect(QRectF(0, 0, std::max(1.0, width), 1000),
                                                                 Qt::TextWordWrap, _ad.text);
    h += 8 + r.height();
  }
  return h + 14 + 32;
}

QRectF AlmanacBannerAdCard::pictureRect() const {
  const bool usable = !_ad.imageUrl.isEmpty() && !_imageFailed;
  const QRectF inner = QRectF(rect()).adjusted(kBannerPad, kBannerPad, -kBannerPad,
                                               -kBannerPad - AlmanacCardContainer::kShadowSpace);
  if (isWide()) return QRectF(inner.right() - kBannerPicture, inner.top(), kBannerPicture, kBannerPicture);
  if (!usable) return {};
  return QRectF(inner.left(), inner.bottom() - 92, inner.width(), 92);
}

int AlmanacBannerAdCard::heightForWidth(int width) const {
  const double inner = width - 2 * kBannerPad;
  const bool wide = width >= 360;
  const bool usable = !_ad.imageUrl.isEmpty() && !_imageFailed;
  double h = wide ? std::max(contentHeight(inner - kBannerPicture - 16, true), kBannerPicture)
                  : contentHeight(inner, false) + (usable ? 14 + 92 : 0);
  return int(std::ceil(h + 2 * kBannerPad)) + AlmanacCardContainer::kShadowSpace;
}

void AlmanacBannerAdCard::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const bool dark = s.isDark();
  const QColor a = accent();
  QColor base = dark ? s.surfaceContainerHigh : s.surfaceContainerLow;
  if (!base.isValid()) base = s.surface;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = AlmanacCardContainer::panelRectOf(this);
  AlmanacCardContainer::paintFrame(p, _engine, this, frame, colorops::mix(base, a, dark ? 0.14 : 0.10));
  const QRectF inner = frame.adjusted(kBannerPad, kBannerPad, -kBannerPad, -kBannerPad);
  const bool wide = isWide();
  const QRectF picture = pictureRect();
  const double textW = wide ? inner.width() - kBannerPicture - 16 : inner.width();
  double y = inner.top();
  if (!_ad.badge.isEmpty()) {
    const QFont f = theme.font(11, 700);
    const double w = QFontMetricsF(f).horizontalAdvance(_ad.badge) + 16;
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(a, 0.14));
    p.drawRoundedRect(QRectF(inner.left(), y, w, 20), 10, 10);
    p.setFont(f);
    p.setPen(a);
    p.drawText(QRectF(inner.left(), y, w, 20), Qt::AlignCenter, _ad.badge);
    y += 30;
  }
  const QFont title = theme.font(wide ? 17 : 16, 800);
  p.setFont(title);
  p.setPen(s.onSurface);
  const double titleH = QFontMetricsF(title).height();
  p.drawText(QRectF(inner.left(), y, textW, titleH), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(title).elidedText(_ad.title.isEmpty() ? QStringLiteral("限时活动") : _ad.title,
                                             Qt::ElideRight, textW));
  y += titleH;
  if (!_ad.text.isEmpty()) {
    y += 8;
    p.setFont(theme.font(13));
    p.setPen(s.onSurfaceVariant);
    const QRectF r = p.boundingRect(QRectF(inner.left(), y, textW, 1000), Qt::TextWordWrap, _ad.text);
    p.drawText(QRectF(inner.left(), y, textW, r.height()), Qt::TextWordWrap, _ad.text);
    y += r.height();
  }
  y += 14;
  const QFont buttonFont = theme.font(13, 700);
  const double bw = QFontMetricsF(buttonFont).horizontalAdvance(_ad.buttonText) + 16 + 4 + 28;
  const QRectF pill(inner.left(), y, bw, 32);
  p.setPen(Qt::NoPen);
  p.setBrush(a);
  p.drawRoundedRect(pill, 12, 12);
  p.setFont(buttonFont);
  p.setPen(Qt::white);
  p.drawText(pill.adjusted(14, 0, -24, 0), Qt::AlignLeft | Qt::AlignVCenter, _ad.buttonText);
  paintMaterialIcon(p, QStringLiteral("north_east"), QRectF(pill.right() - 26, pill.top() + 8, 16, 16), Qt::white);
  if (picture.isNull()) return;
  const bool usable = !_ad.imageUrl.isEmpty() && !_imageFailed;
  QPainterPath clip;
  clip.addRoundedRect(picture, 14, 14);
  if (usable) {
    const QImage image = _engine.get<NetworkImageCache>().image(_ad.imageUrl);
    if (image.isNull()) return;  // still loading, or failed: nothing in the box this frame
    p.save();
    p.setClipPath(clip);
    const QSizeF size = QSizeF(image.size()).scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(picture.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
    p.restore();
  } else {
    p.fillPath(clip, colorops::at(a, 0.12));
    paintMaterialIcon(p, QStringLiteral("sell_outlined"), picture, 30, a);
  }
}

void AlmanacBannerAdCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) activate();
}

void AlmanacBannerAdCard::activate() {
  Utils::playVibration();
  report(QStringLiteral("ad_click"));
  const QString link = _ad.jumpUrl.trimmed();
  QPointer<AlmanacBannerAdCard> self(this);
  auto decide = [self, link](bool handled) {
    if (!self) return;
    auto& feedback = self->_engine.get<AdaptiveOperationFeedback>();
    switch (resolveRemoteAdTapAction(link, handled)) {
      case RemoteAdTapAction::handledInternally: return;
      case RemoteAdTapAction::openExternalBrowser:
        if (!self->openExternal || !self->openExternal(link)) feedback.show(self, QStringLiteral("无法打开活动页面"));
        return;
      case RemoteAdTapAction::invalidUrl: return feedback.show(self, QStringLiteral("活动链接无效"));
      case RemoteAdTapAction::unsupportedUrl: return feedback.show(self, QStringLiteral("暂不支持打开该活动链接"));
    }
  };
  if (_host.onOpenDeepLink) {
    _host.onOpenDeepLink(link, decide);
  } else {
    decide(false);
  }
}
