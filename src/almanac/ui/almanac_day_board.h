#pragma once

#include "almanac/almanac_detail_data.h"

#include <QRectF>
#include <QWidget>

#include <optional>

class Engine;

// One day's page of the full almanac: the suitable/avoided box and the
// classical board (era, element, god, clash, the twelve periods, mansions,
// officers, spirits, directions, stars, void branches, 六曜 and 彭祖百忌), painted.
class AlmanacDayBoard final : public QWidget {
  Q_OBJECT

 public:
  AlmanacDayBoard(Engine& engine, QWidget* parent = nullptr);

  void setDate(int year, int month, int day);
  [[nodiscard]] const std::optional<AlmanacDetailData>& data() const { return _data; }
  // Where the cell of a board label ("吉神宜趋" …) stands, once a day is shown.
  [[nodiscard]] std::optional<QRectF> cellRect(const QString& label) const;
  // The branch of the highlighted period ("" when none is current).
  [[nodiscard]] QString currentPeriodBranch() const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  // It lays out at any width; 480 leaves its 520-wide tool dialog room for the scroll bar.
  [[nodiscard]] QSize sizeHint() const override { return {480, heightForWidth(480)}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  struct Layout;
  [[nodiscard]] Layout layoutFor(int width) const;

  Engine& _engine;
  std::optional<AlmanacDetailData> _data;
};
