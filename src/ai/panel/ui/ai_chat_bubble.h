#pragma once

#include <QColor>
#include <QFrame>
#include <QPainterPath>

class Engine;

// The frame around one message of the assistant's conversation: both top corners
// and the far bottom corner round (16), the corner on the speaker's side sharp (4);
// the user's a tint of the primary colour over the surface, the assistant's the
// surface, each with a thin border.
class AiChatBubble final : public QFrame {
  Q_OBJECT

 public:
  AiChatBubble(Engine& engine, bool isUser, QWidget* parent = nullptr);

  // The widest a bubble may be in `available` width: 0.9 of it for the user, all of it
  // for the assistant.
  [[nodiscard]] static int maxWidth(int available, bool isUser);
  // The outline of a bubble filling `r`.
  [[nodiscard]] static QPainterPath outline(const QRectF& r, bool isUser);
  [[nodiscard]] bool isUser() const { return _isUser; }
  [[nodiscard]] QColor fill() const;
  [[nodiscard]] QColor border() const;

  static constexpr double borderWidth = 0.8;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Engine& _engine;
  bool _isUser;
};
