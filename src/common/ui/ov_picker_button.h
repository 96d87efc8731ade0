#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

#include "common/ui/context_menu_helper.h"

class OvTween;

// One entry of a picker button's menu.
struct OvPickerItem {
  QString key;
  QString label;
  OvIconSource icon;  // a line icon or one of the Material set, shown before the label
  std::optional<QColor> color;
};

// A compact field that shows the current choice with a chevron and opens a styled
// menu of `items` on press (or Enter/Space). With `onTapDown` it only looks like a
// picker and hands the press to that callback instead.
class OvPickerButton final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    double menuWidth = 160;
    double minWidth = 0;
    double maxWidth = 140;
    double height = 28;
    bool compact = false;
    std::optional<QColor> dotColor;
    OvIconSource icon;
    std::optional<QColor> iconColor;
    // A drop-down field: the list opens under the button (over it when there is no
    // room below) at the button's own width, wherever the button was pressed.
    bool dropDown = false;
    double menuMaxHeight = 300;
  };

  OvPickerButton(Engine& engine, QString label, QList<OvPickerItem> items, QString selectedKey,
                 std::function<void(const QString&)> onSelected, QWidget* parent = nullptr);

  void setOptions(const Options& options);
  void setLabel(const QString& label, const QString& selectedKey);
  void setOnTapDown(std::function<void(QPoint globalPos)> onTapDown) { _onTapDown = std::move(onTapDown); }
  [[nodiscard]] const QString& label() const { return _label; }
  [[nodiscard]] const QList<OvPickerItem>& items() const { return _items; }
  [[nodiscard]] const Options& options() const { return _options; }
  [[nodiscard]] OvStyledMenu* openMenu() const { return _menu; }
  [[nodiscard]] bool isHovered() const { return _hovered; }
  // How far the hover look (fill, shadow) and the primary border have come,
  // 0 to 1: they ease in and out over 150 ms.
  [[nodiscard]] double hoverProgress() const;
  [[nodiscard]] double borderProgress() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void open(QPoint globalPos);

  QString _label;
  QList<OvPickerItem> _items;
  QString _selectedKey;
  std::function<void(const QString&)> _onSelected;
  std::function<void(QPoint)> _onTapDown;
  Options _options;
  // Eases the decoration toward the hover and focus-highlight state now.
  void decorationChanged();
  void syncShadow();

  bool _hovered = false;
  bool _focusHighlighted = false;
  OvTween* _hover;   // 1: hovered
  OvTween* _border;  // 1: hovered or focus-highlighted
  QPointer<OvStyledMenu> _menu;
};

// Gives a child drop-down (a QComboBox) the app's field look: a rounded, tinted box
// with a thin border around it, and the app's menu colours.
class OvDropdownShell final : public OvWidget {
  Q_OBJECT

 public:
  OvDropdownShell(Engine& engine, QWidget* child, double radius = 9, QWidget* parent = nullptr);
  void setHeight(std::optional<double> height);
  // The shell takes this size and its drop-down fills the room inside it,
  // whatever its longest entry.
  void setFieldSize(int width, int height);
  // The drop-down's value as painted: cut with "…" where it does not fit.
  [[nodiscard]] QString shownText() const;
  void setColors(std::optional<QColor> background, std::optional<QColor> border);
  [[nodiscard]] QWidget* child() const { return _child; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void themeChanged() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void styleChild();

  QWidget* _child;
  double _radius;
  std::optional<QColor> _background, _border;
};
