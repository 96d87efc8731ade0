#include "app/ui/desktop_rail_button.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <mutex>

using colorops::at;

namespace {

// A screen reader hears a button with its label, selected while its page is shown.
class RailButtonAccessible final : public QAccessibleWidget {
 public:
  explicit RailButtonAccessible(DesktopRailButton* button) : QAccessibleWidget(button, QAccessible::Button) {
    addControllingSignal(QStringLiteral("clicked()"));
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = static_cast<const DesktopRailButton*>(widget())->isSelected();
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) static_cast<DesktopRailButton*>(widget())->click();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* railButtonAccessible(const QString&, QObject* object) {
  if (auto* button = qobject_cast<DesktopRailButton*>(object)) return new RailButtonAccessible(button);
  return nullptr;
}

}  // namespace

DesktopRailButton::DesktopRailButton(Engine& engine, IconPainter paintIcon, std::function<void()> onTap,
                                     const QString& label, double size, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _paintIcon(std::move(paintIcon)), _onTap(std::move(onTap)),
      _size(size), _anim(new QVariantAnimation(this)) {
  static std::once_flag factoryInstalled;  // a one-time registration, no state
  std::call_once(factoryInstalled, [] { QAccessible::installFactory(&railButtonAccessible); });
  setFixedSize(qRound(size), qRound(size));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setCheckable(false);
  if (!label.isEmpty()) {
    setAccessibleName(label);
    OvTooltip::install(engine, this, label);
  }
  _anim->setDuration(120);
  connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    _bg = colorops::mix(_bgFrom, _bgTo, t);
    update();
  });
  connect(this, &QAbstractButton::pressed, this, [this] { animateTo(backgroundForState()); });
  connect(this, &QAbstractButton::released, this, [this] { animateTo(backgroundForState()); });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_onTap) _onTap();
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] {
    _bg = backgroundForState();
    update();
  });
}

QSize DesktopRailButton::sizeHint() const { return {qRound(_size), qRound(_size)}; }

void DesktopRailButton::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  animateTo(backgroundForState());
}

void DesktopRailButton::setIconPainter(IconPainter painter) {
  _paintIcon = std::move(painter);
  update();
}

QColor DesktopRailButton::backgroundForState() const {
  const QColor primary = _engine.get<ThemeProvider>().scheme().primary;
  if (isDown()) return at(primary, 0.18);
  if (_selected) return at(primary, 0.10);
  if (_hovered) return at(primary, 0.08);
  if (_focusShown) return at(primary, 0.12);
  return at(primary, 0.0);
}

void DesktopRailButton::animateTo(const QColor& target) {
  _anim->stop();
  _bgFrom = _bg;
  _bgTo = target;
  if (!_engine.get<ThemeProvider>().animationsEnabled()) {
    _bg = target;
    update();
    return;
  }
  _anim->setStartValue(0.0);
  _anim->setEndValue(1.0);
  _anim->start();
}

void DesktopRailButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 12, 12);
  if (_bg.alpha() > 0) p.fillPath(path, _bg);
  if (_paintIcon) _paintIcon(p, QRectF(rect()));
  // The tint alone does not show on the selected tab's button.
  if (_focusShown)
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, QColor(),
                         at(_engine.get<ThemeProvider>().scheme().primary, 0.8), 1.5);
}

void DesktopRailButton::enterEvent(QEnterEvent*) {
  _hovered = true;
  animateTo(backgroundForState());
}

void DesktopRailButton::leaveEvent(QEvent*) {
  _hovered = false;
  animateTo(backgroundForState());
}

void DesktopRailButton::focusInEvent(QFocusEvent* e) {
  QAbstractButton::focusInEvent(e);
  _focusShown = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  animateTo(backgroundForState());
}

void DesktopRailButton::focusOutEvent(QFocusEvent* e) {
  QAbstractButton::focusOutEvent(e);
  _focusShown = false;
  animateTo(backgroundForState());
}

void DesktopRailButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    if (_onTap) _onTap();
    e->accept();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}
