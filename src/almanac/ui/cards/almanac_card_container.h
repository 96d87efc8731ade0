#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

class Engine;

// The frame every almanac day card and the promotion banner draw in: a
// rounded panel (radius 16) on the theme's card colour with a soft shadow, the
// content inside an inner padding (20 on every side unless given).
class AlmanacCardContainer final : public QWidget {
  Q_OBJECT

 public:
  AlmanacCardContainer(Engine& engine, QWidget* content, std::optional<QMargins> padding = std::nullopt,
                       std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

  [[nodiscard]] QWidget* content() const { return _content; }
  [[nodiscard]] QColor background() const;
  void setBackground(std::optional<QColor> color);

  // The panel's look without a widget: what the frame paints behind its content.
  static void paintFrame(QPainter& p, Engine& engine, const QWidget* context, const QRectF& rect,
                         const QColor& background);
  [[nodiscard]] static QColor defaultBackground(Engine& engine, const QWidget* context);

  static constexpr int kShadowSpace = 4;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QWidget* _content;
  std::optional<QColor> _color;
};
