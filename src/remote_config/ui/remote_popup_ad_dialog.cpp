#include "remote_config/ui/remote_popup_ad_dialog.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "app/theme/theme_provider.h"
#include "common/ui/material_icon.h"
#include "calendar/event/event_store_ports.h"
#include "engine/engine.h"
#include "remote_config/remote_banner_ad_config.h"
#include "remote_config/ui/card_entrance.h"
#include "user/network_image_cache.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace remote_popup_detail {

// The card: a diagonal gradient in the theme's primary colours. Around the
// painted card it keeps `kOverhang` of room (on every side, so the card stays
// centred), into which its close mark reaches over the top right corner.
constexpr int kOverhang = 8;

class AdCard final : public QWidget {
 public:
  AdCard(QColor from, QColor to) : _from(from), _to(to) {}
  // The painted card, without the room of the overhanging close mark.
  [[nodiscard]] QRect paintedRect() const { return rect().adjusted(kOverhang, kOverhang, -kOverhang, -kOverhang); }
  void setCorner(QWidget* mark) {
    _corner = mark;
    mark->setParent(this);
    placeCorner();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(paintedRect());
    QLinearGradient g(card.topLeft(), card.bottomRight());
    g.setColorAt(0, _from);
    g.setColorAt(1, _to);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(card, 20, 20);
  }
  void resizeEvent(QResizeEvent*) override { placeCorner(); }

 private:
  void placeCorner() {
    if (_corner) _corner->move(width() - _corner->width(), 0);
  }
  QColor _from, _to;
  QPointer<QWidget> _corner;
};

// The small round close mark at the card's corner, white on the gradient.
class CloseMark final : public QAbstractButton {
 public:
  CloseMark() {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("关闭"));
    setAccessibleName(QStringLiteral("关闭"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, underMouse() ? 80 : 48));
    p.drawEllipse(QRectF(rect()));
    paintMaterialIcon(p, QStringLiteral("close"), QRectF(rect()), 18, Qt::white);
  }
};

QLabel* whiteLabel(Engine& engine, const QString& text, double size, int weight, double alpha) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette pal = label->palette();
  QColor c(Qt::white);
  c.setAlphaF(float(alpha));
  pal.setColor(QPalette::WindowText, c);
  label->setPalette(pal);
  return label;
}

// The promotion's picture cropped to fill a rounded 112 x 112 square; it leaves
// the card when it cannot be loaded, so the texts take the room.
class AdPicture final : public QWidget {
 public:
  AdPicture(Engine& engine, QString url) : _engine(engine), _url(std::move(url)) {
    setFixedSize(112, 112);
    auto& images = engine.get<NetworkImageCache>();
    QObject::connect(&images, &NetworkImageCache::imageLoaded, this, [this](const QString& loaded) {
      if (loaded != _url) return;
      if (_engine.get<NetworkImageCache>().failed(_url)) hide();
      update();
    });
    if (images.failed(_url)) setVisible(false);
    else (void)images.image(_url);
  }
  [[nodiscard]] bool hasPicture() { return !_engine.get<NetworkImageCache>().image(_url).isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage image = _engine.get<NetworkImageCache>().image(_url);
    if (image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 16, 16);
    p.setClipPath(clip);
    const QSizeF size = QSizeF(image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image);
  }

 private:
  Engine& _engine;
  QString _url;
};

// The card's telemetry parameters.
Json remotePopupAnalytics(const RemoteBannerAdConfig& ad) {
  return Json{{"slot", ad.slotId.toStdString()},
              {"slot_id", ad.slotId.toStdString()},
              {"ad_id", ad.analyticsId().toStdString()},
              {"jump_url", ad.jumpUrl.toStdString()}};
}

// What the button does with a link the app did not take itself; empty on success.
QString openOutside(const QString& link) {
  switch (resolveRemoteAdTapAction(link, false)) {
    case RemoteAdTapAction::handledInternally: return {};
    case RemoteAdTapAction::openExternalBrowser:
      return QDesktopServices::openUrl(QUrl(link.trimmed(), QUrl::StrictMode)) ? QString()
                                                                              : QStringLiteral("无法打开活动页面");
    case RemoteAdTapAction::invalidUrl: return QStringLiteral("活动链接无效");
    case RemoteAdTapAction::unsupportedUrl: return QStringLiteral("暂不支持打开该活动链接");
  }
  return {};
}

}  // namespace remote_popup_detail

