#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QMarginsF>

#include <functional>
#include <optional>

class OvTween;
class QLabel;

// The app's animated on/off switch with a third, mixed state (no value). Without
// `onChanged` it is disabled. It never changes its own value: the screen calls
// `setValue` with what `onChanged` reported.
class OvBoolControl final : public OvWidget {
  Q_OBJECT

 public:
  OvBoolControl(Engine& engine, std::optional<bool> value, std::function<void(bool)> onChanged,
                QWidget* parent = nullptr);

  void setValue(std::optional<bool> value);
  void setOnChanged(std::function<void(bool)> onChanged);
  void setActiveColor(std::optional<QColor> color);
  void setPadding(QMarginsF padding);
  void setSemanticLabel(const QString& label) { setAccessibleName(label); }

  [[nodiscard]] std::optional<bool> value() const { return _value; }
  [[nodiscard]] bool isInteractive() const { return bool(_onChanged); }
  // The controller's position (0 off, 0.5 mixed, 1 on) and the curved value drawn.
  [[nodiscard]] double position() const;
  [[nodiscard]] double curvedPosition() const;
  [[nodiscard]] bool isAnimating() const;
  // Whether the press highlight shows (the pointer is down on an enabled switch).
  [[nodiscard]] bool isPressed() const { return _pressed; }
  // What a tap reports: the negation of the value, mixed counting as off.
  void toggle();
  // Switches built anew in place of `going` ones (same accessible name, same place
  // among the switches of that name under `root`) slide on from where the going
  // ones were drawn, on the next turn: a screen that rebuilds its rows on a change
  // keeps the thumb's slide.
  static void handOverToSuccessors(QWidget* root, const QList<QWidget*>& going);
  // Slides from `drawn` (a controller position) to the value's place.
  void continueFrom(double drawn);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  [[nodiscard]] static double targetOf(std::optional<bool> v) { return !v ? 0.5 : (*v ? 1.0 : 0.0); }

  std::optional<bool> _value;
  std::function<void(bool)> _onChanged;
  std::optional<QColor> _activeColor;
  QMarginsF _padding;
  OvTween* _controller;
  bool _pressed = false;
};

// A settings row: optional icon, title, optional subtitle and a switch at the end;
// the whole row toggles.
class OvBoolTile final : public OvWidget {
  Q_OBJECT

 public:
  OvBoolTile(Engine& engine, const QString& title, std::optional<bool> value, std::function<void(bool)> onChanged,
             QWidget* parent = nullptr);

  void setValue(std::optional<bool> value);
  void setSubtitle(const QString& subtitle);
  void setLeadingIcon(OvIconSource icon);
  [[nodiscard]] const OvIconSource& leadingIcon() const { return _icon; }
  void setOnChanged(std::function<void(bool)> onChanged);
  // The accessibility label of the row and of its switch (else the title).
  void setSemanticLabel(const QString& label);
  [[nodiscard]] OvBoolControl* control() const { return _control; }
  [[nodiscard]] std::optional<bool> value() const { return _control->value(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void themeChanged() override;

 private:
  void applyStyle();

  OvIconSource _icon;
  QLabel* _title;
  QLabel* _subtitle;
  OvBoolControl* _control;
  std::function<void(bool)> _onChanged;
};
