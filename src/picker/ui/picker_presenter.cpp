#include "picker/ui/picker_presenter.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// The sheet's surface: rounded at the top, square at the bottom edge.
class PickerSheetCard final : public QWidget {
 public:
  PickerSheetCard(Engine& engine, double radius) : _engine(engine), _radius(radius) {
    connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + _radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * _radius, 2 * _radius), 180, -90);
    path.lineTo(r.right() + 1 - _radius, r.top());
    path.arcTo(QRectF(r.right() + 1 - 2 * _radius, r.top(), 2 * _radius, 2 * _radius), 90, -90);
    path.lineTo(r.right() + 1, r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, colorops::opaque(_engine.get<ThemeProvider>().scheme().surface));
  }

 private:
  Engine& _engine;
  double _radius;
};

}  // namespace

bool PickerPresenter::isPhoneLayout(QWidget* context) {
  // Measured on the window the picker opens over (a popover's own window is not it).
  const QWidget* window = OvModalDialog::ownerWindow(context);
  return window && Utils::isPhoneLayout(window->width());
}

OvModalDialog* PickerPresenter::showSheet(Engine& engine, QWidget* context, QWidget* content, int contentHeight,
                                          double radius, OvModalDialog::Done done) {
  auto* card = new PickerSheetCard(engine, radius);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 8, 16, 8);
  column->addWidget(content);
  content->setFixedHeight(contentHeight);
  if (QWidget* window = OvModalDialog::ownerWindow(context)) card->setFixedWidth(window->width());
  auto* dialog = new OvModalDialog(engine, context, card, std::move(done));
  dialog->setCardAtBottom(true);
  dialog->setCardBounds(QMargins(0, 24, 0, 0), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  dialog->open();
  return dialog;
}

OvModalDialog* PickerPresenter::showCard(Engine& engine, QWidget* context, QWidget* content, int width, double radius,
                                         OvModalDialog::Done done, QMargins padding) {
  auto* card = new OvDialogCard(engine, radius);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(padding);
  column->addWidget(content);
  card->setFixedWidth(width);
  auto* dialog = new OvModalDialog(engine, context, card, std::move(done));
  dialog->open();
  return dialog;
}
