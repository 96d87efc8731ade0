#include "common/ui/context_menu_helper.h"
#include "common/ui/color_dot_row.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_tween.h"
#include "engine/engine.h"
#include "platform/x11_compositing.h"
#include "utils/color_ops.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

using colorops::at;

namespace {
constexpr double kFrameInset = 6;    // room for the frame's shadow
constexpr double kMenuRadius = 14;
constexpr double kHeadingAction = 24;  // the button at the end of a heading
const QColor kDestructive = QColor(0xFFF44336u);
constexpr double kBuiltPadding = 12;  // space around content built into an entry (the colour row)
constexpr double kColorRowWidth = colordotrow::kWidth + 2 * kBuiltPadding;  // a menu with a colour row is at least this wide

int colorDotCount(const OvMenuColorRow& row) { return int(row.colors.size()) + (row.customValue.isValid() ? 1 : 0); }
double colorRowHeight(const OvMenuColorRow& row) { return colordotrow::size(colorDotCount(row)).height() + 2 * kBuiltPadding; }
}  // namespace

// The scrolling list of entries inside the menu frame.
class OvStyledMenuBody final : public QWidget {
 public:
  explicit OvStyledMenuBody(OvStyledMenu* menu) : QWidget(nullptr), _menu(menu) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _menu->scheme();
    const bool icons = _menu->anyIcon();
    for (int i = 0; i < _menu->_entries.size(); ++i) {
      const auto& e = _menu->_entries[i];
      const QRectF r(0, e.top, width(), e.height);
      if (e.kind == OvStyledMenu::Entry::dividerRow) {
        p.setPen(QPen(at(s.outlineVariant, 0.6), 1));
        p.drawLine(QPointF(12, r.center().y()), QPointF(width() - 12, r.center().y()));
        continue;
      }
      const auto& section = _menu->_sections[e.section];
      if (e.kind == OvStyledMenu::Entry::colorRow) {
        const OvMenuColorRow& row = *section.colorRow;
        if (i == _hoverEntry && _hoverDot >= 0) {
          const QRectF dot = _menu->colorDots(i).value(_hoverDot);
          ovpaint::roundedRect(p, dot.adjusted(-1, -1, 1, 1), dot.width() / 2 + 1, at(s.onSurface, 0.08));
        } else if (i == _menu->_highlighted) {
          // The dot the keys are on: a ring around it.
          const QRectF dot = _menu->colorDots(i).value(_menu->_keyedDot);
          p.setPen(QPen(at(s.primary, 0.6), 1.5));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        p.save();
        p.translate(kBuiltPadding, e.top + kBuiltPadding);
        colordotrow::paint(p, row.colors, row.selected, row.customValue.isValid(), s);
        p.restore();
        continue;
      }
      if (e.kind == OvStyledMenu::Entry::headingRow) {
        double right = 12;
        if (const OvMenuHeadingAction* action = _menu->headingActionAt(i)) {
          const QRectF button = _menu->headingAction(i);
          if (i == _menu->_highlighted) ovpaint::roundedRect(p, button, 6, at(s.onSurface, 0.08));
          paintOvIcon(p, action->icon, button.adjusted(4, 4, -4, -4), s.onSurfaceVariant);
          right = width() - button.left() + 4;
        }
        p.setFont(_menu->uiFont(11.5, 600));
        p.setPen(s.onSurfaceVariant);
        const QRectF box = r.adjusted(12, 0, -right, 0);
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(section.title, Qt::ElideRight, int(box.width())));
        continue;
      }
      const OvMenuItem& item = section.items[e.itemIndex];
      const QColor accent = item.destructive ? kDestructive : (item.checked ? s.primary : s.onSurface);
      const QColor fg = item.enabled ? accent : at(accent, 0.38);
      if (i == _menu->_highlighted && item.enabled)
        ovpaint::roundedRect(p, r.adjusted(4, 1, -4, -1), 8, at(s.onSurface, 0.07));
      double x = 12;
      if (icons) {
        if (!item.icon.isNone())
          paintOvIcon(p, item.icon,
                      QRectF(x + (18 - item.iconSize) / 2, r.center().y() - item.iconSize / 2, item.iconSize, item.iconSize),
                      item.enabled ? item.iconColor.value_or(accent) : at(item.iconColor.value_or(accent), 0.38));
        x += 18 + 10;
      }
      double right = width() - 12;
      if (!item.trailing.isEmpty()) {
        p.setFont(_menu->uiFont(item.trailingSize));
        p.setPen(s.onSurfaceVariant);
        const double tw = ovpaint::textWidth(p.font(), item.trailing);
        p.drawText(QRectF(right - tw, r.top(), tw + 1, r.height()), Qt::AlignVCenter | Qt::AlignRight, item.trailing);
        right -= tw + 12;
      } else if (item.checked) {
        paintOvIcon(p, OvIcon::check, QRectF(right - 16, r.center().y() - 8, 16, 16), fg);
        right -= 16 + 12;
      }
      const QFont font = _menu->uiFont(13.5, item.checked ? 600 : 500);
      p.setFont(font);
      p.setPen(fg);
      const QRectF labelBox(x, r.top(), std::max(0.0, right - x), r.height());
      // With `maxLines` the label is cut to that many lines, the last with an ellipsis.
      const QString label = item.maxLines
                                ? ovpaint::wrappedLines(item.label, font, int(labelBox.width()), *item.maxLines).join(u'\n')
                                : item.label;
      p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, label);
    }
  }

  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      const int i = entryAt(help->pos().y());
      const OvMenuHeadingAction* action = _menu->headingActionAt(i);
      if (action && _menu->headingAction(i).contains(help->pos()) && !action->toolTip.isEmpty())
        OvTooltip::showText(_menu->engine(), this, help->globalPos(), action->toolTip,
                            _menu->headingAction(i).toAlignedRect());
      else
        OvTooltip::hideText(this);
      return true;
    }
    return QWidget::event(e);
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    int i = entryAt(e->position().y());
    // A heading lights only its button, and only under the pointer.
    if (i >= 0 && _menu->_entries[i].kind == OvStyledMenu::Entry::headingRow &&
        !(_menu->headingActionAt(i) && _menu->headingAction(i).contains(e->position())))
      i = -1;
    const int dot = dotAt(i, e->position());
    if (i != _menu->_highlighted || dot != _hoverDot) {
      _menu->_highlighted = i;
      _hoverEntry = i;
      _hoverDot = dot;
      update();
    }
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    const int i = entryAt(e->position().y());
    if (i >= 0 && _menu->_entries[i].kind == OvStyledMenu::Entry::colorRow) {
      if (const int dot = dotAt(i, e->position()); dot >= 0) _menu->chooseColor(i, dot);
      return;
    }
    if (i >= 0 && _menu->_entries[i].kind == OvStyledMenu::Entry::headingRow &&
        !_menu->headingAction(i).contains(e->position()))
      return;
    _menu->choose(i);
  }

  void leaveEvent(QEvent*) override {
    _menu->_highlighted = -1;
    _hoverDot = -1;
    update();
  }

 private:
  int entryAt(double y) const {
    for (int i = 0; i < _menu->_entries.size(); ++i) {
      const auto& e = _menu->_entries[i];
      if (y >= e.top && y < e.top + e.height) return i;
    }
    return -1;
  }
  int dotAt(int entry, QPointF pos) const {
    if (entry < 0 || _menu->_entries[entry].kind != OvStyledMenu::Entry::colorRow) return -1;
    const QList<QRectF> dots = _menu->colorDots(entry);
    for (int d = 0; d < dots.size(); ++d)
      if (dots[d].contains(pos)) return d;
    return -1;
  }

  OvStyledMenu* _menu;
  int _hoverEntry = -1;
  int _hoverDot = -1;
};

