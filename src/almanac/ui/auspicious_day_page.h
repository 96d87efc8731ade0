#pragma once

#include "almanac/auspicious_activity_catalog.h"
#include "calendar/calendar_manager.h"

#include <QWidget>

#include <algorithm>

#include <optional>
#include <vector>

class Engine;

// The finder's catalogue: the six categories, each a heading over a box of
// activity chips (four to a row from 360 wide, else three), painted.
class AuspiciousCatalogView final : public QWidget {
  Q_OBJECT

 public:
  explicit AuspiciousCatalogView(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  // 520 wide at most; narrower, its chips take fewer columns and show whole.
  [[nodiscard]] QSize sizeHint() const override {
    const int w = width() >= 280 ? std::min(width(), 520) : 520;
    return {w, heightForWidth(w)};
  }
  // The chip of an activity, in this view's coordinates.
  [[nodiscard]] QRectF chipRect(int category, int item) const;
  // The chips in reading order, category after category, for the keys.
  [[nodiscard]] int chipCount() const;
  [[nodiscard]] QRectF chipRectAt(int index) const;
  [[nodiscard]] const AuspiciousActivity& activityAt(int index) const;
  [[nodiscard]] int chipColumns() const;
  // What a click on the chip does.
  void choose(int index);

 Q_SIGNALS:
  void activityChosen(const AuspiciousActivity& activity);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  struct Chip {
    int category;
    int item;
    QRectF rect;
  };
  struct Layout {
    std::vector<QRectF> headings, boxes;
    std::vector<Chip> chips;
    double height = 0;
  };
  [[nodiscard]] Layout layoutFor(double width) const;
  [[nodiscard]] std::optional<Chip> chipAt(const QPointF& pos) const;

  Engine& _engine;
  std::optional<std::pair<int, int>> _hovered, _pressed;
};

// 择吉日: pick an activity to see the days that suit it.
class AuspiciousDayPage final : public QWidget {
  Q_OBJECT

 public:
  AuspiciousDayPage(Engine& engine, std::optional<DateTriple> initialDate, QWidget* parent = nullptr);

  [[nodiscard]] AuspiciousCatalogView* catalogView() const { return _catalog; }
  // Pushes the search for `activity` over this page.
  void openSearch(const AuspiciousActivity& activity);

 private:
  void applyTheme();

  Engine& _engine;
  std::optional<DateTriple> _initialDate;
  class AlmanacPageBar* _bar;
  class QScrollArea* _scroll;
  AuspiciousCatalogView* _catalog;
};
