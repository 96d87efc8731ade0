#pragma once

#include "common/ui/ov_widget.h"

#include <QVariant>

#include <functional>
#include <optional>

class OvTween;
class QLabel;

// The app's animated radio mark. Selected when `groupValue` equals `value`; without
// `onChanged` it is disabled. A tap on an unselected, enabled mark reports `value`.
class OvRadioControl final : public OvWidget {
  Q_OBJECT

 public:
  OvRadioControl(Engine& engine, QVariant value, QVariant groupValue, std::function<void(const QVariant&)> onChanged,
                 QWidget* parent = nullptr);

  void setGroupValue(const QVariant& groupValue);
  void setOnChanged(std::function<void(const QVariant&)> onChanged);
  void setActiveColor(std::optional<QColor> color);
  [[nodiscard]] bool isSelected() const { return _groupValue == _value; }
  [[nodiscard]] bool isInteractive() const { return bool(_onChanged); }
  [[nodiscard]] double dotScale() const;
  // The outer ring's fill and border as drawn now (they ease to a new state over 180 ms).
  [[nodiscard]] QColor ringFill() const;
  [[nodiscard]] QColor ringBorder() const;
  // Whether the press highlight shows (the pointer is down on an enabled mark).
  [[nodiscard]] bool isPressed() const { return _pressed; }
  void activate();

  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  struct RingColors {
    QColor fill, border;
  };
  [[nodiscard]] RingColors ringTarget() const;
  // Eases the ring from the colours it showed before a change to those of the state now.
  void retargetRing(const RingColors& shown);

  QVariant _value;
  QVariant _groupValue;
  std::function<void(const QVariant&)> _onChanged;
  std::optional<QColor> _activeColor;
  OvTween* _dot;
  OvTween* _ring;  // 0: the ring's colours are `_ringFrom`, 1: the state's own
  std::optional<RingColors> _ringFrom;
  bool _pressed = false;
};

// A row with a title and a radio mark before (leading) or after it; the whole row selects.
class OvRadioTile final : public OvWidget {
  Q_OBJECT

 public:
  enum class Affinity { leading, trailing };
  OvRadioTile(Engine& engine, const QString& title, QVariant value, QVariant groupValue,
              std::function<void(const QVariant&)> onChanged, Affinity affinity = Affinity::leading,
              QWidget* parent = nullptr);

  void setGroupValue(const QVariant& groupValue) { _mark->setGroupValue(groupValue); }
  // Puts `content` (an icon and a label, say) where the title stands; the tile keeps it.
  void setContent(QWidget* content);
  // Replaces the row's own tap handling; called on every tap.
  void setOnTap(std::function<void()> onTap);
  // Space left and right of the row (12 unless a screen asks for 8).
  void setHorizontalPadding(int padding);
  [[nodiscard]] OvRadioControl* mark() const { return _mark; }
  [[nodiscard]] bool isRowEnabled() const { return _onChanged || _onTap; }
  // What a tap on the row does.
  void tap();
  [[nodiscard]] bool isPressed() const { return _pressed; }

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void themeChanged() override;

 private:
  void applyStyle();

  QLabel* _title;
  OvRadioControl* _mark;
  std::function<void(const QVariant&)> _onChanged;
  std::function<void()> _onTap;
  bool _pressed = false;
};