OvStyledMenu::OvStyledMenu(Engine& engine, QWidget* context, QList<OvMenuSection> sections, Options options, Done done)
    : OvWidget(engine, context ? context->window() : nullptr), _context(context), _sections(std::move(sections)),
      _options(options), _done(std::move(done)), _composited(engine.get<X11Compositing>().isActive()),
      _frameInset(_composited ? kFrameInset : 0) {
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  if (_composited) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);

  // The width first: the entries' texts, and room for a colour row's dots.
  double widest = 0;
  const bool icons = anyIcon();
  for (const auto& section : _sections) {
    if (section.hasHeading())
      widest = std::max(widest, ovpaint::textWidth(uiFont(11.5, 600), section.title) + 24 +
                                    (section.headingAction ? kHeadingAction + 4 : 0));
    if (section.colorRow) widest = std::max(widest, kColorRowWidth);
    for (const auto& item : section.items) {
      const double w = 24 + (icons ? 28 : 0) + ovpaint::textWidth(uiFont(13.5, 600), item.label) +
                       (item.checked || !item.trailing.isEmpty() ? 28 + ovpaint::textWidth(uiFont(item.trailingSize), item.trailing) : 0);
      widest = std::max(widest, w);
    }
  }
  const double menuWidth = _options.width ? *_options.width : std::clamp(widest, _options.minWidth, _options.maxWidth);
  // Then the entries: dividers between sections, headings, items, colour rows.
  double y = _options.padding;
  for (int si = 0; si < _sections.size(); ++si) {
    const auto& section = _sections[si];
    if (si > 0) {
      _entries.push_back({Entry::dividerRow, si, -1, y, _options.dividerHeight});
      y += _options.dividerHeight;
    }
    if (section.hasHeading()) {
      _entries.push_back({Entry::headingRow, si, -1, y, 30});
      y += 30;
    }
    for (int ii = 0; ii < section.items.size(); ++ii) {
      _entries.push_back({Entry::itemRow, si, ii, y, section.items[ii].height});
      y += section.items[ii].height;
    }
    if (section.colorRow) {
      const double h = colorRowHeight(*section.colorRow);
      _entries.push_back({Entry::colorRow, si, -1, y, h});
      y += h;
    }
  }
  _contentHeight = y + _options.padding;
  const double visibleHeight = std::min(_contentHeight, _options.maxHeight);

  _scroll = new QScrollArea(this);
  styleOvScrollBars(engine, _scroll);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(_contentHeight > visibleHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _body = new OvStyledMenuBody(this);
  _body->setFixedSize(int(menuWidth), int(std::ceil(_contentHeight)));
  _scroll->setWidget(_body);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setGeometry(int(_frameInset), int(_frameInset), int(menuWidth), int(std::ceil(visibleHeight)));
  if (_contentHeight > visibleHeight) _body->setFixedWidth(int(menuWidth) - _scroll->verticalScrollBar()->sizeHint().width());
  resize(int(menuWidth + 2 * _frameInset), int(std::ceil(visibleHeight + 2 * _frameInset)));
  if (!_composited) setMask(ovpaint::roundedRegion(rect(), kMenuRadius));
}

