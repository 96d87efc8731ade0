#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QColor>
#include <QList>
#include <QPointer>

#include <functional>

class QVariantAnimation;

// One action revealed by swiping a list row sideways.
struct OvSwipeAction {
  QColor color;
  OvIconSource icon;
  QString label;
  std::function<void()> onTap;
  bool fullSwipe = false;
  static constexpr double width = 68;
};

[[nodiscard]] OvSwipeAction ovSwipeAction(const QColor& color, OvIconSource icon, const QString& label,
                                          std::function<void()> onTap, bool fullSwipe = false);

// Geometry of an action's content for a row height h.
struct OvSwipeActionMetrics {
  double circle;  // diameter, 0.8 h clamped to 16 … 40
  double icon;    // 0.5 × circle clamped to 10 … 20
  bool showLabel; // rows of at least 58
  static OvSwipeActionMetrics forRowHeight(double h);
};

// A list cell whose trailing actions slide in when the row is dragged toward the
// leading edge (or opened from its context menu); a tap on an action closes the
// cell and runs it.
class OvSwipeCell final : public OvWidget {
  Q_OBJECT

 public:
  OvSwipeCell(Engine& engine, QWidget* content, QList<OvSwipeAction> actions, QWidget* parent = nullptr);

  void setActions(QList<OvSwipeAction> actions);
  [[nodiscard]] const QList<OvSwipeAction>& actions() const { return _actions; }
  [[nodiscard]] bool isOpen() const { return _offset > 0.5; }
  [[nodiscard]] double revealWidth() const { return OvSwipeAction::width * _actions.size(); }
  void open();
  void close();
  [[nodiscard]] QWidget* content() const { return _content; }
  [[nodiscard]] QRectF actionRect(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setOffset(double offset);
  void animateOffset(double to);

  QWidget* _content;
  QList<OvSwipeAction> _actions;
  double _offset = 0;
  QVariantAnimation* _animation;
  bool _dragging = false;
  QPointF _pressPos;
  double _pressOffset = 0;
};
