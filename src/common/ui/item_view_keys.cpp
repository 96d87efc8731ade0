#include "common/ui/item_view_keys.h"

#include "app/theme/theme_provider.h"
#include "common/ui/accessible_role.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <mutex>

namespace {

const char* const kKeysName = "item_view_keys";

// The ring around the current row, over the viewport; it takes neither the
// pointer nor the focus, and is a child of the view (not of the viewport, which
// a view may scroll with its children).
class RowMark final : public QWidget {
 public:
  RowMark(QAbstractScrollArea* view, const ItemViewKeys* keys) : QWidget(view), _keys(keys) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("row_focus_mark"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QRect r = _keys->markRect();
    if (r.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Engine* engine = OvWidget::engineOf(parentWidget());
    const QColor color = engine ? colorops::at(engine->get<ThemeProvider>().scheme().primary, 0.9)
                                : palette().color(QPalette::Highlight);
    ovpaint::roundedRect(p, QRectF(r.translated(-pos())).adjusted(1, 1, -1, -1), 6, QColor(), color, 2);
  }

 private:
  const ItemViewKeys* _keys;
};

// A screen reader's rows of a view that names them through its keys.
class KeyedRows final : public PaintedRows {
 public:
  KeyedRows(QAbstractScrollArea* view, const ItemViewKeys* keys) : _view(view), _keys(keys) {}
  int paintedRowCount() const override { return _view ? _keys->rows().count() : 0; }
  QString paintedRowName(int row) const override { return _keys->rows().name(row); }
  QWidget* paintedRowSurface() const override { return _view->viewport(); }
  QRect paintedRowRect(int row) const override { return _keys->rows().rect(row); }
  QAccessible::Role paintedRowRole(int) const override { return QAccessible::Role(_keys->rows().rowRole); }
  bool paintedRowsSelectable() const override { return true; }
  QStringList paintedRowActions(int) const override {
    QStringList out;
    if (_keys->rows().activate) out << QAccessibleActionInterface::pressAction();
    if (_keys->rows().toggle) out << QAccessibleActionInterface::toggleAction();
    if (_keys->rows().menu) out << QAccessibleActionInterface::showMenuAction();
    return out;
  }
  void doPaintedRowAction(int row, const QString& name) override {
    const ItemViewKeys::Rows& rows = _keys->rows();
    if (name == QAccessibleActionInterface::pressAction() && rows.activate) rows.activate(row);
    else if (name == QAccessibleActionInterface::toggleAction() && rows.toggle) rows.toggle(row);
    else if (name == QAccessibleActionInterface::showMenuAction() && rows.menu)
      rows.menu(row, _view->viewport()->mapToGlobal(rows.rect(row).center()));
  }

 private:
  QPointer<QAbstractScrollArea> _view;
  const ItemViewKeys* _keys;  // a child of the view: alive while the view is
};

QAccessibleInterface* keyedRowsFactory(const QString&, QObject* object) {
  auto* view = qobject_cast<QAbstractScrollArea*>(object);
  ItemViewKeys* keys = view ? ItemViewKeys::of(view) : nullptr;
  if (!keys || !keys->rows().name) return nullptr;
  return createPaintedRowsAccessible(view, std::make_unique<KeyedRows>(view, keys),
                                     QAccessible::Role(keys->rows().viewRole), true);
}

bool byKeyboard(Qt::FocusReason r) {
  return r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason ||
         r == Qt::OtherFocusReason;
}

}  // namespace

ItemViewKeys::ItemViewKeys(QAbstractScrollArea* view, Rows rows) : QObject(view), _view(view), _rows(std::move(rows)) {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&keyedRowsFactory); });
  setObjectName(QLatin1String(kKeysName));
  if (view->focusPolicy() == Qt::NoFocus) view->setFocusPolicy(Qt::StrongFocus);
  view->installEventFilter(this);
  view->viewport()->installEventFilter(this);
  // A screen reader that asked before the keys came has the plain widget's interface.
  forgetAccessibleInterface(view);
  _mark = new RowMark(view, this);
  _mark->hide();
  connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeMark(); });
  connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeMark(); });
}

ItemViewKeys* ItemViewKeys::of(const QObject* view) {
  return view ? view->findChild<ItemViewKeys*>(QLatin1String(kKeysName), Qt::FindDirectChildrenOnly) : nullptr;
}

int ItemViewKeys::current() const { return _current >= 0 && _current < count() ? _current : -1; }

int ItemViewKeys::currentChild() const {
  const int row = current();
  return row < 0 || !_rows.accessibleChild ? row : _rows.accessibleChild(row);
}

bool ItemViewKeys::markShown() const { return _keyboard && _view->hasFocus() && current() >= 0; }

QRect ItemViewKeys::markRect() const {
  if (!markShown()) return {};
  const QRect r = _rows.rect(current());
  const QRect inView = r.intersected(_view->viewport()->rect());
  return inView.isEmpty() ? QRect() : inView.translated(_view->viewport()->pos());
}

void ItemViewKeys::setCurrent(int row) {
  const int n = count();
  if (n == 0) return;
  row = std::clamp(row, 0, n - 1);
  const bool changed = row != _current;
  _current = row;
  // Into sight, in the scroll bar's pixels.
  const QRect r = _rows.rect(row);
  const int height = _view->viewport()->height();
  QScrollBar* bar = _view->verticalScrollBar();
  if (r.top() < 0) bar->setValue(bar->value() + r.top());
  else if (r.bottom() > height) bar->setValue(bar->value() + std::min(r.top(), r.bottom() - height + 1));
  placeMark();
  if (changed) Q_EMIT currentChanged(row);
  announce();
}

