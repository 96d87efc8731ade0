#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTimer>

class QPainter;
class QWidget;

// The tap ripple of a card or button: a circle that grows from the press point to
// the far corner and fades after release, clipped to the control's shape. The
// owner forwards press, release and cancel and paints it between fill and content.
class OvRipple final : public QObject {
  Q_OBJECT

 public:
  explicit OvRipple(QWidget* owner);

  void press(QPointF at);
  // A press on one part of the owner (a row of a painted list): the circle grows
  // to the far corner of `bounds`.
  void press(QPointF at, QRectF bounds);
  // The tap went through: the circle completes, then fades.
  void release();
  // The press ended without a tap (moved off, or disabled): a quick fade.
  void cancel();

  [[nodiscard]] bool isActive() const { return _active; }
  [[nodiscard]] QPointF center() const { return _center; }
  [[nodiscard]] double radius() const;
  [[nodiscard]] double opacity() const;
  void paint(QPainter& painter, const QPainterPath& clip, const QColor& color) const;

  // Timings of the toolkit's ink ripple.
  static constexpr int unconfirmedMs = 1000;  // growth while the button is held
  static constexpr int fadeInMs = 75;
  static constexpr int confirmMs = 225;  // growth to full after release
  static constexpr int fadeOutMs = 375;  // after release, the fade ends here
  static constexpr int cancelMs = 75;

 private:
  void tick();
  [[nodiscard]] double targetRadius() const;

  QWidget* _owner;
  QTimer _frames;
  QElapsedTimer _clock;
  bool _active = false;
  QPointF _center;
  QRectF _bounds;  // empty: the owner's rect
  qint64 _releasedAt = -1;  // ms since press
  qint64 _cancelledAt = -1;
  double _radiusAtRelease = 0;
  double _opacityAtCancel = 1;
};