bool OvStyledMenu::anyIcon() const {
  for (const auto& s : _sections)
    for (const auto& i : s.items)
      if (!i.icon.isNone()) return true;
  return false;
}

const OvMenuHeadingAction* OvStyledMenu::headingActionAt(int i) const {
  if (i < 0 || i >= _entries.size() || _entries[i].kind != Entry::headingRow) return nullptr;
  const auto& action = _sections[_entries[i].section].headingAction;
  return action ? &*action : nullptr;
}

QRectF OvStyledMenu::headingAction(int i) const {
  if (!headingActionAt(i)) return {};
  const Entry& e = _entries[i];
  return QRectF(_body->width() - 8 - kHeadingAction, e.top + (e.height - kHeadingAction) / 2, kHeadingAction, kHeadingAction);
}

QRect OvStyledMenu::headingActionRect(int i) const {
  const QRectF r = headingAction(i);
  if (r.isNull()) return {};
  return QRect(_body->mapTo(const_cast<OvStyledMenu*>(this), r.topLeft().toPoint()), r.size().toSize());
}

bool OvStyledMenu::choosable(int i) const {
  if (headingActionAt(i)) return true;
  if (i >= 0 && i < _entries.size() && _entries[i].kind == Entry::colorRow) return !colorDots(i).isEmpty();
  const OvMenuItem* item = itemAt(i);
  return item && item->enabled;
}

const OvMenuItem* OvStyledMenu::itemAt(int i) const {
  if (i < 0 || i >= _entries.size() || _entries[i].kind != Entry::itemRow) return nullptr;
  return &_sections[_entries[i].section].items[_entries[i].itemIndex];
}

int OvStyledMenu::entryIndexOf(const QVariant& value) const {
  for (int i = 0; i < _entries.size(); ++i)
    if (const auto* item = itemAt(i); item && item->value == value) return i;
  return -1;
}

QRect OvStyledMenu::entryRect(int i) const {
  if (i < 0 || i >= _entries.size()) return {};
  const QPoint topLeft = _body->mapTo(const_cast<OvStyledMenu*>(this), QPoint(0, int(_entries[i].top)));
  return QRect(topLeft, QSize(_body->width(), int(_entries[i].height)));
}

QList<QRectF> OvStyledMenu::colorDots(int i) const {
  if (i < 0 || i >= _entries.size() || _entries[i].kind != Entry::colorRow) return {};
  const OvMenuColorRow& row = *_sections[_entries[i].section].colorRow;
  QList<QRectF> dots;
  for (int d = 0; d < colorDotCount(row); ++d)
    dots << QRectF(colordotrow::cell(d)).translated(kBuiltPadding, _entries[i].top + kBuiltPadding);
  return dots;
}

