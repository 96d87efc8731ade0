#pragma once

#include "common/ui/accessible_role.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_widget.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include <functional>

// The parts the shift screens share: the title bar of a pushed page and the
// rounded section card.

// A back button that leaves the page, and the title in the middle; the caller
// adds its actions at the right.
inline QHBoxLayout* arrangePageBar(OvWidget* page, QWidget* title) {
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 10, 12, 6);
  bar->addWidget(OvAppBarActionButton::icon(
      page->engine(), OvIcon::chevronLeft,
      [page] {
        if (auto* nav = OvNavigator::of(page)) nav->pop();
      },
      QStringLiteral("返回")));
  bar->addWidget(title, 1);
  return bar;
}

// The keys of a painted row that a click acts on: Tab stops on it, Space or
// Return press it as the click does, and a screen reader hears a button named
// `name`. The row draws arrangeFocusRing in its paint.
class ArrangeRowKeys final : public QObject {
 public:
  ArrangeRowKeys(QWidget* row, const QString& name, std::function<void()> press) : QObject(row), _press(std::move(press)) {
    row->setFocusPolicy(Qt::StrongFocus);
    row->setAccessibleName(name);
    setAccessibleRole(row, QAccessible::Button, _press);
    row->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool press = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!press || key->modifiers() & ~Qt::KeypadModifier) return false;
    // The press may close what holds the row: nothing of this object is read after it.
    if (!key->isAutoRepeat() && _press) _press();
    return true;
  }

 private:
  std::function<void()> _press;
};

// The keys' mark of such a row, while the keys brought the focus there.
inline void arrangeFocusRing(QPainter& p, const OvWidget& row, double radius = 10) {
  if (!row.showFocusRing()) return;
  p.setPen(QPen(colorops::at(row.scheme().primary, 0.6), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(row.rect()).adjusted(1, 1, -1, -1), radius, radius);
}

// The centred page title.
inline QLabel* arrangePageTitle(OvWidget* page, const QString& title, const QString& name) {
  auto* label = new QLabel(title);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(page->uiFont(17, 600));
  return label;
}

// A rounded card on the page surface, with an optional title led by its icon
// (and an action at its right) above its body.
class ArrangeSectionCard final : public OvWidget {
 public:
  ArrangeSectionCard(Engine& engine, const QString& title, QWidget* action = nullptr, double radius = 14,
                     OvIconSource icon = {})
      : OvWidget(engine), _radius(radius), _icon(std::move(icon)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(8);
    if (!title.isEmpty() || action) {
      auto* head = new QHBoxLayout;
      head->setSpacing(8);
      if (!_icon.isNone()) {
        // The section's icon, 18 in the primary colour, drawn in the card's paint.
        _iconSlot = new QWidget;
        _iconSlot->setObjectName(QStringLiteral("section-icon"));
        _iconSlot->setFixedSize(18, 18);
        _iconSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
        head->addWidget(_iconSlot, 0, Qt::AlignVCenter);
      }
      auto* label = new QLabel(title);
      label->setObjectName(QStringLiteral("section-title"));
      label->setFont(uiFont(14, 600));
      head->addWidget(label, 1);
      if (action) head->addWidget(action);
      layout->addLayout(head);
    }
    body = new QVBoxLayout;
    body->setSpacing(6);
    layout->addLayout(body);
  }
  QVBoxLayout* body;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, scheme().surfaceContainerLow,
                         colorops::at(scheme().outlineVariant, 0.6), 1);
    if (_iconSlot) paintOvIcon(p, _icon, QRectF(_iconSlot->geometry()), scheme().primary);
  }

 public:
  [[nodiscard]] const OvIconSource& icon() const { return _icon; }

 private:
  double _radius;
  OvIconSource _icon;
  QWidget* _iconSlot = nullptr;
};

// A card with a title (led by `icon`) over one widget.
inline ArrangeSectionCard* arrangeSectionWith(Engine& engine, const QString& title, QWidget* content,
                                              OvIconSource icon = {}) {
  auto* card = new ArrangeSectionCard(engine, title, nullptr, 14, std::move(icon));
  card->body->addWidget(content);
  return card;
}

// An icon in a tinted circle, over an empty state.
class ArrangeEmptyIcon final : public OvWidget {
 public:
  ArrangeEmptyIcon(Engine& engine, OvIconSource icon) : OvWidget(engine), _icon(std::move(icon)) { setFixedSize(64, 64); }
  void setIcon(OvIconSource icon) {
    _icon = std::move(icon);
    update();
  }
  [[nodiscard]] const OvIconSource& icon() const { return _icon; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ovpaint::roundedRect(p, QRectF(rect()), width() / 2.0, colorops::at(scheme().primary, 0.10));
    paintOvIcon(p, _icon, QRectF(rect()).adjusted(18, 18, -18, -18), scheme().primary);
  }

 private:
  OvIconSource _icon;
};
