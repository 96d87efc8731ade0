#include "almanac/ui/cards/almanac_card_container.h"

#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "common/ui/ov_paint.h"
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
  markFramed(this);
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

void AlmanacCardContainer::markFramed(QWidget* card) { card->setProperty(kFramedProperty, true); }

QRectF AlmanacCardContainer::panelRectOf(const QWidget* card) {
  return QRectF(card->rect()).adjusted(0, 0, 0, -kShadowSpace);
}

void AlmanacCardContainer::paintShadows(QPainter& p, Engine& engine, QWidget* column) {
  // Not under a picture theme: its cards are translucent, edged by their outline.
  if (ImageThemeMaterial::isActive(column)) return;
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  QColor shadow = s.shadow.isValid() ? s.shadow : QColor(Qt::black);
  shadow.setAlphaF(s.isDark() ? 0.25 : 0.08);
  const double blur = s.isDark() ? 12 : 8;
  const QList<QWidget*> cards = column->findChildren<QWidget*>();
  for (const QWidget* card : cards) {
    if (!card->property(kFramedProperty).toBool() || !card->isVisibleTo(column)) continue;
    const QRectF panel = panelRectOf(card).translated(card->mapTo(column, QPoint(0, 0)));
    ovpaint::shadow(p, panel, 16, shadow, 2, blur);
  }
}

void AlmanacCardContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintFrame(p, _engine, this, panelRectOf(this), background());
}

AlmanacCardColumn::AlmanacCardColumn(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

void AlmanacCardColumn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  AlmanacCardContainer::paintShadows(p, _engine, this);
}
