#pragma once

#include "common/ui/release_velocity.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// A horizontal pager: pages side by side, one in view. A sideways drag (not one
// that starts in a text field) or a sideways wheel or touchpad scroll moves it;
// on release it settles on a page — the next one after a fling or more than
// 28 % of a page, else the same one, springing back — and reports where it
// ended. The owner may change the pages around the current one and jump.
class OvPager final : public QWidget {
  Q_OBJECT

 public:
  explicit OvPager(QWidget* parent = nullptr);

  // Shows the pages in order (the pager takes none of them: the owner keeps or deletes them).
  void setPages(const QList<QWidget*>& pages);
  // The three-page form: the unit before, the current one, the one after.
  void setPages(QWidget* previous, QWidget* current, QWidget* next) { setPages(QList<QWidget*>{previous, current, next}); }
  [[nodiscard]] QWidget* page(int index) const { return index >= 0 && index < _pages.size() ? _pages[index] : nullptr; }
  [[nodiscard]] int count() const { return int(_pages.size()); }
  [[nodiscard]] double position() const { return _position; }  // 0 … count − 1
  [[nodiscard]] int pageIndex() const { return _index; }
  [[nodiscard]] bool isMoving() const { return _dragging || _wheelActive || _animation.state() == QAbstractAnimation::Running; }

  // Animates to a page; `scrollEnded` follows when it arrives.
  void animateTo(int index, int durationMs = 260);
  // Shows a page at once, without notifications.
  void jumpTo(int index);
  // Shows a position between pages at once, without notifications (a tab bar's
  // own animation driving the pages).
  void jumpToPosition(double position);

 Q_SIGNALS:
  void scrollStarted();
  void scrollUpdated();
  // The movement ended with `index` as the current page.
  void scrollEnded(int index);
  void pageChanged(int index);
  // Every step of a drag, a wheel movement or a settling animation.
  void positionChanged(double position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  void watch(QWidget* w);
  void setPosition(double position);
  void placePages();
  void settle(double velocity);
  void finishMovement();
  [[nodiscard]] double lastPosition() const { return std::max(0, count() - 1); }

  QList<QPointer<QWidget>> _pages;
  double _position = 0;
  int _index = 0;
  QVariantAnimation _animation;
  QTimer _wheelIdle;
  bool _wheelActive = false;
  // Drag state.
  bool _pressed = false;
  bool _dragging = false;
  QPointF _pressPos;
  double _pressPosition = 0;
  ReleaseVelocity _velocity;
};
