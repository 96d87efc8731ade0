#pragma once

#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_widget.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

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

// The centred page title.
inline QLabel* arrangePageTitle(OvWidget* page, const QString& title, const QString& name) {
  auto* label = new QLabel(title);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(page->uiFont(17, 600));
  return label;
}

// A rounded card on the page surface, with an optional title (and an action at
// its right) above its body.
class ArrangeSectionCard final : public OvWidget {
 public:
  ArrangeSectionCard(Engine& engine, const QString& title, QWidget* action = nullptr, double radius = 14)
      : OvWidget(engine), _radius(radius) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(8);
    if (!title.isEmpty() || action) {
      auto* head = new QHBoxLayout;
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
  }

 private:
  double _radius;
};

// A card with a title over one widget.
inline ArrangeSectionCard* arrangeSectionWith(Engine& engine, const QString& title, QWidget* content) {
  auto* card = new ArrangeSectionCard(engine, title);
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
