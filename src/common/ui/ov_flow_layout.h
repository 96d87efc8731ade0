#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right in runs that wrap onto further lines when the
// width runs out (a wrap of chips). Each item keeps its size hint. With the
// layout aligned right (setAlignment(Qt::AlignRight)) every run ends at the
// trailing edge, as a row of dialog buttons does.
class OvFlowLayout final : public QLayout {
 public:
  explicit OvFlowLayout(QWidget* parent = nullptr, int spacing = 6, int runSpacing = 4);
  ~OvFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  // Puts the widget at `index` among the items (at the end when out of range).
  void insertWidget(int index, QWidget* widget);
  [[nodiscard]] int count() const override { return int(_items.size()); }
  [[nodiscard]] QLayoutItem* itemAt(int index) const override { return _items.value(index); }
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& rect) override;
  [[nodiscard]] QSize sizeHint() const override { return minimumSize(); }
  [[nodiscard]] QSize minimumSize() const override;

 private:
  // Places the items in `rect` (or only measures) and returns the height used.
  int place(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> _items;
  int _spacing;
  int _runSpacing;
};
