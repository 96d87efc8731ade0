#include "common/ui/adaptive_operation_feedback.h"

#include "common/color_ops.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

using colorops::at;

// The centred card: icon over the message, drawn in the inverse surface colours.
class OvToastCard final : public OvWidget {
 public:
  OvToastCard(Engine& engine, QWidget* window, QString message, AdaptiveOperationFeedbackType type)
      : OvWidget(engine, window), _message(std::move(message)), _type(type) {
    setObjectName(QStringLiteral("adaptive_operation_feedback_centered"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(_message);
    window->installEventFilter(this);
    place();
  }
  [[nodiscard]] const QString& message() const { return _message; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parentWidget() && e->type() == QEvent::Resize) place();
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const QRectF card = cardRect();
    ovpaint::shadow(p, card, 16, at(s.shadow, 0.22), 8, 24);
    ovpaint::roundedRect(p, card, 16, at(s.inverseSurface, 0.96));
    const QColor fg = s.onInverseSurface;
    const QRectF inner = card.adjusted(24, 18, -24, -18);
    paintOvIcon(p, iconFor(_type), QRectF(inner.center().x() - 14, inner.top(), 28, 28), fg);
    p.setFont(uiFont(14, 600));
    p.setPen(fg);
    p.drawText(QRectF(inner.left(), inner.top() + 38, inner.width(), inner.height() - 38),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _message);
  }

 private:
  static OvIcon iconFor(AdaptiveOperationFeedbackType t) {
    switch (t) {
      case AdaptiveOperationFeedbackType::info: return OvIcon::info;
      case AdaptiveOperationFeedbackType::success: return OvIcon::checkCircle;
      case AdaptiveOperationFeedbackType::warning: return OvIcon::warning;
      case AdaptiveOperationFeedbackType::error: return OvIcon::error;
    }
    return OvIcon::info;
  }

  QRectF cardRect() const { return QRectF(rect()).adjusted(24, 24, -24, -24); }

  void place() {
    const QWidget* w = parentWidget();
    const double maxCard = std::min(360.0, w->width() - 64.0);
    const QFont f = uiFont(14, 600);
    const QFontMetricsF fm(f);
    const double textRoom = std::max(40.0, maxCard - 48);
    const QRectF textBox = fm.boundingRect(QRectF(0, 0, textRoom, 10000), Qt::AlignHCenter | Qt::TextWordWrap, _message);
    const double cardW = std::min(maxCard, std::max(textBox.width(), 28.0) + 48);
    const double cardH = 18 + 28 + 10 + textBox.height() * 1.1 + 18;
    // The widget carries a margin for the shadow around the card.
    const QSize size(qCeil(cardW + 48), qCeil(cardH + 48));
    setGeometry((w->width() - size.width()) / 2, (w->height() - size.height()) / 2, size.width(), size.height());
    raise();
  }

  QString _message;
  AdaptiveOperationFeedbackType _type;
};

AdaptiveOperationFeedback::AdaptiveOperationFeedback(Engine& engine) : _engine(engine) {
  _timer.setSingleShot(true);
}

AdaptiveOperationFeedback::~AdaptiveOperationFeedback() { dismiss(); }

int AdaptiveOperationFeedback::durationMs(AdaptiveOperationFeedbackType type) {
  switch (type) {
    case AdaptiveOperationFeedbackType::info: return 2200;
    case AdaptiveOperationFeedbackType::success: return 1600;
    case AdaptiveOperationFeedbackType::warning:
    case AdaptiveOperationFeedbackType::error: return 2800;
  }
  return 2200;
}

void AdaptiveOperationFeedback::show(QWidget* context, const QString& message, AdaptiveOperationFeedbackType type) {
  show(context, message, type, durationMs(type));
}

void AdaptiveOperationFeedback::show(QWidget* context, const QString& message, AdaptiveOperationFeedbackType type,
                                     int ms) {
  if (!context || message.trimmed().isEmpty()) return;
  QWidget* window = context->window();
  dismiss();  // a new message replaces the old one at once
  auto* card = new OvToastCard(_engine, window, message, type);
  card->show();
  _current = card;
  _timer.disconnect();
  connect(&_timer, &QTimer::timeout, this, [this, card] {
    // A late timer of a replaced card must not remove the new one.
    if (_current == card) dismiss();
  });
  _timer.start(ms);
}

void AdaptiveOperationFeedback::dismiss() {
  _timer.stop();
  if (_current) _current->deleteLater();
  if (_current) _current->hide();
  _current = nullptr;
}

QWidget* AdaptiveOperationFeedback::currentCard() const { return _current; }

QString AdaptiveOperationFeedback::currentMessage() const { return _current ? _current->message() : QString(); }

int AdaptiveOperationFeedback::currentDurationMs() const { return _current ? _timer.interval() : 0; }
