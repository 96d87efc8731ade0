#include "app/ui/search_utils.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

using colorops::at;

namespace {

// The bar: surface colour with a hairline at the bottom.
class SearchBar final : public QWidget {
 public:
  SearchBar(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPainter p(this);
    p.fillRect(rect(), s.surface);
    p.setPen(QPen(at(s.outlineVariant, s.isDark() ? 0.16 : 0.34), 0.8));
    p.drawLine(QPointF(0, height() - 0.4), QPointF(width(), height() - 0.4));
  }

 private:
  Engine& _engine;
};

}  // namespace

MobileSearchOverlay::MobileSearchOverlay(Engine& engine, QWidget* window, const QString& text,
                                         const QString& placeholder, Callbacks callbacks)
    : QWidget(window), _engine(engine), _callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("mobile_search_overlay"));
  setAccessibleName(QStringLiteral("search"));
  setAttribute(Qt::WA_DeleteOnClose);
  setGeometry(window->rect());
  window->installEventFilter(this);
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  const bool dark = s.isDark();

  _bar = new SearchBar(engine, this);
  auto* row = new QHBoxLayout(_bar);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(8);
  _field = new QLineEdit(text, _bar);
  _field->setPlaceholderText(placeholder);
  _field->setFont(engine.get<ThemeProvider>().font(17));
  const QColor fill = dark ? at(s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface, 0.52)
                           : colorops::over(at(s.primary, 0.045),
                                            s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface);
  const QColor border = at(s.outlineVariant, dark ? 0.22 : 0.5);
  _field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 0.8px solid %2; border-radius: 12px;"
                                       " padding: 8px 5.5px; }")
                            .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
  setOvFieldInk(_field, s, colorops::opaque(colorops::over(fill, s.surface)));
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), _bar);
  row->addWidget(_field, 1);
  row->addWidget(_cancel);
  auto* shadow = new QGraphicsDropShadowEffect(_bar);
  shadow->setColor(at(Qt::black, dark ? 0.12 : 0.06));
  shadow->setOffset(0, 8);
  shadow->setBlurRadius(dark ? 18 : 22);
  _bar->setGraphicsEffect(shadow);

  const int h = _bar->sizeHint().height();
  _bar->setGeometry(0, -h, width(), h);
  connect(_field, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (_callbacks.onChanged) _callbacks.onChanged(t);
  });
  connect(_field, &QLineEdit::returnPressed, this, [this] {
    if (_callbacks.onSubmitted) _callbacks.onSubmitted(_field->text());
    close();
  });
  connect(_cancel, &QPushButton::clicked, this, &MobileSearchOverlay::cancel);

  show();
  raise();
  auto* slide = new QPropertyAnimation(_bar, "pos", this);
  slide->setDuration(engine.get<ThemeProvider>().animationsEnabled() ? 260 : 0);
  slide->setStartValue(QPoint(0, -h));
  slide->setEndValue(QPoint(0, 0));
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
  if (slide->duration() == 0) _bar->move(0, 0);
  _field->setFocus();
}

void MobileSearchOverlay::cancel() {
  _field->clear();
  if (_callbacks.onCancel) _callbacks.onCancel();
  close();
}

void MobileSearchOverlay::mousePressEvent(QMouseEvent* e) {
  if (!_bar->geometry().contains(e->position().toPoint())) close();
}

bool MobileSearchOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    _bar->resize(width(), _bar->height());
  }
  return QWidget::eventFilter(watched, event);
}

MobileSearchOverlay* SearchUtils::showMobileSearch(Engine& engine, QWidget* context, const QString& text,
                                                   std::function<void()> onCancel,
                                                   std::function<void(const QString&)> onChanged,
                                                   std::function<void(const QString&)> onSubmitted,
                                                   const QString& placeholder) {
  if (!context || !context->window()) return nullptr;
  return new MobileSearchOverlay(engine, context->window(), text, placeholder,
                                 {std::move(onCancel), std::move(onChanged), std::move(onSubmitted)});
}
