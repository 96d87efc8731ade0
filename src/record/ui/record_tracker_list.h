#pragma once

#include "record/record_item.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>

class Engine;
class OvTween;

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
// A hit's subtitle takes one or two lines (`subtitleLines`).
[[nodiscard]] double searchLineHeight(const RecordSearchLine& line, int subtitleLines = 1);
inline constexpr double searchSubtitleLineHeight = 18;

// The cross-fade between rows and cards at progress t (0 to 1 over 220 ms):
// the incoming view fades in on an ease-out-cubic curve while it grows from
// 0.985 to full size; the outgoing one leaves the same way backwards on an
// ease-in-cubic curve.
struct SwitchFrame {
  double incomingOpacity = 1;
  double incomingScale = 1;
  double outgoingOpacity = 0;
  double outgoingScale = 0.985;
};
[[nodiscard]] SwitchFrame switchFrame(double t);
inline constexpr int switchDurationMs = 220;
// A card's or row's fill and border move to or from the selected look over 160 ms.
inline constexpr int selectionDurationMs = 160;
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
  // How far the cross-fade of a view change and the move of the selected look
  // have come, 0 to 1 (1 when none is running).
  [[nodiscard]] double switchProgress() const;
  [[nodiscard]] double selectionProgress() const;
  // How selected a tracker's card or row looks now, 0 to 1.
  [[nodiscard]] double selectedLook(const QString& name) const;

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
  void paintContent(QPainter& p);
  void paintRow(QPainter& p, const QRectF& r, const RecordTrackerItem& item);
  void paintCard(QPainter& p, const QRectF& r, const RecordTrackerItem& item);
  void paintSearchLine(QPainter& p, const QRectF& r, const RecordSearchLine& line);
  [[nodiscard]] static QString hitDateText(const RecordItem& rec);
  [[nodiscard]] double hitTextWidth(const RecordItem& rec, double lineWidth) const;
  [[nodiscard]] int hitSubtitleLines(const RecordSearchLine& line, double lineWidth) const;

  Engine& _engine;
  Mode _mode = Mode::empty;
  QList<RecordTrackerItem> _items;
  QList<RecordSearchLine> _lines;
  QList<double> _lineTops;
  QList<double> _lineHeights;  // of the search lines, with their subtitles' lines
  QString _selected;
  QString _previousSelected;
  QString _keyword;
  QString _emptyIcon, _emptyText, _emptyDetail;
  double _contentHeight = 0;
  int _pressed = -1;
  QPixmap _outgoing;  // the view that fades out, as it was last drawn
  OvTween* _switch;
  OvTween* _selection;
};
