#include "ai/panel/ui/ai_chat_bubble.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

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
  return ovpaint::roundedCornersPath(r, round, round, isUser ? sharp : round, isUser ? round : sharp);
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
