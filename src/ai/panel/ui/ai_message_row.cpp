#include "ai/panel/ui/ai_message_row.h"

#include "ai/panel/ui/ai_answer_views.h"
#include "ai/panel/ui/ai_chat_bubble.h"
#include "ai/panel/ui/ai_image_message.h"
#include "ai/panel/ui/cards/ai_card_kit.h"
#include "ai/panel/ui/cards/ai_cards.h"
#include "ai/panel/ui/voice_message_widget.h"

#include "app/theme/theme_provider.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_spaced_text.h"
#include "engine/engine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The status line's small mark: a turning arc while loading, a tick after; `lower`
// moves it down to the middle of a first line of text.
class AiRowStatusMark final : public QWidget {
 public:
  AiRowStatusMark(bool loading, QColor color, QWidget* parent, int size = 14, int lower = 0)
      : QWidget(parent), _loading(loading), _color(color), _lower(lower) {
    setFixedSize(size, size + lower);
    if (_loading) {
      auto* timer = new QTimer(this);
      connect(timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 30) % 360;
        update();
      });
      timer->start(80);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _loading ? 1.6 : 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QRectF r = QRectF(0, _lower, width(), width()).adjusted(2, 2, -2, -2);
    if (_loading) {
      p.drawArc(r, -_angle * 16, 270 * 16);
    } else {
      QPainterPath tick;
      tick.moveTo(r.left() + 1, r.center().y());
      tick.lineTo(r.left() + r.width() * 0.4, r.bottom() - 1);
      tick.lineTo(r.right(), r.top() + 1);
      p.drawPath(tick);
    }
  }

 private:
  bool _loading;
  QColor _color;
  int _lower;
  int _angle = 0;
};

// The natural width of text laid out at most `maxWidth` wide.
int aiRowTextWidth(const QString& text, Qt::TextFormat format, const QFont& font, int maxWidth) {
  QTextDocument doc;
  doc.setDefaultFont(font);
  doc.setDocumentMargin(0);
  if (format == Qt::MarkdownText) doc.setMarkdown(text);
  else if (format == Qt::RichText) doc.setHtml(text);
  else doc.setPlainText(text);
  doc.setTextWidth(maxWidth);
  return std::min(maxWidth, int(std::ceil(doc.idealWidth())) + 2);
}

}  // namespace

bool AiMessageRow::isStatusLine(const AIChatMessage& message) {
  return !message.isUser && message.type == MessageType::text &&
         (message.isLoading || (message.extra.is_object() && message.extra.value("isStatus", false)));
}

