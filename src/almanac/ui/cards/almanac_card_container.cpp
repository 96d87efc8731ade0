#include "almanac/ui/cards/almanac_card_container.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

AlmanacCardContainer::AlmanacCardContainer(Engine& engine, QWidget* content, std::optional<QMargins> padding,
                                           std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), _engine(engine), _content(content), _color(color) {
  auto* layout = new QVBoxLayout(this);
  const QMargins inner = padding.value_or(QMargins(20, 20, 20, 20));
  // The shadow lies below the panel, inside the widget.
  layout->setContentsMargins(inner.left(), inner.top(), inner.right(), inner.bottom() + kShadowSpace);
  layout->setSpacing(0);
  layout->addWidget(content);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

QColor AlmanacCardContainer::defaultBackground(Engine& engine, const QWidget* context) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  QColor c = s.isDark() ? s.surfaceContainerHigh : s.surfaceContainerLow;
  if (!c.isValid()) c = s.surface;
  return ImageThemeMaterial::cardSurface(context, c);
}

QColor AlmanacCardContainer::background() const {
  return _color ? ImageThemeMaterial::cardSurface(this, *_color) : defaultBackground(_engine, this);
}

void AlmanacCardContainer::setBackground(std::optional<QColor> color) {
  _color = color;
  update();
}

void AlmanacCardContainer::paintFrame(QPainter& p, Engine& engine, const QWidget* context, const QRectF& rect,
                                      const QColor& background) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  const bool picture = ImageThemeMaterial::isActive(context);
  p.setRenderHint(QPainter::Antialiasing);
  if (!picture) {
    // One soft shadow 2 below: a few widening translucent outlines stand in for the blur.
    const QColor shadow = s.shadow.isValid() ? s.shadow : QColor(Qt::black);
    const double alpha = s.isDark() ? 0.25 : 0.08;
    const int blur = s.isDark() ? 4 : 3;
    for (int i = blur; i >= 1; --i) {
      QColor c = shadow;
      c.setAlphaF(alpha / blur);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(rect.translated(0, 2).adjusted(-i * 0.5, -i * 0.5 + 1, i * 0.5, i * 0.5), 16 + i * 0.5,
                        16 + i * 0.5);
    }
  }
  p.setBrush(background);
  if (picture) {
    p.setPen(QPen(colorops::at(s.outline, 0.24), 0.8));
  } else if (s.isDark()) {
    p.setPen(QPen(colorops::at(s.outline, 0.18), 0.8));
  } else {
    p.setPen(Qt::NoPen);
  }
  p.drawRoundedRect(rect.adjusted(0.4, 0.4, -0.4, -0.4), 16, 16);
}

void AlmanacCardContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintFrame(p, _engine, this, QRectF(rect()).adjusted(0, 0, 0, -kShadowSpace), background());
}
