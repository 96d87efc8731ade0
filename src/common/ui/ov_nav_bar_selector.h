#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <vector>

class OvTween;
#include "common/ui/context_menu_helper.h"

struct OvNavBarOption {
  QVariant value;
  QString label;
  OvIcon icon = OvIcon::none;
};

// Switches between the views of a page: a track with a sliding indicator whose
// items keep their natural widths. In the adaptive form options that do not fit move
// into a "更多" menu, and a bar too narrow even for the selected option and "更多"
// collapses into one drop-down button.
class OvNavBarSelector final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    double height = 32;
    double fontSize = 13;
    double iconSize = 15;
    double spacing = 2;
    double itemPadding = 10;
    bool adaptive = false;
    double minItemWidth = 0;
    // A tap on the selected option calls back too.
    bool notifyReselect = false;
  };

  // One item as laid out: which option (-1 the "更多" item), label, icon, width.
  struct Item {
    int option;
    QString label;
    OvIcon icon;
    double width;
  };
  struct Layout {
    std::vector<Item> items;
    double spacing = 0;
    double padding = 0;
    int selectedItem = 0;  // the item the indicator lies under
    int selectedOption = 0;
    bool collapsed = false;
    QList<int> hidden;  // options in the "更多" menu
  };

  OvNavBarSelector(Engine& engine, QList<OvNavBarOption> options, QVariant value,
                   std::function<void(const QVariant&)> onChanged, Options opts, QWidget* parent = nullptr);

  void setValue(const QVariant& value);
  // The width the bar may take where its holder lays it out (negative: unbounded).
  // The adaptive form asks for the width of what it lays out in it.
  void setRoom(double width);
  [[nodiscard]] const QVariant& value() const { return _value; }
  [[nodiscard]] Layout layoutFor(double width) const;
  [[nodiscard]] QRectF itemRect(int item) const;
  [[nodiscard]] OvStyledMenu* moreMenu() const { return _menu; }
  [[nodiscard]] double measureAdaptive(const QString& label, bool icon, double padding) const;
  [[nodiscard]] double naturalItemWidth(const OvNavBarOption& o) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // What a tap on laid-out item `item` does ("更多" opens its menu).
  void tapItem(int item);
  // How selected laid-out item `item` is drawn now: 1 chosen, 0 not, between
  // while the choice moves (the new item and the one it left ease together).
  [[nodiscard]] double itemProgress(int item) const;
  // The laid-out item under a press, lit until the release; -1 when none.
  [[nodiscard]] int pressedItem() const { return _pressed; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  [[nodiscard]] Layout fixedLayout(double width) const;
  [[nodiscard]] Layout adaptiveLayout(double width) const;
  [[nodiscard]] std::vector<double> fittedWidths(const Layout& layout, double width) const;
  void openMore();
  void sync(bool animate);
  [[nodiscard]] int itemAt(const QPointF& pos) const;

  QList<OvNavBarOption> _options;
  QVariant _value;
  std::function<void(const QVariant&)> _onChanged;
  Options _opts;
  OvTween* _slide;
  double _room = -1;
  double _slideFrom = -1;
  int _leavingOption = -1;  // the option the selection left: it eases back as the new one eases in
  int _pressed = -1;
  QPointer<OvStyledMenu> _menu;
};
