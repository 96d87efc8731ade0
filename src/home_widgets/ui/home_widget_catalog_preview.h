#pragma once

#include "home_widgets/home_widget_catalog.h"
#include "common/ui/painted_rows_accessible.h"
#include "home_widgets/ui/home_widget_preview_painter.h"

#include <QWidget>

class AlmanacPaper;
class Engine;

// One desktop widget at one size, drawn in the app from sample data under the
// theme and opacity being chosen. The drawing is made at the widget's design
// size and shrunk to the width it is given, never enlarged. It reads the clock
// and the settings when built (and when its appearance changes), not after.
class HomeWidgetCatalogPreview final : public QWidget {
  Q_OBJECT

 public:
  struct Appearance {
    WidgetTheme theme = WidgetTheme::system;
    double opacity = 1.0;
    bool systemDark = false;
  };
  // Room around the frame for its shadow.
  static constexpr int kShadowMargin = 12;

  HomeWidgetCatalogPreview(Engine& engine, QString groupId, HomeWidgetShape shape, Appearance appearance,
                           QWidget* parent = nullptr);

  void setAppearance(Appearance appearance);
  [[nodiscard]] const QString& groupId() const { return _inputs.groupId; }
  [[nodiscard]] HomeWidgetShape shape() const { return _inputs.shape; }
  [[nodiscard]] const home_widget_preview::PreviewInputs& inputs() const { return _inputs; }
  [[nodiscard]] QSizeF designSize() const;
  // The shrink factor for the current width (1 at or above the design width).
  [[nodiscard]] double scale() const;
  // Draws the frame and its content at the design size, the frame's corner at the origin.
  void paintDesign(QPainter& painter) const;
  // Whether the drawing inside the frame is cached (tests).
  [[nodiscard]] bool inkCached() const { return _inkScale > 0; }
  // What a screen reader hears of the drawing: its named marks (badges,
  // chevrons) as last painted, in this widget's coordinates.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Graphic;
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;
  [[nodiscard]] QWidget* accessibleSurface() { return this; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {40, 40}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild(Appearance appearance);
  // Where the frame's corner lies and how much it is shrunk, as painted.
  [[nodiscard]] QPointF frameOrigin() const;

  Engine& _engine;
  home_widget_preview::PreviewInputs _inputs;
  // The almanac family draws the almanac paper, inert and never shown itself:
  // it is rendered into the frame, scaled with it.
  AlmanacPaper* _paper = nullptr;
  mutable QImage _shadow;  // the frame's shadow, the same for every look
  // The drawing inside the frame at the last device scale: it does not depend
  // on the opacity, so a slider step only recomposes the frame around it.
  mutable home_widget_preview::PreviewInk _ink;
  mutable double _inkScale = 0;  // 0: to be drawn
};