QList<QRect> OvStyledMenu::colorDotRects(int i) const {
  QList<QRect> out;
  for (const QRectF& dot : colorDots(i))
    out << QRect(_body->mapTo(const_cast<OvStyledMenu*>(this), dot.topLeft().toPoint()), dot.size().toSize());
  return out;
}

void OvStyledMenu::chooseColor(int i, int dot) {
  if (i < 0 || i >= _entries.size() || _entries[i].kind != Entry::colorRow) return;
  const OvMenuColorRow& row = *_sections[_entries[i].section].colorRow;
  if (dot >= 0 && dot < row.colors.size()) return finish(QVariant::fromValue(row.colors[dot]));
  if (dot == row.colors.size() && row.customValue.isValid()) finish(row.customValue);
}

void OvStyledMenu::popupAt(QPoint globalPos) {
  // Keep the frame inside the context's window (and the screen).
  QRect bounds;
  if (_context) bounds = QRect(_context->window()->mapToGlobal(QPoint(0, 0)), _context->window()->size());
  if (QScreen* screen = QGuiApplication::screenAt(globalPos)) bounds = bounds.isNull() ? screen->availableGeometry() : bounds;
  QPoint pos = globalPos - QPoint(int(_frameInset), int(_frameInset));
  if (!bounds.isNull()) {
    if (pos.x() + width() > bounds.right()) pos.setX(std::max(bounds.left(), bounds.right() - width()));
    if (pos.y() + height() > bounds.bottom()) pos.setY(std::max(bounds.top(), globalPos.y() - height()));
  }
  move(pos);
  show();
  setFocus();
  // After the first frame the checked entry glides into view.
  QTimer::singleShot(0, this, [this] {
    const int target = checkedScrollTarget();
    if (target == 0) return;
    QScrollBar* bar = _scroll->verticalScrollBar();
    if (!_scrollTween)
      _scrollTween = new OvTween(this, [this] { _scroll->verticalScrollBar()->setValue(int(std::lround(_scrollTween->value()))); },
                                 QEasingCurve::InOutCubic);
    _scrollTween->jumpTo(bar->value());
    _scrollTween->animateTo(target, 150);
  });
}

int OvStyledMenu::checkedScrollTarget() const {
  const double visible = _scroll->height();
  if (_contentHeight <= visible) return 0;
  for (const Entry& e : _entries) {
    const OvMenuItem* item = e.kind == Entry::itemRow ? &_sections[e.section].items[e.itemIndex] : nullptr;
    if (!item || !item->checked) continue;
    const double top = e.top - 0.3 * (visible - e.height);
    return int(std::lround(std::clamp(top, 0.0, _contentHeight - visible)));
  }
  return 0;
}

void OvStyledMenu::choose(int i) {
  if (const OvMenuHeadingAction* action = headingActionAt(i)) return finish(action->value);
  const OvMenuItem* item = itemAt(i);
  if (!item || !item->enabled) return;
  finish(item->value);
}

void OvStyledMenu::dismiss() { finish(std::nullopt); }

void OvStyledMenu::finish(std::optional<QVariant> result) {
  if (_finished) return;
  _finished = true;
  Done done = std::move(_done);
  close();
  if (done) done(std::move(result));
}

void OvStyledMenu::hideEvent(QHideEvent*) {
  if (!_finished) finish(std::nullopt);  // a click outside or Escape
}

void OvStyledMenu::moveHighlight(int step) {
  int i = _highlighted;
  for (int n = 0; n < _entries.size(); ++n) {
    i = (i + step + int(_entries.size())) % int(_entries.size());
    if (choosable(i)) {
      _highlighted = i;
      if (_entries[i].kind == Entry::colorRow) {
        // The keys start on the colour now chosen, else on the first dot.
        const OvMenuColorRow& row = *_sections[_entries[i].section].colorRow;
        _keyedDot = 0;
        for (int d = 0; d < row.colors.size(); ++d)
          if (row.selected && row.colors[d].rgba() == row.selected->rgba()) _keyedDot = d;
      }
      _scroll->ensureVisible(0, int(_entries[i].top + _entries[i].height / 2), 0, int(_entries[i].height));
      _body->update();
      return;
    }
  }
}

