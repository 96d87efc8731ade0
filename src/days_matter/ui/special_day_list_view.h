#pragma once

#include "days_matter/event_list_row.h"

#include <QAbstractScrollArea>

#include <vector>

class Engine;

// One painted list of special-day rows, or its empty hint (icon and text).
class SpecialDayListView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  SpecialDayListView(Engine& engine, QString emptyIcon, QString emptyText, QWidget* parent = nullptr);

  void setRows(std::vector<SpecialEventRow> rows);
  [[nodiscard]] const std::vector<SpecialEventRow>& rows() const { return _rows; }
  // The row's slot in viewport coordinates; empty for a bad index.
  [[nodiscard]] QRectF rowRect(int index) const;
  [[nodiscard]] int rowAt(const QPointF& viewportPos) const;

 Q_SIGNALS:
  void rowActivated(const QString& eventId);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void relayout();

  Engine& _engine;
  QString _emptyIcon;
  QString _emptyText;
  std::vector<SpecialEventRow> _rows;
  std::vector<double> _tops;
  double _contentHeight = 0;
};
