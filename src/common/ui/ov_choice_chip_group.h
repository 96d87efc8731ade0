#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <optional>

class OvTween;
class QPainter;

// One chip of a choice-chip group.
struct OvChoiceChipOption {
  QVariant value;
  QString label;
  std::optional<QColor> leadingDot;  // a small level mark before the label
  std::optional<QColor> color;       // accent of this chip
  // A figure painted before the label into a square of `leadingMarkSize` (a level glyph).
  std::function<void(QPainter&, const QRectF& box)> leadingMark;
  double leadingMarkSize = 16;
};

// Pill chips that wrap onto further lines; exactly one is selected.
class OvChoiceChipGroup final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    double spacing = 8;
    double runSpacing = 8;
    bool enabled = true;
    double minHeight = 0;
    double horizontalPadding = 12;
    // The selected chip carries a check mark before its label.
    bool checkMark = false;
  };
  OvChoiceChipGroup(Engine& engine, QList<OvChoiceChipOption> options, QVariant value,
                    std::function<void(const QVariant&)> onChanged, QWidget* parent = nullptr);

  void setValue(const QVariant& value);
  void setGroupOptions(const Options& options);
  [[nodiscard]] const QVariant& value() const { return _value; }
  [[nodiscard]] QList<QRectF> chipRects(double width) const;
  [[nodiscard]] QRectF chipRect(int index) const { return chipRects(width()).value(index); }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  [[nodiscard]] const QList<OvChoiceChipOption>& chipOptions() const { return _options; }
  [[nodiscard]] bool isGroupEnabled() const { return _opts.enabled; }
  [[nodiscard]] int selectedIndex() const;
  // Whether chip `index` is drawn with the check mark (the selected one, when asked for).
  [[nodiscard]] bool showsCheckMark(int index) const { return _opts.checkMark && index == selectedIndex() && index >= 0; }
  // What a tap on chip `index` does (nothing on the selected one or a disabled group).
  void tap(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  [[nodiscard]] QSizeF chipSize(int index) const;

  QList<OvChoiceChipOption> _options;
  QVariant _value;
  std::function<void(const QVariant&)> _onChanged;
  Options _opts;
  std::vector<OvTween*> _selectedness;
};

// One toggle-like chip of a filter bar; every tap calls `onTap`.
class OvFilterChipButton final : public OvWidget {
  Q_OBJECT

 public:
  OvFilterChipButton(Engine& engine, QString label, bool active, std::function<void()> onTap,
                     QWidget* parent = nullptr);

  void setActive(bool active);
  void setLabel(const QString& label);
  [[nodiscard]] const QString& label() const { return _label; }
  void setIcon(OvIconSource icon);
  [[nodiscard]] const OvIconSource& icon() const { return _icon; }
  void setColor(std::optional<QColor> color);
  void setCompact(bool compact);
  void setMinSize(double minSize);
  void setCentered(bool centered);
  [[nodiscard]] bool isActive() const { return _active; }
  [[nodiscard]] bool isInteractive() const { return bool(_onTap); }
  void tap();
  // How far the active look has come (0 inactive, 1 active): it eases over 150 ms.
  [[nodiscard]] double activeProgress() const;
  // Whether the press highlight shows (the pointer is down on the chip).
  [[nodiscard]] bool isPressed() const { return _pressed; }
  // 24 + 1.4 × max(0, s − 11), s the scaled size of an 11-pixel text.
  [[nodiscard]] static double compactHeightOf(double textScale = 1.0);
  [[nodiscard]] QRectF chipRect() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  [[nodiscard]] QSizeF chipSize() const;

  QString _label;
  bool _active;
  std::function<void()> _onTap;
  OvIconSource _icon;
  std::optional<QColor> _color;
  bool _compact = false;
  double _minSize = 0;
  bool _centered = false;
  bool _pressed = false;
  OvTween* _activeLook;
};
