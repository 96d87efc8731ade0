#pragma once

#include "record/record_item.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class Engine;

// One tracker as a card or row shows it.
struct RecordTrackerItem {
  QString name;
  RecordItem latest;
  int count = 0;
  QColor color;
  QString icon;
  QString tag;
  bool starred = false;
  bool locked = false;
  QString daysText;
};

// One line of the search results: a tracker's header, the locked tracker's
// "验证后查看记录" row, or a matching record.
struct RecordSearchLine {
  enum Kind { header, lockedRow, hit } kind = header;
  QString name;
  QColor color;
  QString icon;
  bool locked = false;
  int rows = 0;
  RecordItem record;
};

// Where a card, row or search line sits: plain arithmetic over the width.
namespace RecordTrackerListGeometry {
inline constexpr double rowHeight = 64;
inline constexpr double rowGap = 8;
inline constexpr double gridTileHeight = 130;
inline constexpr double gridGap = 9;
[[nodiscard]] QRectF rowRect(int index, double width);
[[nodiscard]] QRectF gridRect(int index, double width);
[[nodiscard]] double searchLineHeight(const RecordSearchLine& line);
}  // namespace RecordTrackerListGeometry

// The tracker list of the records page, painted: rows or a card grid, or the
// search results; only what is in view is drawn.
class RecordTrackerList final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class Mode { list, grid, search, empty };

  RecordTrackerList(Engine& engine, QWidget* parent = nullptr);

  void setTrackers(QList<RecordTrackerItem> items, bool grid, const QString& selected);
  void setSearch(QList<RecordSearchLine> lines, const QString& keyword);
  // An empty list: the icon and the texts in the middle.
  void setEmpty(const QString& icon, const QString& text, const QString& detail = {});

  [[nodiscard]] Mode mode() const { return _mode; }
  [[nodiscard]] const QList<RecordTrackerItem>& trackers() const { return _items; }
  [[nodiscard]] const QList<RecordSearchLine>& searchLines() const { return _lines; }
  // The card, row or search line under a viewport point; -1 for none.
  [[nodiscard]] int indexAt(QPointF viewportPos) const;
  [[nodiscard]] QRectF itemRect(int index) const;  // viewport coordinates

 Q_SIGNALS:
  void trackerActivated(const QString& name, std::optional<qint64> recordId);
  void contextMenuRequested(const QString& name, QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void relayout();
  void paintRow(QPainter& p, const QRectF& r, const RecordTrackerItem& item);
  void paintCard(QPainter& p, const QRectF& r, const RecordTrackerItem& item);
  void paintSearchLine(QPainter& p, const QRectF& r, const RecordSearchLine& line);

  Engine& _engine;
  Mode _mode = Mode::empty;
  QList<RecordTrackerItem> _items;
  QList<RecordSearchLine> _lines;
  QList<double> _lineTops;
  QString _selected;
  QString _keyword;
  QString _emptyIcon, _emptyText, _emptyDetail;
  double _contentHeight = 0;
  int _pressed = -1;
};
