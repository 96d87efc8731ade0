#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <functional>
#include <optional>

class OvRipple;
class OvTooltip;

enum class OvAppBarActionDensity { standard, compact, dense };

struct OvAppBarActionOptions {
  std::optional<QColor> backgroundColor;
  std::optional<QColor> borderColor;  // a 1 px edge around the face
  std::optional<double> buttonSize;
  OvAppBarActionDensity density = OvAppBarActionDensity::standard;
  std::optional<QColor> foregroundColor;
  std::optional<QColor> hoverColor;
  double iconSize = 20;
  QMargins outerPadding;
  bool circle = true;  // else a rounded square of radius 8
};

// The round icon button of title bars and toolbars; no `onPressed` disables it.
class OvAppBarActionButton final : public OvWidget {
  Q_OBJECT

 public:
  using Options = OvAppBarActionOptions;

  static OvAppBarActionButton* icon(Engine& engine, OvIconSource icon, std::function<void()> onPressed,
                                    const QString& tooltip, Options options = {}, QWidget* parent = nullptr);

  OvAppBarActionButton(Engine& engine, OvIconSource icon, std::function<void()> onPressed, const QString& tooltip,
                       Options options, QWidget* parent = nullptr);

  void setOnPressed(std::function<void()> onPressed);
  // New colours or sizes (after a theme change, say).
  void setOptions(const Options& options);
  [[nodiscard]] const Options& options() const { return _options; }
  // Another icon and tool tip, as a toggle shows its state; the tool tip is
  // also the button's accessible name.
  void setIconAndTooltip(OvIconSource icon, const QString& tooltip);
  [[nodiscard]] QSize buttonSize() const;
  [[nodiscard]] bool isInteractive() const { return bool(_onPressed); }
  [[nodiscard]] const OvIconSource& iconSource() const { return _icon; }
  [[nodiscard]] OvTooltip* tooltip() const { return _tooltip; }
  // The ink splash of a press (drawn in `hoverColor` at 0.18 when one is given).
  [[nodiscard]] const OvRipple* splash() const { return _splash; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  OvIconSource _icon;
  std::function<void()> _onPressed;
  Options _options;
  OvTooltip* _tooltip;
  OvRipple* _splash;
  bool _hovered = false;
  bool _pressed = false;
};

// A small raised round arrow button.
class OvArrowButton final : public OvWidget {
  Q_OBJECT

 public:
  OvArrowButton(Engine& engine, OvIcon icon, std::function<void()> onTap, double size = 28, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(qCeil(_size), qCeil(_size)); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  OvIcon _icon;
  std::function<void()> _onTap;
  double _size;
};
