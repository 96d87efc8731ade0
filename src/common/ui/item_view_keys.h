#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractScrollArea;
class QKeyEvent;
class QWidget;

// The keyboard of a painted list or grid (a QAbstractScrollArea that paints its
// rows): a current row that the arrows, Home, End, PageUp and PageDown move, kept
// in sight and drawn with the focus mark while the keys drive the view; Return
// does what a click on it does, Space what its check does, Delete what its
// delete does (which asks first, as the click road does), and the menu key or
// Shift+F10 opens its context menu. A screen reader hears the current row as the
// focused child of the view. One per view, made with it; what the view does not
// answer (no check, no delete) leaves that key to the view.
class ItemViewKeys final : public QObject {
  Q_OBJECT

 public:
  struct Rows {
    std::function<int()> count;
    // In viewport coordinates, where the row is painted now.
    std::function<QRect(int row)> rect;
    // The row at a viewport point, or -1; none: found from the rectangles.
    std::function<int(QPoint viewportPos)> rowAt;
    // What the row shows, for a screen reader. Set it for a view without an
    // accessible interface of its own: the rows then become its children.
    std::function<QString(int row)> name;
    std::function<void(int row)> activate;
    std::function<void(int row)> toggle;
    std::function<void(int row)> remove;
    std::function<void(int row, QPoint globalPos)> menu;
    // The index of the row's child in the view's own accessible interface, where
    // it has parts beside its rows (a row's check box); none: the row's own index.
    std::function<int(int row)> accessibleChild;
    // The accessible role of the view (with `name`) and of each row.
    int viewRole = 0x21;  // QAccessible::List
    int rowRole = 0x22;   // QAccessible::ListItem
    // A grid: Left and Right move one row, Up and Down one line of `columns`.
    std::function<int()> columns;
  };

  ItemViewKeys(QAbstractScrollArea* view, Rows rows);

  // The keys of `view`, or null when it has none.
  [[nodiscard]] static ItemViewKeys* of(const QObject* view);

  [[nodiscard]] const Rows& rows() const { return _rows; }
  // The current row, or -1 (none yet, or the rows went).
  [[nodiscard]] int current() const;
  // The current row's child in the view's accessible interface, or -1.
  [[nodiscard]] int currentChild() const;
  // Moves the current row (clamped), brings it into sight, repaints its mark and
  // tells a screen reader.
  void setCurrent(int row);
  // Whether the current row's mark shows: the view has the keyboard focus and
  // the keys drive it.
  [[nodiscard]] bool markShown() const;
  // Where the mark is drawn, in the view's coordinates (empty when it is not).
  [[nodiscard]] QRect markRect() const;

 Q_SIGNALS:
  void currentChanged(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] int count() const { return _rows.count ? _rows.count() : 0; }
  [[nodiscard]] int columns() const { return _rows.columns ? std::max(1, _rows.columns()) : 1; }
  [[nodiscard]] bool handles(const QKeyEvent* key) const;
  bool key(QKeyEvent* key);
  [[nodiscard]] int pageStep(int from, int direction) const;
  [[nodiscard]] int firstRowInView() const;
  void announce();
  void placeMark();

  QAbstractScrollArea* _view;
  Rows _rows;
  int _current = -1;
  bool _keyboard = false;
  QPointer<QWidget> _mark;
};
