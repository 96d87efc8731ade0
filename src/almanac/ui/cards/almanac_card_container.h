#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

class Engine;

// The frame every almanac day card and the promotion banner draw in: a
// rounded panel (radius 16) on the theme's card colour, the content inside an
// inner padding (20 on every side unless given). Its soft shadow spreads past
// the card on every side, so the column the cards stand in paints it
// (`paintShadows`) under every card marked framed.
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
  // A card that paints the panel itself (over `panelRectOf`) and wants its shadow.
  static void markFramed(QWidget* card);
  // Where a framed card paints its panel: all of it but the shadow's room below.
  [[nodiscard]] static QRectF panelRectOf(const QWidget* card);
  // Under every framed card inside `column`: one shadow 2 below its panel, blur
  // 12 at 25 % in the dark theme and blur 8 at 8 % in the light one, in the
  // theme's shadow colour; none under a picture theme. From the column's paintEvent.
  static void paintShadows(QPainter& p, Engine& engine, QWidget* column);
  [[nodiscard]] static QColor defaultBackground(Engine& engine, const QWidget* context);

  static constexpr int kShadowSpace = 4;
  static constexpr const char* kFramedProperty = "almanacCardFramed";

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QWidget* _content;
  std::optional<QColor> _color;
};

// The column of day cards: it paints each framed card's shadow beneath it.
class AlmanacCardColumn final : public QWidget {
  Q_OBJECT

 public:
  explicit AlmanacCardColumn(Engine& engine, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
};