void ItemViewKeys::announce() {
  if (!_view->hasFocus() || current() < 0) return;
  QAccessibleEvent event(_view, QAccessible::Focus);
  event.setChild(currentChild());
  QAccessible::updateAccessibility(&event);
}

void ItemViewKeys::placeMark() {
  if (!_mark) return;
  const bool shown = markShown();
  if (shown) {
    _mark->setGeometry(_view->viewport()->geometry());
    _mark->raise();
  }
  _mark->setVisible(shown);
  _mark->update();
}

int ItemViewKeys::firstRowInView() const {
  const QRect area = _view->viewport()->rect();
  if (_rows.rowAt)
    for (int y = 0; y < area.height(); y += 8)
      if (const int row = _rows.rowAt(QPoint(area.center().x(), y)); row >= 0) return row;
  for (int i = 0, n = count(); i < n; ++i)
    if (_rows.rect(i).bottom() >= 0) return i;
  return -1;
}

int ItemViewKeys::pageStep(int from, int direction) const {
  // The row a viewport's height away from this one, in the keys' direction.
  const QRect start = _rows.rect(from);
  const int height = std::max(1, _view->viewport()->height());
  int row = from;
  while (row + direction >= 0 && row + direction < count()) {
    const QRect next = _rows.rect(row + direction);
    if (direction > 0 ? next.bottom() - start.top() > height : start.bottom() - next.top() > height) break;
    row += direction;
  }
  return row == from ? from + direction : row;
}

bool ItemViewKeys::handles(const QKeyEvent* k) const {
  const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
  if (k->key() == Qt::Key_F10) return mods == Qt::ShiftModifier && _rows.menu;
  if (mods != Qt::NoModifier) return false;
  switch (k->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return count() > 0;
    case Qt::Key_Left:
    case Qt::Key_Right: return count() > 0 && columns() > 1;
    case Qt::Key_Return:
    case Qt::Key_Enter: return bool(_rows.activate) && current() >= 0;
    case Qt::Key_Space: return bool(_rows.toggle ? _rows.toggle : _rows.activate) && current() >= 0;
    case Qt::Key_Delete: return bool(_rows.remove) && current() >= 0;
    case Qt::Key_Menu: return bool(_rows.menu) && current() >= 0;
    default: return false;
  }
}

bool ItemViewKeys::key(QKeyEvent* k) {
  if (!handles(k)) return false;
  _keyboard = true;
  const int at = current();
  const int n = count();
  const int cols = columns();
  switch (k->key()) {
    case Qt::Key_Up: setCurrent(at < 0 ? 0 : at - cols); break;
    case Qt::Key_Down: setCurrent(at < 0 ? 0 : at + cols); break;
    case Qt::Key_Left: setCurrent(at < 0 ? 0 : at - 1); break;
    case Qt::Key_Right: setCurrent(at < 0 ? 0 : at + 1); break;
    case Qt::Key_Home: setCurrent(0); break;
    case Qt::Key_End: setCurrent(n - 1); break;
    case Qt::Key_PageUp: setCurrent(at < 0 ? 0 : pageStep(at, -1)); break;
    case Qt::Key_PageDown: setCurrent(at < 0 ? 0 : pageStep(at, 1)); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: _rows.activate(at); break;
    case Qt::Key_Space: (_rows.toggle ? _rows.toggle : _rows.activate)(at); break;
    case Qt::Key_Delete: _rows.remove(at); break;
    case Qt::Key_Menu:
    case Qt::Key_F10: _rows.menu(at, _view->viewport()->mapToGlobal(_rows.rect(at).center())); break;
    default: break;
  }
  return true;
}

bool ItemViewKeys::eventFilter(QObject* watched, QEvent* event) {
  // A view being destroyed is a plain widget by now, and its rows are gone.
  if (!qobject_cast<QAbstractScrollArea*>(static_cast<QObject*>(_view))) return false;
  if (watched == _view) {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // The list's own keys come before the window's shortcuts while it has the focus.
        if (handles(static_cast<QKeyEvent*>(event))) event->accept();
        break;
      case QEvent::KeyPress: return key(static_cast<QKeyEvent*>(event));
      case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Coming back from a popup or another window leaves the mark as it was.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) _keyboard = byKeyboard(reason);
        // The keys start on the first row in view, where the view stays.
        if (_keyboard && current() < 0 && count() > 0) _current = std::max(0, firstRowInView());
        announce();
        placeMark();
        break;
      }
      case QEvent::FocusOut:
      case QEvent::Resize:
      case QEvent::LayoutRequest: placeMark(); break;
      default: break;
    }
    return false;
  }
  if (watched == _view->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        // A click moves the current row to where it lands, and hides the mark.
        _keyboard = false;
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (_rows.rowAt) {
          if (const int row = _rows.rowAt(at); row >= 0) _current = row;
        } else {
          for (int i = 0, n = count(); i < n; ++i)
            if (_rows.rect(i).contains(at)) {
              _current = i;
              break;
            }
        }
        placeMark();
        break;
      }
      case QEvent::Resize: placeMark(); break;
      default: break;
    }
  }
  return false;
}
