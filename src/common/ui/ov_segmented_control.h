#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class OvTween;
class OvTooltip;

// One choice of a segmented control.
struct OvSegmentedOption {
  QVariant value;
  QString label;
  OvIconSource icon;
  QString tooltip;
  std::optional<QColor> selectedColor;
  std::optional<QColor> selectedForegroundColor;
  bool enabled = true;
};

enum class OvSegmentedStyle { raised, tonal };
[[nodiscard]] QString toString(OvSegmentedStyle style);

// The pill-shaped single-choice selector: a rounded track with one segment per
// option and an indicator that slides under the chosen one. It never changes its
// own value: `onChanged` reports the choice and the screen calls `setValue`.
class OvSegmentedControl final : public OvWidget {
  Q_OBJECT

 public:
  struct Config {
    QMarginsF padding{2, 2, 2, 2};
    double height = 32;
    double trackRadius = 9;
    double indicatorRadius = 7;
    double minSegmentWidth = 0;
    double segmentPadding = 10;
    double fontSize = 13;
    bool expand = false;
    bool enabled = true;
    OvSegmentedStyle style = OvSegmentedStyle::raised;
    bool allowReselect = false;
    std::optional<QColor> trackColor;
    std::optional<QColor> unselectedColor;
  };

  OvSegmentedControl(Engine& engine, QList<OvSegmentedOption> options, QVariant value,
                     std::function<void(const QVariant&)> onChanged, Config config, QWidget* parent = nullptr);
  OvSegmentedControl(Engine& engine, QList<OvSegmentedOption> options, QVariant value,
                     std::function<void(const QVariant&)> onChanged, QWidget* parent = nullptr)
      : OvSegmentedControl(engine, std::move(options), std::move(value), std::move(onChanged), Config{}, parent) {}
  ~OvSegmentedControl() override;

  void setValue(const QVariant& value);
  void setOptions(QList<OvSegmentedOption> options);
  void setControlEnabled(bool enabled);
  void setAllowReselect(bool allow) { _config.allowReselect = allow; }
  // A screen that builds its rows again replaces its controls: call this with the
  // widgets about to go, before they go. On the next turn each control built in
  // the place of a going one (the same options, the same place among those under
  // `root`) takes up the indicator where that one drew it and slides on to its
  // own value, so a choice that rebuilt the screen still slides.
  static void handOverToSuccessors(QWidget* root, const QList<QWidget*>& going);
  [[nodiscard]] const QVariant& value() const { return _value; }
  [[nodiscard]] const QList<OvSegmentedOption>& options() const { return _options; }
  [[nodiscard]] const Config& config() const { return _config; }
  [[nodiscard]] int selectedIndex() const;  // -1 when the value matches no option
  [[nodiscard]] QRectF segmentRect(int index) const;
  [[nodiscard]] QRectF indicatorRect() const;  // where the indicator is drawn now
  [[nodiscard]] double controlHeight() const;
  [[nodiscard]] double naturalSegmentWidth(const OvSegmentedOption& option) const;
  [[nodiscard]] double naturalWidth() const;
  // Segment widths for a control `width` wide.
  [[nodiscard]] std::vector<double> segmentWidths(double width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // What a tap on segment `index` does (nothing on a disabled or, unless
  // reselecting is allowed, the chosen one).
  void tap(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void themeChanged() override;

 private:
  int segmentAt(const QPointF& pos) const;
  void syncAnimations(bool animate, QRectF from = {});
  // Slides from `drawn`, where a predecessor drew its indicator on `previous`.
  void continueFrom(const QRectF& drawn, int previous);
  QRectF targetIndicatorRect() const;

  QList<OvSegmentedOption> _options;
  QVariant _value;
  std::function<void(const QVariant&)> _onChanged;
  Config _config;
  std::vector<OvTween*> _selectedness;  // per segment, 0 … 1
  OvTween* _slide = nullptr;            // 0 … 1 from `_slideFrom` to the target
  bool _slideOverFirstLayout = false;   // a taken-up slide survives the first layout
  QRectF _slideFrom;
  int _pressed = -1;
  OvTooltip* _tooltip = nullptr;
};