AiMessageRow::AiMessageRow(Engine& engine, const AIChatMessagePtr& message, int width, const Actions& actions,
                           QWidget* parent)
    : QWidget(parent) {
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  const int maxBubble = AiChatBubble::maxWidth(std::max(80, width), message->isUser);
  auto textLabel = [&](const QString& text, Qt::TextFormat format, const QColor& color, int innerMax) {
    auto* label = new QLabel(this);
    label->setTextFormat(format);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setOpenExternalLinks(false);
    label->setFont(themes.font(13));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    label->setFixedWidth(aiRowTextWidth(text, format, label->font(), innerMax));
    return label;
  };
  const int inner = maxBubble - 24;
  const bool isError = !message->isUser && message->extra.is_object() && message->extra.value("isError", false);

  if (isStatusLine(*message)) {
    // A spinner (14, primary) while loading, else a tick (16, faded), 8 before the
    // 12-point text at a line height of 1.5.
    const bool loading = message->isLoading;
    const int mark = loading ? 14 : 16;
    const QString spaced = ovSpacedTextHtml(message->text, 150, themes.font(12));
    auto* label = textLabel(spaced, Qt::RichText, s.onSurfaceVariant, std::max(40, maxBubble - mark - 8));
    label->setObjectName(QStringLiteral("ai_status_text"));
    label->setFont(themes.font(12));
    label->setFixedWidth(aiRowTextWidth(spaced, Qt::RichText, label->font(), std::max(40, maxBubble - mark - 8)));
    const int lower = std::max(0, (label->fontMetrics().height() - mark) / 2);
    row->addWidget(new AiRowStatusMark(loading, loading ? s.primary : s.onSurfaceVariant, this, mark, lower), 0,
                   Qt::AlignTop);
    row->addSpacing(8 - row->spacing());
    row->addWidget(label, 0, Qt::AlignTop);
    row->addStretch(1);
    return;
  }
  if (!message->isUser && message->isLoading) row->addWidget(new AiRowStatusMark(true, s.primary, this), 0, Qt::AlignTop);

  // While a recording or a picture is read, a spinner stands 8 points before it.
  const auto markRecognizing = [&](const char* name) {
    if (!message->extra.is_object() || !message->extra.value("recognizing", false)) return;
    auto* reading = new AiRowStatusMark(true, s.primary, this, 18);
    reading->setObjectName(QString::fromLatin1(name));
    row->addWidget(reading, 0, Qt::AlignVCenter);
    row->addSpacing(8 - row->spacing());
  };
  if (message->type == MessageType::voice) {
    // The voice bubble draws itself, at the side of its sender; without its file it is named only.
    const QString path = json::getString(message->extra, "voicePath");
    if (message->isUser) row->addStretch(1);
    markRecognizing("ai_voice_recognizing");
    if (path.isEmpty()) {
      auto* label = textLabel(QStringLiteral("语音消息"), Qt::PlainText, s.onSurface, inner);
      label->setObjectName(QStringLiteral("ai_voice_placeholder"));
      row->addWidget(label, 0, Qt::AlignVCenter);
    } else {
      const int seconds = message->extra.is_object() ? message->extra.value("duration", 0) : 0;
      row->addWidget(new VoiceMessageWidget(engine, path, seconds, this), 0, Qt::AlignTop);
    }
    if (!message->isUser) row->addStretch(1);
    return;
  }
  if (message->type == MessageType::image) {
    // A picture stands on its own; without its file there is nothing to show.
    if (json::getString(message->extra, "imagePath").isEmpty()) return;
    if (message->isUser) row->addStretch(1);
    markRecognizing("ai_image_recognizing");
    row->addWidget(new AiImageMessageView(engine, message->extra, this), 0, Qt::AlignTop);
    if (!message->isUser) row->addStretch(1);
    return;
  }
  QWidget* body = nullptr;
  if (const std::optional<AiCards::Body> card = AiCards::build(engine, message, inner, this)) {
    if (!card->inBubble) {
      card->widget->setFixedWidth(std::min(inner, 460));
      row->addWidget(card->widget, 0, Qt::AlignTop);
      row->addStretch(1);
      return;
    }
    body = card->widget;
    body->setFixedWidth(std::min(inner, 460));
  }
  if (!body) switch (message->type) {
    case MessageType::markdown:
    case MessageType::markdownMermaid:
    case MessageType::markdownSuggest: {
      auto* answer = new AiAnswerView(engine, message, inner, this);
      answer->setFixedWidth(answer->naturalWidth(inner));
      body = answer;
      break;
    }
    case MessageType::navLink: {
      // A link stands on its own, without a bubble.
      auto* link = new AiNavLinkButton(engine, message->text, this);
      const Json extra = message->extra.is_object() ? message->extra : Json::object();
      connect(link, &QPushButton::clicked, this, [&engine, link, extra] { openAiNavDestination(engine, link, extra); });
      row->addWidget(link, 0, Qt::AlignTop);
      row->addStretch(1);
      return;
    }
    default: {
      auto* label = textLabel(ovSpacedTextHtml(message->text, 160, themes.font(13)), Qt::RichText, s.onSurface, inner);
      label->setObjectName(QStringLiteral("ai_text"));
      if (!isError) {
        body = label;
        break;
      }
      auto* box = new QWidget(this);
      auto* col = new QVBoxLayout(box);
      col->setContentsMargins(0, 0, 0, 0);
      col->setSpacing(6);
      col->addWidget(label);
      auto* retry = new QPushButton(QStringLiteral("重试"), box);
      retry->setObjectName(QStringLiteral("ai_retry"));
      retry->setIcon(materialQIcon(QStringLiteral("refresh"), 14, s.primary));
      retry->setIconSize(QSize(14, 14));
      retry->setFlat(true);
      retry->setCursor(Qt::PointingHandCursor);
      retry->setFont(themes.font(12, 600));
      retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                               .arg(s.primary.name()));
      connect(retry, &QPushButton::clicked, this, [retryAction = actions.retry] {
        if (retryAction) retryAction();
      });
      col->addWidget(retry, 0, Qt::AlignLeft);
      body = box;
      break;
    }
  }
  auto* bubble = new AiChatBubble(engine, message->isUser, this);
  auto* pad = new QVBoxLayout(bubble);
  pad->setContentsMargins(12, 8, 12, 8);
  body->setParent(bubble);
  pad->addWidget(body);
  if (message->isUser) row->addStretch(1);
  row->addWidget(bubble, 0, Qt::AlignTop);
  if (!message->isUser) row->addStretch(1);
}

int AiMessageRow::heightForWidth(int width) const { return AiCardKit::layoutHeightForWidth(layout(), width); }