OvModalDialog* showRemotePopupAdDialog(Engine& engine, QWidget* context, const RemoteBannerAdConfig& ad,
                                       std::function<bool(const QString&)> linkHandler, std::function<void()> shown,
                                       std::function<void()> closed) {
  using namespace remote_popup_detail;
  const RemoteAdStylePreset style = resolveRemoteAdStyle(ad.styleToken);
  auto* card = new AdCard(style.gradientStart, style.gradientEnd);
  card->setObjectName(QStringLiteral("remote_popup_ad"));
  const bool phone = context && context->window()->width() < 640;
  card->setFixedWidth((phone ? 320 : 388) + 2 * kOverhang);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24 + kOverhang, 24 + kOverhang, 24 + kOverhang, 20 + kOverhang);
  column->setSpacing(10);
  auto* top = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  if (!ad.badge.isEmpty()) {
    auto* badge = whiteLabel(engine, ad.badge, 12, 600, 1);
    badge->setObjectName(QStringLiteral("remote_popup_ad_badge"));
    badge->setWordWrap(false);
    badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,56); border-radius: 9px; padding: 2px 8px; }"));
    texts->addWidget(badge, 0, Qt::AlignLeft);
  }
  auto* title = whiteLabel(engine, ad.title.isEmpty() ? QStringLiteral("限时活动") : ad.title, 22, 700, 1);
  title->setObjectName(QStringLiteral("remote_popup_ad_title"));
  texts->addWidget(title);
  if (!ad.text.isEmpty()) texts->addWidget(whiteLabel(engine, ad.text, 14, 400, 0.88));
  texts->addStretch(1);
  top->addLayout(texts, 1);
  if (!ad.imageUrl.isEmpty()) {
    auto* picture = new AdPicture(engine, ad.imageUrl);
    picture->setObjectName(QStringLiteral("remote_popup_ad_image"));
    top->addWidget(picture, 0, Qt::AlignTop);
  }
  // The close button shows unless the promotion may not be dismissed and closes by itself.
  const bool closable = ad.dismissible || ad.autoCloseSeconds <= 0;
  auto holder = std::make_shared<QPointer<OvModalDialog>>();
  if (closable) {
    auto* close = new CloseMark;
    close->setObjectName(QStringLiteral("remote_popup_ad_close"));
    QObject::connect(close, &QAbstractButton::clicked, card, [holder] {
      if (*holder) (*holder)->closeWith(std::nullopt);
    });
    // At the card's top right corner, reaching over it.
    card->setCorner(close);
    close->raise();
  }
  column->addLayout(top);
  // A white rounded box with the label in the card's colour.
  auto* button = new QPushButton(ad.buttonText);
  button->setObjectName(QStringLiteral("remote_popup_ad_button"));
  button->setMinimumHeight(44);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(engine.get<ThemeProvider>().font(15, 600));
  button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 14px; color: %1; }"
                                       "QPushButton:hover { background: #F2F5FF; }")
                            .arg(style.buttonTextColor.name()));
  column->addSpacing(8);
  column->addWidget(button);
  QLabel* countdown = nullptr;
  if (ad.autoCloseSeconds > 0) {
    countdown = whiteLabel(engine, QString::number(ad.autoCloseSeconds) + QStringLiteral(" 秒后自动关闭"), 12, 400, 0.8);
    countdown->setObjectName(QStringLiteral("remote_popup_ad_countdown"));
    countdown->setAlignment(Qt::AlignCenter);
    column->addWidget(countdown);
  }

  auto* dialog = new OvModalDialog(engine, context, card, [closed = std::move(closed)](std::optional<QVariant>) {
    if (closed) closed();
  });
  dialog->setObjectName(QStringLiteral("remote_popup_ad_dialog"));
  dialog->setBarrierColor(QColor(0, 0, 0, int(255 * 0.58)));
  dialog->setDismissible(false);
  *holder = dialog;
  QPointer<OvModalDialog> d(dialog);
  const Json analytics = remotePopupAnalytics(ad);
  QObject::connect(button, &QAbstractButton::clicked, dialog, [d, &engine, jump = ad.jumpUrl.trimmed(), closable, analytics,
                                                              linkHandler = std::move(linkHandler)] {
    if (!d) return;
    if (const auto& usage = engine.get<EventStorePorts>().usage) usage->reportEvent(QStringLiteral("ad_click"), analytics);
    if (linkHandler && linkHandler(jump)) {
      d->closeWith(true);
      return;
    }
    const QString failure = openOutside(jump);
    if (failure.isEmpty()) {
      d->closeWith(true);
      return;
    }
    engine.get<AdaptiveOperationFeedback>().error(d->parentWidget() ? d->parentWidget() : d.data(), failure);
    if (!closable) d->closeWith(std::nullopt);  // never left open without a way out
  });
  dialog->open();
  // Enters over 220 ms, fading in while growing from 0.92 to full size.
  if (engine.get<ThemeProvider>().animationsEnabled()) {
    auto* entrance = new CardEntranceEffect(0.92, card);
    card->setGraphicsEffect(entrance);
    auto* in = new QVariantAnimation(card);
    in->setDuration(220);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    in->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(in, &QVariantAnimation::valueChanged, card,
                     [entrance](const QVariant& value) { entrance->setProgress(value.toReal()); });
    QObject::connect(in, &QVariantAnimation::finished, card, [card] { card->setGraphicsEffect(nullptr); });
    in->start(QAbstractAnimation::DeleteWhenStopped);
  }
  // After the first frame: the impression, once, and the shown callback.
  QTimer::singleShot(0, dialog, [d, &engine, analytics, shown = std::move(shown)] {
    if (!d || !d->isVisible()) return;
    if (const auto& usage = engine.get<EventStorePorts>().usage) usage->reportEvent(QStringLiteral("ad_impression"), analytics);
    if (shown) shown();
  });
  if (ad.autoCloseSeconds > 0) {
    // The countdown reads N, N-1 … 1; the card closes when the one-shot fires.
    auto remaining = std::make_shared<int>(ad.autoCloseSeconds);
    auto* tick = new QTimer(dialog);
    tick->setInterval(1000);
    QPointer<QLabel> line(countdown);
    QObject::connect(tick, &QTimer::timeout, dialog, [tick, remaining, line] {
      if (*remaining > 1) --*remaining;
      else tick->stop();
      if (line) line->setText(QString::number(*remaining) + QStringLiteral(" 秒后自动关闭"));
    });
    tick->start();
    QTimer::singleShot(ad.autoCloseSeconds * 1000, dialog, [d, tick] {
      tick->stop();
      if (d) d->closeWith(std::nullopt);
    });
  }
  return dialog;
}
