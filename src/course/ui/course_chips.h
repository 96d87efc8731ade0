#pragma once

#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"

#include <QSet>
#include <QStringList>

#include <functional>

// Toggle chips of the timetable forms: wrapped pills (reminders, custom weeks,
// subjects) or one framed bar of equal buttons (the weekdays). The owner keeps
// the selection: a tap reports the chip and the owner calls `setSelected`.
class CourseChips final : public OvWidget {
  Q_OBJECT

 public:
  // `stages`: a bar whose chosen button is tinted and outlined in the primary
  // colour, labels 14 (the subject picker's education stages).
  enum class Style { pills, bar, stages };
  CourseChips(Engine& engine, QStringList labels, QSet<int> selected, Style style, std::function<void(int)> onTap,
              QWidget* parent = nullptr);
  void setSelected(QSet<int> selected);
  // Bar buttons with a Material icon (17) before each label, and another bar height.
  void setIcons(QStringList icons);
  void setBarHeight(double height);
  [[nodiscard]] const QStringList& icons() const { return _icons; }
  [[nodiscard]] const QSet<int>& selected() const { return _selected; }
  // How much of the chosen look the chip `index` shows now (0 none, 1 all): a
  // stage bar's fill moves to the chosen button over `stageFadeMs`, easing out.
  [[nodiscard]] double selection(int index) const;
  static constexpr int stageFadeMs = 180;
  [[nodiscard]] QRectF chipRect(int index) const;
  void tap(int index);

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return QSize(60, _style == Style::pills ? 32 : 40); }

  // The chip the keys act on (the arrows, Home and End move it; Space and Return tap it), or -1.
  [[nodiscard]] int current() const { return _current; }
  void setCurrent(int index);
  // Each chip is a button for a screen reader, with its label and selected state.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Grouping;
  [[nodiscard]] QWidget* accessibleSurface() { return this; }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;

 private:
  [[nodiscard]] QList<QRectF> layoutFor(double width) const;
  QStringList _labels;
  QStringList _icons;
  double _barHeight = 40;
  QSet<int> _selected;
  QSet<int> _fading;  // the stage buttons chosen before the change that runs
  class QVariantAnimation* _fade = nullptr;
  double _fadeProgress = 1;
  Style _style;
  std::function<void(int)> _onTap;
  int _current = -1;
};
