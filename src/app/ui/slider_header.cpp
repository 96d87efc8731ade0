#include "app/ui/slider_header.h"

#include "user/account_rows.h"

#include "app/home_page_hooks.h"
#include "app/shell_screens.h"
#include "app/ui/shell_pages.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_avatar.h"
#include "engine/engine.h"
#include "user/network_image_cache.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QPainter>
#include <QPointer>

using colorops::at;

namespace slider_header_detail {

// The tap area: a 42 px avatar circle (a green dot while signed in), then the
// name and, while signed out, the sign-in hint.
class AvatarArea final : public QAbstractButton {
 public:
  explicit AvatarArea(SliderHeaderWidget* header) : QAbstractButton(header), _header(header) {
    setObjectName(QStringLiteral("slider_header_avatar"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _header->scheme();
    const QRectF circle(0, (height() - 42) / 2.0, 42, 42);
    paintUserAvatar(p, circle, s, 24, currentUserAvatar(_header->engine()));
    p.setPen(Qt::NoPen);
    if (_header->showsOnlineDot()) {
      const QRectF dot(circle.right() - 12, circle.bottom() - 12, 12, 12);
      p.setBrush(s.surface);
      p.drawEllipse(dot.adjusted(-2, -2, 2, 2));
      p.setBrush(QColor(0xFF4CAF50u));
      p.drawEllipse(dot);
    }
    const double x = circle.right() + 12;
    const double room = width() - x;
    const QFont nameFont = _header->uiFont(16, 600);
    const QFont hintFont = _header->uiFont(11, 400);
    const bool hint = _header->showsSignInHint();
    const double nameH = QFontMetricsF(nameFont).height();
    const double hintH = hint ? 2 + QFontMetricsF(hintFont).height() : 0;
    double y = (height() - nameH - hintH) / 2;
    p.setFont(nameFont);
    p.setPen(s.onSurface);
    p.drawText(QRectF(x, y, room, nameH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(_header->nameLine(), Qt::ElideRight, room));
    if (hint) {
      y += nameH + 2;
      p.setFont(hintFont);
      p.setPen(at(s.onSurface, 0.6));
      const QString text = QStringLiteral("点击登录，同步云端数据");
      p.drawText(QRectF(x, y, room, hintH - 2), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(hintFont).elidedText(text, Qt::ElideRight, room));
    }
  }

 private:
  SliderHeaderWidget* _header;
};

// 40 × 40, corner radius 12, a 20 px gear on the surface-variant colour at 50 %.
class SettingsButton final : public QAbstractButton {
 public:
  explicit SettingsButton(SliderHeaderWidget* header) : QAbstractButton(header), _header(header) {
    setObjectName(QStringLiteral("slider_header_settings_button"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("设置"));
    setAccessibleName(QStringLiteral("设置"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _header->scheme();
    p.setPen(Qt::NoPen);
    p.setBrush(at(s.surfaceVariant.isValid() ? s.surfaceVariant : s.surface, underMouse() ? 0.8 : 0.5));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    paintMaterialIcon(p, QStringLiteral("settings_outlined"), QRectF(rect()), 20, s.onSurface);
  }

 private:
  SliderHeaderWidget* _header;
};

}  // namespace slider_header_detail

SliderHeaderWidget::SliderHeaderWidget(Engine& engine, Config config, QWidget* parent)
    : OvWidget(engine, parent), _config(config) {
  setObjectName(QStringLiteral("slider_header"));
  setFixedHeight(72);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(int(_config.horizontalPadding), 8, int(_config.endPadding.value_or(_config.horizontalPadding)),
                          8);
  row->setSpacing(8);
  _avatar = new slider_header_detail::AvatarArea(this);
  _settings = new slider_header_detail::SettingsButton(this);
  row->addWidget(_avatar, 1);
  row->addWidget(_settings, 0, Qt::AlignVCenter);
  connect(_avatar, &QAbstractButton::clicked, this, &SliderHeaderWidget::onAvatarTapped);
  connect(_settings, &QAbstractButton::clicked, this, &SliderHeaderWidget::onSettingsPressed);
  // Rebuilt on every change of the session while the header lives.
  connect(&engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, this, [this] {
    _avatar->update();
    update();
  });
  connect(&engine.get<NetworkImageCache>(), &NetworkImageCache::imageLoaded, _avatar, [this] { _avatar->update(); });
}

QString SliderHeaderWidget::displayName(const std::optional<UserInfo>& user) {
  if (!user) return QStringLiteral("登录/注册");
  return account_rows::displayName(*user);
}

QString SliderHeaderWidget::nameLine() const { return displayName(engine().get<UserManager>().currentUser); }

bool SliderHeaderWidget::showsSignInHint() const { return !engine().get<UserManager>().isLoggedIn(); }

bool SliderHeaderWidget::showsOnlineDot() const { return engine().get<UserManager>().isLoggedIn(); }

void SliderHeaderWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = scheme();
  p.fillRect(rect(), s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary);
  p.fillRect(QRectF(0, height() - 1, width(), 1), at(s.outline, 0.10));
}

void SliderHeaderWidget::onAvatarTapped() {
  auto& screens = engine().get<ShellScreens>();
  QPointer<SliderHeaderWidget> self(this);
  auto refresh = [self] {
    if (self) self->_avatar->update();
  };
  if (engine().get<UserManager>().isLoggedIn()) {
    if (screens.accountPage) screens.accountPage(this, refresh);
  } else if (screens.signIn) {
    screens.signIn(this, refresh);
  }
}

void SliderHeaderWidget::onSettingsPressed() {
  // Beside a living home page its settings dialog opens instead of a page here.
  if (auto& hooks = engine().get<HomePageHooks>(); hooks.homePageReady() && hooks.sliderHeaderOpenSettingsCallback) {
    hooks.sliderHeaderOpenSettingsCallback();
    return;
  }
  auto& screens = engine().get<ShellScreens>();
  QWidget* page = screens.settingsPage ? screens.settingsPage(0) : nullptr;
  if (!page) page = new EmptyTitledPage(engine(), QStringLiteral("设置"));
  QPointer<SliderHeaderWidget> self(this);
  auto* dialog = new OvModalDialog(engine(), this, new DialogNavHost(engine(), page, 640, 560),
                                   [self](std::optional<QVariant>) {
                                     if (self) self->_avatar->update();
                                   });
  dialog->setObjectName(QStringLiteral("slider_header_settings"));
  dialog->setCardBounds(QMargins(16, 16, 16, 16), QSize(640, 560));
  dialog->open();
}
