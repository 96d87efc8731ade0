#include "common/ui/adaptive_operation_feedback.h"

#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_spinner.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/text_line_height.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QChildEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <memory>
#include <mutex>

using colorops::at;

namespace {
void installToastAccessible();
}  // namespace

// The centred card: icon over the message, drawn in the inverse surface colours;
// a busy card turns a ring where the icon stands.
class OvToastCard final : public OvWidget {
 public:
  OvToastCard(Engine& engine, QWidget* window, QString message, AdaptiveOperationFeedbackType type, bool busy,
              std::optional<int> width)
      : OvWidget(engine, window), _message(std::move(message)), _type(type), _width(width) {
    setObjectName(QStringLiteral("adaptive_operation_feedback_centered"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    installToastAccessible();  // before anything asks for the card's interface
    setAccessibleName(_message);
    if (busy) {
      _spinner = new OvSpinner(28, scheme().onInverseSurface, this);
      _spinner->setObjectName(QStringLiteral("adaptive_operation_feedback_spinner"));
      _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    window->installEventFilter(this);
    place();
  }
  [[nodiscard]] const QString& message() const { return _message; }
  [[nodiscard]] bool busy() const { return _spinner != nullptr; }
  [[nodiscard]] double cardWidth() const { return cardRect().width(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parentWidget()) {
      if (e->type() == QEvent::Resize) place();
      // A screen rebuilt while the message shows must not cover it: the card
      // stays above what its window gains.
      if (e->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(e)->child() != this)
        QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
    }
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
    if (!_spinner) paintOvIcon(p, iconFor(_type), iconRect(), fg);
    const auto doc = messageDocument(inner.width(), fg);
    p.translate(inner.left(), inner.top() + 38);
    doc->drawContents(&p);
  }

  bool event(QEvent* e) override {
    // Announced as it appears, as a live region is.
    if (e->type() == QEvent::Show) {
      QAccessibleEvent alert(this, QAccessible::Alert);
      QAccessible::updateAccessibility(&alert);
    }
    return OvWidget::event(e);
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
  QRectF iconRect() const {
    const QRectF inner = cardRect().adjusted(24, 18, -24, -18);
    return {inner.center().x() - 14, inner.top(), 28, 28};
  }

  // The message centred in lines of 1.35 times the text's height, at most
  // `width` wide (as wide as it needs with a negative width).
  std::unique_ptr<QTextDocument> messageDocument(double width, const QColor& color) const {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(uiFont(14, 600));
    doc->setDocumentMargin(0);
    doc->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    doc->setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(color.name(QColor::HexArgb)));
    doc->setHtml(QStringLiteral("<body><div align=\"center\" style=\"%1\">").arg(ovLineHeightCss(135, uiFont(14, 600))) +
                 _message.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + QStringLiteral("</div></body>"));
    doc->setTextWidth(width);
    return doc;
  }

  void place() {
    const QWidget* w = parentWidget();
    // A card of a given width keeps it as far as the window allows.
    const double maxCard = _width ? std::min(double(*_width), w->width() - 64.0) : std::min(360.0, w->width() - 64.0);
    const double textRoom = std::max(40.0, maxCard - 48);
    auto doc = messageDocument(-1, Qt::black);
    const double textW = _width ? textRoom : std::min(textRoom, doc->idealWidth());
    doc->setTextWidth(textW);
    const double cardW = _width ? maxCard : std::min(maxCard, std::max(textW, 28.0) + 48);
    const double cardH = 18 + 28 + 10 + doc->size().height() + 18;
    // The widget carries a margin for the shadow around the card.
    const QSize size(qCeil(cardW + 48), qCeil(cardH + 48));
    setGeometry((w->width() - size.width()) / 2, (w->height() - size.height()) / 2, size.width(), size.height());
    if (_spinner) _spinner->move(iconRect().topLeft().toPoint());
    raise();
  }

  QString _message;
  AdaptiveOperationFeedbackType _type;
  std::optional<int> _width;
  OvSpinner* _spinner = nullptr;
};

namespace {

// A screen reader hears the card as an alert (a live region), by its message.
QAccessibleInterface* toastAccessible(const QString&, QObject* object) {
  if (auto* card = dynamic_cast<OvToastCard*>(object)) return new QAccessibleWidget(card, QAccessible::AlertMessage);
  return nullptr;
}

void installToastAccessible() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&toastAccessible); });
}

}  // namespace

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
                                     int ms, std::optional<int> cardWidth) {
  showCard(context, message, type, false, ms, cardWidth);
}

void AdaptiveOperationFeedback::progress(QWidget* context, const QString& message) {
  showCard(context, message, AdaptiveOperationFeedbackType::info, true, 0);
}

void AdaptiveOperationFeedback::showCard(QWidget* context, const QString& message, AdaptiveOperationFeedbackType type,
                                         bool busy, int ms, std::optional<int> cardWidth) {
  if (!context || message.trimmed().isEmpty()) return;
  QWidget* window = context->window();
  dismiss();  // a new message replaces the old one at once
  auto* card = new OvToastCard(_engine, window, message, type, busy, cardWidth);
  card->show();
  _current = card;
  _timer.disconnect();
  if (busy) {
    _contextGone = connect(context, &QObject::destroyed, this, [this, card] {
      if (_current == card) dismiss();
    });
    return;
  }
  connect(&_timer, &QTimer::timeout, this, [this, card] {
    // A late timer of a replaced card must not remove the new one.
    if (_current == card) dismiss();
  });
  _timer.start(ms);
}

void AdaptiveOperationFeedback::dismiss() {
  _timer.stop();
  disconnect(_contextGone);
  if (_current) _current->deleteLater();
  if (_current) _current->hide();
  _current = nullptr;
}

QWidget* AdaptiveOperationFeedback::currentCard() const { return _current; }

QString AdaptiveOperationFeedback::currentMessage() const { return _current ? _current->message() : QString(); }

bool AdaptiveOperationFeedback::showsProgress() const { return _current && _current->busy(); }

int AdaptiveOperationFeedback::currentDurationMs() const { return _current && !_current->busy() ? _timer.interval() : 0; }

double AdaptiveOperationFeedback::currentCardWidth() const { return _current ? _current->cardWidth() : 0; }
