#pragma once

#include "common/ui/ov_icons.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

class Engine;
class QPainter;

// A folder outline: the note group's mark.
void paintNoteFolderIcon(QPainter& painter, const QRectF& rect, const QColor& color);

// The toolbar's drop-down face: a text (the font size) or an icon (the
// alignment) with a down arrow, on the compact toolbar face.
class NoteToolbarDropdown final : public QAbstractButton {
  Q_OBJECT

 public:
  NoteToolbarDropdown(Engine& engine, const QString& tooltip, QColor color, int height, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  // An icon face (the alignment's) instead of the label; empty: the label.
  void setIconName(const QString& icon);
  [[nodiscard]] const QString& iconName() const { return _icon; }
  void setActive(bool active);
  [[nodiscard]] bool isActive() const { return _active; }
  void setColor(const QColor& color);
  [[nodiscard]] const QColor& color() const { return _color; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  Engine& _engine;
  QColor _color;
  int _height;
  QString _icon;
  bool _active = false;
  bool _hovered = false;
};

// A colour tool: its icon over a small bar in the set colour. The text-colour
// tool draws its icon in the set colour too; the background tool shows a faint
// outline while no colour is set.
class NoteColorTool final : public QAbstractButton {
  Q_OBJECT

 public:
  NoteColorTool(Engine& engine, const QString& icon, const QString& tooltip, QColor color, bool background, int size,
                QWidget* parent = nullptr);
  void setValue(std::optional<QColor> value);
  [[nodiscard]] const std::optional<QColor>& value() const { return _value; }
  // The ink of the icon (and of the bar) while no colour is set.
  void setColor(const QColor& color);
  QSize sizeHint() const override { return {_size, _size}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QString _icon;
  QColor _color;
  bool _background;
  int _size;
  std::optional<QColor> _value;
  bool _hovered = false;
};

// A status-bar button with an icon and a one-line text (cut with an ellipsis).
class NoteStatusButton final : public QAbstractButton {
  Q_OBJECT

 public:
  using IconPainter = std::function<void(QPainter&, const QRectF&, const QColor&)>;
  NoteStatusButton(Engine& engine, IconPainter icon, QColor color, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  void setLabel(const QString& label, const QString& tooltip);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  Engine& _engine;
  IconPainter _icon;
  QColor _color;
  bool _hovered = false;
};

class OvTagChip;

// The date or tag action of the page's app bar: the value in a tag chip, or
// only an icon while the note has none. Its tooltip is "<label>：<value>" and
// it is announced as "<label>，<value>" (the bare label without a value).
class NoteAppBarMetaAction final : public QAbstractButton {
  Q_OBJECT

 public:
  struct Labels {
    QString withValue;     // "编辑笔记日期"
    QString withoutValue;  // "设置笔记日期"
  };
  NoteAppBarMetaAction(Engine& engine, const QString& icon, Labels labels, bool ellipsis, QWidget* parent = nullptr);

  // An empty value shows the icon.
  void setValue(const QString& value);
  // The icon and the button's tint, and the chip's colour.
  void setColors(const QColor& foreground, const QColor& chip);
  // The widest the chip gets (a longer value is cut with "…" when the action cuts).
  void setChipMaxWidth(int width);
  [[nodiscard]] const QString& value() const { return _value; }
  [[nodiscard]] QString label() const;
  [[nodiscard]] QString tooltipText() const;
  [[nodiscard]] OvTagChip* chip() const { return _chip; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void refresh();

  QString _icon;
  Labels _labels;
  QString _value;
  QColor _foreground;
  OvTagChip* _chip;
  class OvTooltip* _tooltip;
  int _chipMaxWidth = 96;
  bool _hovered = false;
};
