#include "common/ui/ov_picker_button.h"

#include "common/ui/accessible_role.h"

#include "common/ui/ov_scroll_bar_style.h"

#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tween.h"
#include "utils/color_ops.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

using colorops::at;

OvPickerButton::OvPickerButton(Engine& engine, QString label, QList<OvPickerItem> items, QString selectedKey,
                               std::function<void(const QString&)> onSelected, QWidget* parent)
    : OvWidget(engine, parent), _label(std::move(label)), _items(std::move(items)),
      _selectedKey(std::move(selectedKey)), _onSelected(std::move(onSelected)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // One button named by its label; a drop-down field reads as a drop-down (setOptions).
  setAccessibleRole(this, QAccessible::Button, [this] { open(mapToGlobal(rect().center())); });
  setAccessibleName(_label);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  _hover = new OvTween(this, [this] {
    syncShadow();
    update();
  });
  _border = new OvTween(this, [this] { update(); });
}

double OvPickerButton::hoverProgress() const { return _hover->value(); }
double OvPickerButton::borderProgress() const { return _border->value(); }

void OvPickerButton::decorationChanged() {
  _hover->animateTo(_hovered ? 1 : 0, animationMs(150));
  _border->animateTo(_hovered || _focusHighlighted ? 1 : 0, animationMs(150));
  update();
}

void OvPickerButton::syncShadow() {
  // The hover shadow falls below the field, outside its box: an effect draws it,
  // and only while there is one to draw.
  const double hover = _options.compact ? 0 : _hover->value();
  auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
  if (hover <= 0) {
    if (shadow) setGraphicsEffect(nullptr);
    return;
  }
  if (!shadow) {
    shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(4);
    setGraphicsEffect(shadow);
  }
  shadow->setColor(at(scheme().primary, 0.08 * hover));
}

void OvPickerButton::setOptions(const Options& options) {
  if (options.dropDown != _options.dropDown)
    setAccessibleRole(this, options.dropDown ? QAccessible::ComboBox : QAccessible::Button);
  _options = options;
  syncShadow();
  updateGeometry();
  update();
}

void OvPickerButton::setLabel(const QString& label, const QString& selectedKey) {
  _label = label;
  _selectedKey = selectedKey;
  setAccessibleName(label);
  updateGeometry();
  update();
}

QSize OvPickerButton::sizeHint() const {
  const double pad = _options.compact ? 0 : 8;
  double w = 2 * pad + ovpaint::textWidth(uiFont(13), _label) + 4 + 18;
  if (_options.dotColor) w += 10 + 6;
  if (!_options.icon.isNone()) w += 14 + 4;
  w = std::clamp(w, _options.minWidth, std::max(_options.minWidth, _options.maxWidth));
  return QSize(qCeil(w), qCeil(_options.height));
}

void OvPickerButton::open(QPoint globalPos) {
  if (_onTapDown) {
    _onTapDown(globalPos);
    return;
  }
  if (_items.isEmpty()) return;
  OvMenuSection section;
  for (const auto& item : _items) {
    OvMenuItem m;
    m.value = item.key;
    m.icon = item.icon;
    m.iconColor = item.color;
    m.label = item.label;
    m.checked = item.key == _selectedKey;
    if (_options.dropDown) m.maxLines = 1;  // a drop-down's entries: one line, cut with an ellipsis
    section.items.push_back(m);
  }
  OvStyledMenu::Options options;
  options.width = _options.dropDown ? width() : _options.menuWidth;
  options.maxHeight = _options.menuMaxHeight;
  if (_options.dropDown) globalPos = mapToGlobal(QPoint(0, height()));
  QPointer<OvPickerButton> self(this);
  _menu = ContextMenuHelper::showStyledMenu(engine(), this, {section}, globalPos,
                                            [self](std::optional<QVariant> chosen) {
                                              if (!self || !chosen) return;
                                              if (self->_onSelected) self->_onSelected(chosen->toString());
                                            },
                                            options);
  if (_options.dropDown && _menu) {
    // Without room below, the list goes above the field, not over it: a list over
    // the field took the release of the press that opened it for a choice.
    const QRect field(mapToGlobal(QPoint(0, 0)), size());
    const int first = _menu->mapToGlobal(_menu->entryRect(0).topLeft()).y();
    if (first <= field.bottom()) {
      const int inset = first - _menu->y();  // the frame's shadow margin above the entries
      const int top = window() ? window()->mapToGlobal(QPoint(0, 0)).y() - inset : field.top() - _menu->height();
      _menu->move(_menu->x(), std::max(top, field.top() - _menu->height() + inset));
    }
  }
}

void OvPickerButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) open(e->globalPosition().toPoint());
}

void OvPickerButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
    open(mapToGlobal(rect().center()));
  else
    QWidget::keyPressEvent(e);
}

void OvPickerButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  decorationChanged();
}
void OvPickerButton::leaveEvent(QEvent*) {
  _hovered = false;
  decorationChanged();
}
void OvPickerButton::focusInEvent(QFocusEvent* e) {
  OvWidget::focusInEvent(e);
  _focusHighlighted = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                      e->reason() == Qt::ShortcutFocusReason;
  decorationChanged();
}
void OvPickerButton::focusOutEvent(QFocusEvent* e) {
  OvWidget::focusOutEvent(e);
  _focusHighlighted = false;
  decorationChanged();
}

void OvPickerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const bool compact = _options.compact;
  const QRectF box = QRectF(rect());
  const double radius = compact ? 8 : 12;
  const double hover = _hover->value();
  const QColor fill = compact ? at(s.primary, 0.04 * hover) : s.surface;
  const QColor restBorder = compact ? at(s.primary, 0) : s.outline;
  const QColor border = _border->value() >= 1 ? s.primary : colorops::mix(restBorder, s.primary, _border->value());
  ovpaint::roundedRect(p, box, radius, fill, border, 1);
  const double pad = compact ? 0 : 8;
  double x = pad;
  const double cy = box.center().y();
  if (_options.dotColor) {
    ovpaint::roundedRect(p, QRectF(x, cy - 5, 10, 10), 5, *_options.dotColor);
    x += 16;
  }
  if (!_options.icon.isNone()) {
    paintOvIcon(p, _options.icon, QRectF(x, cy - 7, 14, 14), _options.iconColor.value_or(QColor(0xFF9E9E9Eu)));
    x += 18;
  }
  const double chevronX = box.right() - pad - 18;
  const QFont font = uiFont(13);
  p.setFont(font);
  p.setPen(s.onSurface);
  const QRectF labelBox(x, 0, std::max(0.0, chevronX - 4 - x), box.height());
  p.drawText(labelBox, Qt::AlignVCenter | (compact ? Qt::AlignRight : Qt::AlignLeft),
             ovpaint::elided(font, _label, labelBox.width()));
  paintOvIcon(p, OvIcon::chevronDown, QRectF(chevronX, cy - 9, 18, 18), QColor(0xFF9E9E9Eu));
}

OvDropdownShell::OvDropdownShell(Engine& engine, QWidget* child, double radius, QWidget* parent)
    : OvWidget(engine, parent), _child(child), _radius(radius) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 0, 28, 0);  // the right margin holds the down arrow
  layout->addWidget(child);
  setCursor(Qt::PointingHandCursor);
  // The field's text size, once: a caller may set its own after this, and a
  // theme change re-colours the field without touching it.
  child->setFont(uiFont(13.5, 500));
  styleChild();
  // The open list scrolls with the app's scroll bars, not Qt's.
  if (auto* combo = qobject_cast<QComboBox*>(child)) {
    styleOvScrollBars(engine, combo->view());
    combo->installEventFilter(this);
  }
}

