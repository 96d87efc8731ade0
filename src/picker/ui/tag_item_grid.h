#pragma once

#include "common/ui/painted_rows_accessible.h"

#include "common/ui/ov_widget.h"
#include "picker/tag_item.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

class QPainter;
class ThemeProvider;

#include <functional>
#include <optional>

// How far each chip of a painted tag list shows as selected (0 … 1): it follows
// the chip's selected state over TagItemGrid::kLookMs, repainting `view` each
// frame while a chip moves; at once with animations off. A chip first asked for
// stands as it is.
class TagChipLooks final {
 public:
  TagChipLooks(ThemeProvider& themes, QWidget* view);
  [[nodiscard]] double amount(const QString& id, bool selected);
  // The amount shown now, without starting anything.
  [[nodiscard]] double shown(const QString& id, bool selected) const;
  // Stops the frames once nothing moves (call after a paint).
  void settle();

 private:
  struct Fade {
    double from = 0;
    double to = 0;
    qint64 startMs = 0;
  };
  [[nodiscard]] double at(const Fade& f) const;
  ThemeProvider& _themes;
  QHash<QString, Fade> _fades;
  QElapsedTimer _clock;
  QTimer _frame;
};

// Rows of equal-width tag chips. It only shows the items and reports taps and
// long presses; what they mean is the owner's business.
class TagItemGrid final : public OvWidget {
  Q_OBJECT

 public:
  struct Config {
    QString highlight;
    bool showCount = false;
    bool showColor = false;
    int columns = 5;
    std::optional<double> minItemWidth;
    double spacing = 8;
    double runSpacing = 8;
    Qt::Alignment textAlign = Qt::AlignLeft;
    std::function<void(const TagItemPtr&)> onTap;
    std::function<void(const TagItemPtr&)> onLongPress;
    // Reached by Tab: the arrows move a current chip (across and down the
    // rows, Home and End to the ends), Space or Return taps it.
    bool keys = false;
  };
  static constexpr double kChipHeight = 38;
  // How one chip is drawn: what the grid's config says about it.
  struct ChipStyle {
    QString highlight;
    bool showCount = false;
    bool showColor = false;
    Qt::Alignment textAlign = Qt::AlignLeft;
  };
  // Draws one chip in `rect` as the grid does, for a painted list that lays its
  // chips out by the grid's rule (TagGridLayout) instead of holding a grid.
  // `selected` (0 … 1) draws the chip on its way between the two looks; none:
  // as the item's `select` says.
  static void paintChip(QPainter& p, const ThemeProvider& themes, const QRectF& rect, const TagItem& item,
                        const ChipStyle& style, std::optional<double> selected = std::nullopt);
  // A chip's look moves to a new selected state over this long.
  static constexpr int kLookMs = 180;

  TagItemGrid(Engine& engine, std::vector<TagItemPtr> items, Config config, QWidget* parent = nullptr);

  void setItems(std::vector<TagItemPtr> items);
  void setHighlight(const QString& highlight);
  [[nodiscard]] const std::vector<TagItemPtr>& items() const { return _items; }
  [[nodiscard]] int columnCount() const;
  [[nodiscard]] QRectF chipRect(int index) const;

  // What a screen reader hears: a button per chip, "标签 " and the name, with
  // its selected state and a press that taps it.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Grouping;
  [[nodiscard]] QWidget* accessibleSurface() { return this; }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  [[nodiscard]] int indexAt(const QPointF& pos) const;
  TagChipLooks _looks;
  std::vector<TagItemPtr> _items;
  Config _config;
  QTimer _longPress;
  int _pressed = -1;
  bool _longPressed = false;
  int _current = 0;  // the chip the keys are on

 public:
  [[nodiscard]] int currentIndex() const { return _current; }
  // The shown selected amount of chip `index` (tests).
  [[nodiscard]] double shownSelection(int index) const;
};
