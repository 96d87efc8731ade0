#include "user/ui/user_header_card.h"

#include "common/ov_panel_colors.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_avatar.h"
#include "common/ui/ov_paint.h"
#include "engine/change_counter.h"
#include "engine/engine.h"
#include "user/account_rows.h"
#include "user/network_image_cache.h"
#include "user/ui/auth_dialog.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

UserHeaderCard::UserHeaderCard(Engine& engine, std::function<void()> tapAction, std::function<void()> afterSignIn,
                               QMargins inset, double avatarSize, QWidget* parent)
    : OvWidget(engine, parent), _tap(std::move(tapAction)), _afterSignIn(std::move(afterSignIn)), _inset(inset),
      _avatarSize(avatarSize) {
  setObjectName(QStringLiteral("userHeaderCard"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (_tap) setCursor(Qt::PointingHandCursor);
  connect(&engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, this, qOverload<>(&QWidget::update));
  connect(&engine.get<NetworkImageCache>(), &NetworkImageCache::imageLoaded, this, qOverload<>(&QWidget::update));
}

QSize UserHeaderCard::sizeHint() const {
  // Room for the name over a usage line of two lines, where a narrow card wraps it.
  const double text = QFontMetricsF(uiFont(18, 700)).height() + 4 + 2 * QFontMetricsF(uiFont(12.5)).height();
  return {280, int(std::ceil(std::max(double(_avatarSize), text))) + _inset.top() + _inset.bottom()};
}

QString UserHeaderCard::titleText() const {
  auto& users = engine().get<UserManager>();
  if (!users.isLoggedIn()) return QStringLiteral("登录/注册");
  return account_rows::displayName(*users.currentUser);
}

QString UserHeaderCard::subtitleText() const {
  auto& users = engine().get<UserManager>();
  if (!users.isLoggedIn()) return QStringLiteral("登录后同步云端日程与 AI 功能");
  if (_tap) return {};
  return account_rows::usageLine(users.currentUser->createTime, DateTime::now(engine().clock())).value_or(QString());
}

void UserHeaderCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, OvPanelColors::tonalCard(s),
                       OvPanelColors::tonalCardBorder(s), 1);
  const QRectF inner = QRectF(rect()).marginsRemoved(QMarginsF(_inset));
  const QRectF circle(inner.left(), inner.center().y() - _avatarSize / 2, _avatarSize, _avatarSize);
  // The avatar follows the record even when the session has expired.
  paintUserAvatar(p, circle, s, _avatarSize * 0.6, currentUserAvatar(engine()), 0.10);
  double right = inner.right();
  if (_tap) {
    paintMaterialIcon(p, QStringLiteral("chevron_right"), QRectF(right - 22, inner.center().y() - 11, 22, 22), 22,
                      colorops::at(s.onSurface, 0.45));
    right -= 28;
  }
  const double textLeft = circle.right() + 14;
  const QString subtitle = subtitleText();
  const QFont titleFont = uiFont(18, 700);
  const QFont subtitleFont = uiFont(12.5);
  const double titleHeight = QFontMetricsF(titleFont).height();
  const double width = std::max(0.0, right - textLeft);
  // The usage line wraps rather than lose its number of days: at most two lines.
  const double lineHeight = QFontMetricsF(subtitleFont).height();
  const bool wraps = QFontMetricsF(subtitleFont).horizontalAdvance(subtitle) > width;
  const double subtitleHeight = subtitle.isEmpty() ? 0 : lineHeight * (wraps ? 2 : 1) + 4;
  double y = inner.center().y() - (titleHeight + subtitleHeight) / 2;
  p.setFont(titleFont);
  p.setPen(s.onSurface);
  p.drawText(QRectF(textLeft, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(titleFont).elidedText(titleText(), Qt::ElideRight, width));
  if (!subtitle.isEmpty()) {
    y += titleHeight + 4;
    p.setFont(subtitleFont);
    p.setPen(colorops::at(s.onSurface, 0.6));
    if (wraps)
      p.drawText(QRectF(textLeft, y, width, subtitleHeight - 4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 subtitle);
    else
      p.drawText(QRectF(textLeft, y, width, subtitleHeight - 4), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
  }
}

void UserHeaderCard::mouseReleaseEvent(QMouseEvent* e) {
  if (_tap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) handleTap();
}

void UserHeaderCard::handleTap() {
  if (!_tap) return;
  if (engine().get<UserManager>().isLoggedIn()) return _tap();
  QPointer<UserHeaderCard> self(this);
  AuthDialog::show(engine(), this, [self] {
    if (self && self->_afterSignIn) self->_afterSignIn();
  });
}
