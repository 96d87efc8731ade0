#pragma once

#include "common/ui/ov_widget.h"
#include "user/user_info.h"

#include <optional>

class QAbstractButton;

// The header of the side drawers and the to-do sidebar: the user's avatar and
// name (a tap signs in, or opens the account page) and a settings button. It
// follows the session's auth-state counter for as long as it lives.
class SliderHeaderWidget final : public OvWidget {
  Q_OBJECT

 public:
  struct Config {
    double horizontalPadding = 0;
    std::optional<double> endPadding;  // none: the horizontal padding
  };

  SliderHeaderWidget(Engine& engine, Config config, QWidget* parent = nullptr);

  // "登录/注册" without a record; else the first of nickname, phone and e-mail
  // that is not blank, trimmed; "用户" when all three are.
  [[nodiscard]] static QString displayName(const std::optional<UserInfo>& user);
  [[nodiscard]] QString nameLine() const;
  [[nodiscard]] bool showsSignInHint() const;
  [[nodiscard]] bool showsOnlineDot() const;
  [[nodiscard]] QAbstractButton* avatarArea() const { return _avatar; }
  [[nodiscard]] QAbstractButton* settingsButton() const { return _settings; }
  [[nodiscard]] QSize sizeHint() const override { return {320, 72}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void onAvatarTapped();
  void onSettingsPressed();

  Config _config;
  QAbstractButton* _avatar;
  QAbstractButton* _settings;
};
