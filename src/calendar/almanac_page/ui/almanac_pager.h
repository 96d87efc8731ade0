#pragma once

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>

// A horizontal pager of exactly three pages (the unit before, the current one,
// the one after). A drag or a sideways wheel moves it; on release it settles on
// a page and reports the page at the end of the movement. The owner then puts
// new pages around the new current one and jumps back to page 1.
class AlmanacPager final : public QWidget {
  Q_OBJECT

 public:
  explicit AlmanacPager(QWidget* parent = nullptr);

  // Shows the three pages (the pager takes none of them: the owner keeps or deletes them).
  void setPages(QWidget* previous, QWidget* current, QWidget* next);
  [[nodiscard]] QWidget* page(int index) const { return _pages[size_t(index)]; }
  [[nodiscard]] double position() const { return _position; }  // 0 … 2, 1 is centred
  [[nodiscard]] int pageIndex() const { return _index; }
  [[nodiscard]] bool isMoving() const { return _dragging || _animation.state() == QAbstractAnimation::Running; }

  // Animates to a page; `scrollEnded` follows when it arrives.
  void animateTo(int index, int durationMs = 260);
  // Shows a page at once, without notifications.
  void jumpTo(int index);

 Q_SIGNALS:
  void scrollStarted();
  void scrollUpdated();
  // The movement ended with `index` as the current page.
  void scrollEnded(int index);
  void pageChanged(int index);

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

  std::array<QPointer<QWidget>, 3> _pages;
  double _position = 1;
  int _index = 1;
  QVariantAnimation _animation;
  QTimer _wheelIdle;
  bool _wheelActive = false;
  // Drag state.
  bool _pressed = false;
  bool _dragging = false;
  QPointF _pressPos;
  double _pressPosition = 1;
  qint64 _lastMoveMs = 0;
  double _lastX = 0;
  double _velocity = 0;  // px per second
};