void OvDropdownShell::setFieldSize(int width, int height) {
  setFixedSize(width, height);
  _child->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  _child->setFixedHeight(height);
}

namespace {

QStyleOptionComboBox comboOption(const QComboBox& combo, const QString& text) {
  QStyleOptionComboBox o;
  o.initFrom(&combo);
  o.editable = false;
  o.frame = combo.hasFrame();
  o.subControls = QStyle::SC_All;
  o.currentText = text;
  o.currentIcon = combo.itemIcon(combo.currentIndex());
  o.iconSize = combo.iconSize();
  return o;
}

// The width the label of the value has inside the drop-down's field.
int comboLabelRoom(const QComboBox& combo) {
  const QStyleOptionComboBox o = comboOption(combo, combo.currentText());
  int room = combo.style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, &combo).width() - 2;
  if (!o.currentIcon.isNull()) room -= o.iconSize.width() + 4;
  return std::max(0, room);
}

}  // namespace

QString OvDropdownShell::shownText() const {
  const auto* combo = qobject_cast<const QComboBox*>(_child);
  if (!combo) return {};
  return combo->fontMetrics().elidedText(combo->currentText(), Qt::ElideRight, comboLabelRoom(*combo));
}

bool OvDropdownShell::eventFilter(QObject* watched, QEvent* event) {
  auto* combo = qobject_cast<QComboBox*>(_child);
  if (watched != combo || event->type() != QEvent::Paint || combo->isEditable() || combo->currentIndex() < 0)
    return OvWidget::eventFilter(watched, event);
  const QString shown = shownText();
  // A value that fits is painted by the drop-down itself.
  if (shown == combo->currentText()) return OvWidget::eventFilter(watched, event);
  QStylePainter p(combo);
  const QStyleOptionComboBox o = comboOption(*combo, shown);
  p.drawComplexControl(QStyle::CC_ComboBox, o);
  p.drawControl(QStyle::CE_ComboBoxLabel, o);
  return true;
}

void OvDropdownShell::mousePressEvent(QMouseEvent* e) {
  // The arrow area opens the drop-down too.
  if (auto* combo = qobject_cast<QComboBox*>(_child); combo && e->button() == Qt::LeftButton) combo->showPopup();
}

void OvDropdownShell::setHeight(std::optional<double> height) {
  if (height) setFixedHeight(qRound(*height));
}

void OvDropdownShell::setColors(std::optional<QColor> background, std::optional<QColor> border) {
  _background = background;
  _border = border;
  update();
}

void OvDropdownShell::themeChanged() {
  styleChild();
  update();
}

void OvDropdownShell::styleChild() {
  const ColorScheme& s = scheme();
  auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
  if (auto* combo = qobject_cast<QComboBox*>(_child)) {
    combo->setStyleSheet(
        QStringLiteral("QComboBox { background: transparent; border: none; color: %1; padding: 4px 0; }"
                       "QComboBox::drop-down { border: none; width: 0px; }"
                       "QComboBox QAbstractItemView { background: %2; color: %1; border: 1px solid %3;"
                       " selection-background-color: %4; selection-color: %1; outline: none; }"
                       "QComboBox QAbstractItemView::item:hover { background: %5; color: %1; }")
            .arg(css(s.onSurface), css(colorops::opaque(s.surface)), css(at(s.outlineVariant, 0.5)),
                 css(at(s.primary, 0.06)), css(at(s.surfaceContainerHighest, 0.55))));
  }
}

void OvDropdownShell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = scheme();
  ovpaint::roundedRect(p, rect(), _radius, _background.value_or(at(s.surfaceContainerHighest, 0.45)),
                       _border.value_or(at(s.outlineVariant, 0.6)), 1);
  paintOvIcon(p, OvIcon::chevronDown, QRectF(width() - 26, height() / 2.0 - 9, 18, 18), s.onSurfaceVariant);
}
