#include "ai/panel/ui/ai_chat_bubble.h"

#include "app/theme/theme_provider.h"
#include "common/color_ops.h"
#include "engine/engine.h"

#include <QPainter>

#include <cmath>

AiChatBubble::AiChatBubble(Engine& engine, bool isUser, QWidget* parent)
    : QFrame(parent), _engine(engine), _isUser(isUser) {
  setObjectName(isUser ? QStringLiteral("ai_user_bubble") : QStringLiteral("ai_assistant_bubble"));
  setFrameShape(QFrame::NoFrame);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

int AiChatBubble::maxWidth(int available, bool isUser) {
  return isUser ? int(std::floor(available * 0.9)) : available;
}

QPainterPath AiChatBubble::outline(const QRectF& r, bool isUser) {
  constexpr double round = 16, sharp = 4;
  const double bottomRight = isUser ? sharp : round, bottomLeft = isUser ? round : sharp;
  QPainterPath path;
  path.moveTo(r.left() + round, r.top());
  path.lineTo(r.right() - round, r.top());
  path.arcTo(QRectF(r.right() - 2 * round, r.top(), 2 * round, 2 * round), 90, -90);
  path.lineTo(r.right(), r.bottom() - bottomRight);
  path.arcTo(QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0, -90);
  path.lineTo(r.left() + bottomLeft, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
  path.lineTo(r.left(), r.top() + round);
  path.arcTo(QRectF(r.left(), r.top(), 2 * round, 2 * round), 180, -90);
  path.closeSubpath();
  return path;
}

QColor AiChatBubble::fill() const {
  const ThemeProvider& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  if (!_isUser) return s.surface;
  return colorops::over(colorops::at(s.primary, themes.isDark() ? 0.20 : 0.12), s.surface);
}

QColor AiChatBubble::border() const {
  const ThemeProvider& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  if (_isUser) return colorops::at(s.primary, 0.16);
  return colorops::at(s.outlineVariant, themes.isDark() ? 0.55 : 0.70);
}

void AiChatBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double half = borderWidth / 2;
  const QPainterPath path = outline(QRectF(rect()).adjusted(half, half, -half, -half), _isUser);
  p.setPen(QPen(border(), borderWidth));
  p.setBrush(fill());
  p.drawPath(path);
}
