#include "common/ui/ov_template_strip.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_side_scroll_area.h"
#include "engine/engine.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <memory>

namespace {

class TemplateChipButton final : public QAbstractButton {
 public:
  TemplateChipButton(Engine& engine, OvTemplateChip chip, QWidget* parent)
      : QAbstractButton(parent), _engine(engine), _chip(std::move(chip)) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(_chip.name);
    setAccessibleName(_chip.name);
    ovpaint::trackKeyboardFocus(this);
    connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  }
  [[nodiscard]] QSize sizeHint() const override { return {80, 84}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    const ColorScheme& s = theme.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(width() / 2.0 - 24, 0, 48, 48);
    if (_chip.paintTile) _chip.paintTile(p, tile, underMouse() || isDown());
    ovpaint::focusMark(p, *this, tile.adjusted(-3, -3, 3, 3), 14, s.primary);
    const QFont font = theme.font(12);
    p.setFont(font);
    p.setPen(s.onSurface);
    const QRectF line(0, 54, width(), 22);
    p.drawText(line, Qt::AlignCenter, QFontMetricsF(font).elidedText(_chip.name, Qt::ElideRight, line.width()));
  }
  void enterEvent(QEnterEvent* e) override {
    update();
    QAbstractButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    update();
    QAbstractButton::leaveEvent(e);
  }

 private:
  Engine& _engine;
  OvTemplateChip _chip;
};

}  // namespace

OvSideScrollArea* makeOvTemplateStrip(Engine& engine, const QList<OvTemplateChip>& chips,
                                      std::function<void(int index)> tapped, QWidget* parent) {
  auto* area = new OvSideScrollArea(parent);
  area->setObjectName(QStringLiteral("template_strip"));
  area->setFixedHeight(84);
  area->setWidgetResizable(false);
  area->viewport()->setAutoFillBackground(false);
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto shared = std::make_shared<std::function<void(int)>>(std::move(tapped));
  for (int i = 0; i < chips.size(); ++i) {
    auto* chip = new TemplateChipButton(engine, chips[i], row);
    chip->setObjectName(QStringLiteral("template_chip_%1").arg(i));
    QObject::connect(chip, &QAbstractButton::clicked, area, [shared, i] {
      if (*shared) (*shared)(i);
    });
    layout->addWidget(chip);
  }
  row->adjustSize();
  area->setWidget(row);
  row->setAutoFillBackground(false);  // setWidget turns it on: the surface under the strip shows through
  area->setEdgeButtons(true);
  return area;
}
