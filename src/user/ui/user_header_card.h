#pragma once

#include "common/ui/ov_widget.h"

#include <QMargins>

#include <functional>
#include <optional>

// The account header: the avatar, the user's name and, without a tap action, the
// usage line under it; signed out, an invitation to sign in. With a tap action the
// card is a button with a chevron: signed in it runs the action, signed out it
// opens the sign-in dialog and then runs `afterSignIn`.
class UserHeaderCard final : public OvWidget {
  Q_OBJECT

 public:
  UserHeaderCard(Engine& engine, std::function<void()> tapAction, std::function<void()> afterSignIn, QMargins inset,
                 double avatarSize, QWidget* parent = nullptr);

  // What the card shows now (read at every paint).
  [[nodiscard]] QString titleText() const;
  [[nodiscard]] QString subtitleText() const;  // empty: no line
  [[nodiscard]] bool clickable() const { return bool(_tap); }
  void handleTap();

  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::function<void()> _tap;
  std::function<void()> _afterSignIn;
  QMargins _inset;
  double _avatarSize;
};