void OvStyledMenu::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Down: moveHighlight(1); break;
    case Qt::Key_Up: moveHighlight(-1); break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      // Along the dots of a colour row.
      const int dots = int(colorDots(_highlighted).size());
      if (dots == 0) break;
      _keyedDot = std::clamp(_keyedDot + (e->key() == Qt::Key_Right ? 1 : -1), 0, dots - 1);
      _body->update();
      break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (!colorDots(_highlighted).isEmpty()) chooseColor(_highlighted, _keyedDot);
      else choose(_highlighted);
      break;
    case Qt::Key_Escape: dismiss(); break;
    default: QWidget::keyPressEvent(e);
  }
}

void OvStyledMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QRectF frame = QRectF(rect()).adjusted(_frameInset, _frameInset, -_frameInset, -_frameInset);
  const QColor ground = colorops::opaque(_options.fill ? _options.fill(s) : s.surface);
  if (_composited) {
    ovpaint::shadow(p, frame, kMenuRadius, at(QColor(Qt::black), s.isDark() ? 0.35 : 0.14), 3, 10);
  } else {
    // Cut by its mask: the ground under the whole window leaves no edge pixel black.
    p.fillRect(rect(), ground);
  }
  ovpaint::roundedRect(p, frame, kMenuRadius, ground, at(s.outlineVariant, 0.24), 1);
}

OvStyledMenu* ContextMenuHelper::showStyledMenu(Engine& engine, QWidget* context, QList<OvMenuSection> sections,
                                                QPoint globalPos, OvStyledMenu::Done done,
                                                OvStyledMenu::Options options) {
  auto* menu = new OvStyledMenu(engine, context, std::move(sections), options, std::move(done));
  menu->popupAt(globalPos);
  return menu;
}

OvStyledMenu* ContextMenuHelper::show(Engine& engine, QWidget* context, QPoint globalPos,
                                      QList<ContextMenuSection> sections, std::function<void()> closed) {
  QList<OvMenuSection> converted;
  auto callbacks = std::make_shared<QList<std::function<void()>>>();
  // The colour row's `onPick` hears the dot's colour (a menu has one colour row at most).
  std::function<void(const QColor&)> picker;
  for (const auto& section : sections) {
    OvMenuSection out;
    if (section.colorRow) {
      const ContextMenuColorRow& row = *section.colorRow;
      OvMenuColorRow dots;
      dots.colors = row.colors;
      dots.selected = row.selected;
      if (row.onCustom) {
        dots.customValue = int(callbacks->size());
        callbacks->push_back(row.onCustom);
      }
      out.colorRow = dots;
      Q_ASSERT(!picker);
      picker = row.onPick;
    }
    for (const auto& item : section.items) {
      OvMenuItem m;
      m.value = int(callbacks->size());
      callbacks->push_back(item.onTap);
      m.icon = item.icon;
      m.iconColor = item.iconColor;
      m.label = item.label;
      m.destructive = item.destructive;
      out.items.push_back(m);
    }
    converted.push_back(out);
  }
  return showStyledMenu(engine, context, converted, globalPos, [callbacks, picker, closed](std::optional<QVariant> chosen) {
    if (chosen && chosen->typeId() == QMetaType::QColor) {
      if (picker) picker(chosen->value<QColor>());
    } else if (chosen) {
      const auto& cb = (*callbacks)[chosen->toInt()];
      if (cb) cb();
    }
    if (closed) closed();
  });
}

std::pair<double, double> ContextMenuHelper::anchoredPlacement(double windowWidth, const QRectF& anchor,
                                                               bool rightToLeft) {
  const double w = std::clamp(windowWidth - 16, 0.0, 184.0);
  double x = rightToLeft ? anchor.left() : anchor.right() - w;
  x = std::clamp(x, 8.0, std::max(8.0, windowWidth - w - 8));
  return {w, x};
}

OvStyledMenu* ContextMenuHelper::showAnchoredMenu(Engine& engine, QWidget* anchor, QList<OvMenuSection> sections,
                                                  OvStyledMenu::Done done) {
  QWidget* window = anchor->window();
  const QRectF a(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
  const auto [w, x] = anchoredPlacement(window->width(), a, anchor->layoutDirection() == Qt::RightToLeft);
  OvStyledMenu::Options options;
  options.width = w;
  auto* menu = new OvStyledMenu(engine, anchor, std::move(sections), options, std::move(done));
  menu->popupAt(window->mapToGlobal(QPoint(int(x), int(a.bottom() + 4))));
  return menu;
}
