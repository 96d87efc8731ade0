#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QWidget;

// What a custom-painted list tells a screen reader about its rows. The list's
// accessible interface calls it only while the list widget lives, and the row
// methods only for rows below paintedRowCount().
class PaintedRows {
 public:
  virtual ~PaintedRows() = default;
  [[nodiscard]] virtual int paintedRowCount() const = 0;
  [[nodiscard]] virtual QString paintedRowName(int row) const = 0;
  // The widget whose coordinates paintedRowRect() uses (the list or its viewport).
  [[nodiscard]] virtual QWidget* paintedRowSurface() const = 0;
  [[nodiscard]] virtual QRect paintedRowRect(int row) const = 0;
  [[nodiscard]] virtual QAccessible::Role paintedRowRole(int /*row*/) const { return QAccessible::ListItem; }
  // Every row is focusable; selectable holds for the whole list (asked even
  // after the list went, so it reads no widget); a list adds what else holds
  // for a live row.
  [[nodiscard]] virtual bool paintedRowsSelectable() const { return false; }
  virtual void addPaintedRowState(int /*row*/, QAccessible::State& /*state*/) const {}
  [[nodiscard]] virtual QStringList paintedRowActions(int row) const = 0;
  virtual void doPaintedRowAction(int row, const QString& name) = 0;
};

// One painted element of a grid (a day cell, an entry's bar or block): what a
// screen reader hears and where it stands.
struct PaintedElement {
  QAccessible::Role role = QAccessible::Cell;
  QString name;
  QRect rect;  // in the surface's coordinates
  bool selected = false;
  bool focused = false;  // the part the keys act on while the grid has the focus
  std::optional<bool> checked;   // none: not checkable
  std::function<void()> press;    // none: no press action
  std::function<void()> showMenu; // none: no menu action
};

// The rows of a painted grid, measured at most once per turn of the event
// loop: a screen reader walks the children one call at a time.
class PaintedElements : public PaintedRows {
 public:
  explicit PaintedElements(QWidget* surface) : _surface(surface) {}
  [[nodiscard]] int paintedRowCount() const override { return int(elements().size()); }
  [[nodiscard]] QString paintedRowName(int row) const override { return elements().value(row).name; }
  [[nodiscard]] QWidget* paintedRowSurface() const override { return _surface; }
  [[nodiscard]] QRect paintedRowRect(int row) const override { return elements().value(row).rect; }
  [[nodiscard]] QAccessible::Role paintedRowRole(int row) const override { return elements().value(row).role; }
  [[nodiscard]] bool paintedRowsSelectable() const override { return true; }
  void addPaintedRowState(int row, QAccessible::State& state) const override;
  [[nodiscard]] QStringList paintedRowActions(int row) const override;
  void doPaintedRowAction(int row, const QString& name) override;

 protected:
  // The elements now in view, in reading order.
  [[nodiscard]] virtual QList<PaintedElement> measure() const = 0;

 private:
  const QList<PaintedElement>& elements() const;
  QPointer<QWidget> _surface;
  mutable std::optional<QList<PaintedElement>> _thisTurn;
  std::unique_ptr<QObject> _turn = std::make_unique<QObject>();  // ends the turn's timer with this object
};

// The accessible interface of a painted list: a List (or the given role) whose
// children are one element per row (the same interface for an index until the
// list goes), each with the row's name, global rectangle, state and named actions;
// with `widgetChildren`, the widget's own child widgets follow the rows.
[[nodiscard]] QAccessibleInterface* createPaintedRowsAccessible(QWidget* list, std::unique_ptr<PaintedRows> rows,
                                                                QAccessible::Role role = QAccessible::List,
                                                                bool widgetChildren = false);

namespace painted_elements_detail {

template <class W>
class WidgetElements final : public PaintedElements {
 public:
  explicit WidgetElements(W* widget) : PaintedElements(widget->accessibleSurface()), _widget(widget) {}

 protected:
  QList<PaintedElement> measure() const override {
    return _widget ? _widget->accessibleElements() : QList<PaintedElement>();
  }

 private:
  QPointer<W> _widget;
};

template <class W>
QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* widget = qobject_cast<W*>(object)) {
    // A widget with child widgets of its own (buttons) keeps them after its painted elements.
    constexpr bool widgetChildren = requires { W::accessibleWidgetChildren; };
    return createPaintedRowsAccessible(widget, std::make_unique<WidgetElements<W>>(widget), W::accessibleRole,
                                       widgetChildren);
  }
  return nullptr;
}

}  // namespace painted_elements_detail

// Gives every widget of class W the interface of its painted elements: W
// answers accessibleElements() (in reading order), accessibleSurface() (the
// widget their rectangles are in) and accessibleRole (the whole's role); a W
// that declares accessibleWidgetChildren keeps its child widgets after them. The
// first call installs the factory for the process.
template <class W>
void installPaintedElementsAccessible() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&painted_elements_detail::factory<W>); });
}
