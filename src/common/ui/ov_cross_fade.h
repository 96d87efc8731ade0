#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

// A change of view shown as a cross-fade: a picture of what was shown fades
// away (ease-in) while what comes fades in (ease-out). It lies over `over`,
// ignores the pointer and deletes itself when done.
class OvCrossFade final : public QWidget {
  Q_OBJECT

 public:
  struct Look {
    // Filled behind the pictures; without an incoming picture it fades away,
    // so the live view underneath comes up through it. None: nothing filled.
    std::optional<QColor> surface;
    // What comes, as a picture growing from `incomingScale` to full size;
    // none: the live view underneath is what comes.
    std::optional<QPixmap> incoming;
    double incomingScale = 1.0;
    // Where the outgoing picture stands in `over` (at its own size).
    QPoint outgoingAt;
    // Everything is clipped to a rectangle with these corners.
    double cornerRadius = 0;
  };
  OvCrossFade(QWidget* over, QPixmap outgoing, Look look, int durationMs);

  // 0 … 1 along the change.
  [[nodiscard]] double progress() const { return _animation.currentValue().toDouble(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap _outgoing;
  Look _look;
  QVariantAnimation _animation;
};
