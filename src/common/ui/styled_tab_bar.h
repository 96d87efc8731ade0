#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>

#include <vector>

// The selection shared by a tab bar and its tabbed content: a settled index and a
// continuous position that moves while the selection animates.
class OvTabController final : public QObject {
  Q_OBJECT

 public:
  OvTabController(int length, int initialIndex = 0, QObject* parent = nullptr);

  [[nodiscard]] int length() const { return _length; }
  [[nodiscard]] int index() const { return _index; }
  [[nodiscard]] double position() const { return _position; }
  [[nodiscard]] bool indexIsChanging() const { return _animation.state() == QAbstractAnimation::Running; }
  // Moves to `index` over `durationMs` (0: at once); `indexChanged` fires once settled.
  void animateTo(int index, int durationMs = 300);
  void setIndex(int index) { animateTo(index, 0); }
  // Follows pages being dragged: moves the position (between tabs too) and
  // leaves the index; a settled drag then calls `animateTo`.
  void offsetTo(double position);

 Q_SIGNALS:
  void positionChanged(double position);
  void indexChanged(int index);

 private:
  void setPosition(double p);

  int _length;
  int _index;
  double _position;
  QVariantAnimation _animation;
};

// The app's segmented tab switch: a rounded track with one slot per tab and a pill
// that follows the controller's position.
class OvTween;

class StyledTabBar final : public OvWidget {
  Q_OBJECT

 public:
  StyledTabBar(Engine& engine, OvTabController* controller, QStringList tabs, QList<OvIconSource> icons = {},
               bool fitContent = false, bool bordered = false, QWidget* parent = nullptr);

  void setController(OvTabController* controller);
  [[nodiscard]] OvTabController* controller() const { return _controller; }
  [[nodiscard]] const QStringList& tabs() const { return _tabs; }
  [[nodiscard]] const QList<OvIconSource>& icons() const { return _icons; }
  // What a click on tab `index` does: moves the selection there.
  void choose(int index);

  struct Metrics {
    double height, pad, inset, fontSize, trackRadius, iconSize, restingAlpha;
  };
  [[nodiscard]] Metrics metrics() const;
  // Full and displayed widths of every tab for a maximum width (negative: unbounded).
  [[nodiscard]] std::vector<double> fullWidths(double maxWidth) const;
  [[nodiscard]] std::vector<double> displayedWidths(double maxWidth) const;
  [[nodiscard]] double barWidth(double maxWidth) const;
  // The pill's rectangle in the content box (x from the first slot) for displayed widths.
  [[nodiscard]] static QRectF pillSlot(const std::vector<double>& widths, double position);
  [[nodiscard]] QRectF slotRect(int index) const;  // in widget coordinates
  // In content-fitted tabs with icons: how far tab `index` shows its label
  // form (0 the icon alone, 1 icon and label); the forms cross-fade over 180 ms.
  [[nodiscard]] double labelForm(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void themeChanged() override;

 private:
  [[nodiscard]] double selectedness(int i) const;
  [[nodiscard]] double maxWidthForLayout() const;
  // Starts the cross-fade of every tab whose form changes with the position.
  void syncForms(bool animate);

  QPointer<OvTabController> _controller;
  QStringList _tabs;
  QList<OvIconSource> _icons;
  bool _fitContent;
  bool _bordered;
  std::vector<OvTween*> _forms;  // per tab: 1 the label form shows
};
