#pragma once

#include "calendar/list_view/agenda_row_completion.h"
#include "calendar/search/event_search_query.h"

#include <QAbstractScrollArea>
#include <QTimer>

class Engine;

// The search results: date headers, the "无日期" section and the result rows,
// painted in one scroll area; only the rows in view are drawn. While a search
// runs over shown rows, a thin bar moves along the top edge.
class SearchResultList final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit SearchResultList(Engine& engine, QWidget* parent = nullptr);

  void setEntries(QList<SearchEntry> entries, const QString& searchText);
  void setSearching(bool searching);
  void setTopPadding(int padding);
  [[nodiscard]] const QList<SearchEntry>& entries() const { return _entries; }
  // The entry's rectangle in viewport coordinates.
  [[nodiscard]] QRectF entryRect(int index) const;
  [[nodiscard]] int entryAt(const QPointF& viewportPos) const;
  // A to-do row's completion circle (viewport coordinates), empty for others.
  [[nodiscard]] QRectF completionCircleRect(int index) const;
  // The completion a row shows (its own once its circle was ticked).
  [[nodiscard]] bool rowShowsCompleted(int index) const;

  static constexpr int kHeaderHeight = 36;

 Q_SIGNALS:
  void entryActivated(int index);
  void entryContextMenuRequested(int index, const QPoint& globalPos);
  // The Delete key on a dated result: delete it as its menu's delete does.
  void entryDeleteRequested(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void scrollContentsBy(int, int) override;

 private:
  void layoutEntries();
  void toggleCompletion(const Event& entry);

  Engine& _engine;
  QList<SearchEntry> _entries;
  QList<int> _results;  // the entries that are results, in order
  QList<int> _tops;
  int _contentHeight = 0;
  int _topPadding = 10;
  QString _searchText;
  bool _searching = false;
  QTimer _progressTimer;
  int _progressPhase = 0;
  AgendaRowCompletion _completion;
};
