#pragma once

#include "calendar/list_view/agenda_row_completion.h"
#include "calendar/list_view/event_list_controller.h"
#include "sharing/calendar_share_basket.h"
#include "calendar/month_grid/ui/calendar_view_stores.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>

#include <optional>

class Engine;
class EventManager;
class QVariantAnimation;
class TodoManager;
struct EventListItemOptions;

// The agenda list: an endless vertical list of day groups, each a sticky
// header over the rows of the entries that start that day. One painted scroll
// area; only the groups in view are drawn. It loads windows of months from the
// event store around the shown date, grows them while the user scrolls near
// either end, and reports the day at the top of the viewport.
class EventListView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct Options {
    bool isPreview = false;
    bool shareSelectionMode = false;
    // The stores listed (a preview's own); none: the engine's (no to-dos in a preview).
    EventManager* eventManager = nullptr;
    TodoManager* todoManager = nullptr;
  };
  EventListView(Engine& engine, const DateTime& initialDate, Options options, QWidget* parent = nullptr);
  EventListView(Engine& engine, const DateTime& initialDate, QWidget* parent = nullptr)
      : EventListView(engine, initialDate, Options{}, parent) {}
  ~EventListView() override;

  // Reloads around the anchor (else the last shown day, else the initial date).
  void updateUI(std::optional<DateTime> anchorDate = std::nullopt, bool jumpToAnchor = false,
                bool keepScrollOffset = true);
  void jumpToDate(const DateTime& date);
  void returnToday();
  // One viewport height later or earlier, animated over 300 ms.
  void onNext();
  void onPrevious();

  [[nodiscard]] const EventListController& controller() const { return *_controller; }
  [[nodiscard]] std::optional<DateTime> shownDate() const { return _controller->fallbackDate; }
  // The content offset of the viewport's top.
  [[nodiscard]] int scrollOffset() const;
  // Where a group and a row are on screen (viewport coordinates), for hit tests.
  [[nodiscard]] std::optional<QRectF> headerRect(const QString& dayKey) const;
  [[nodiscard]] std::optional<QRectF> rowRect(const QString& entryId) const;
  // A to-do row's completion circle and a row's share checkbox, when shown.
  [[nodiscard]] std::optional<QRectF> completionCircleRect(const QString& entryId);
  [[nodiscard]] std::optional<QRectF> shareCheckboxRect(const QString& entryId);
  // The completion a row shows (its own once its circle was ticked).
  [[nodiscard]] bool rowShowsCompleted(const QString& entryId) const;
  [[nodiscard]] bool isProgrammaticScroll() const { return _isProgrammaticScroll; }

 Q_SIGNALS:
  // The list settled on a day (the day at the top of the viewport).
  void showDateChanged(int year, int month, int day);
  // A row was clicked: open the entry.
  void entryActivated(const Event& event);
  // A row was right-clicked, at a global position.
  void entryContextMenuRequested(const Event& event, const QPoint& globalPos);
  // The Delete key on an entry: delete it as its menu's delete does.
  void entryDeleteRequested(const Event& event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  enum class Direction { idle, earlier, later };
  struct Hit {
    QString key;
    int row = -1;  // -1: the header
  };
  void updateScrollRange();
  void onReloadFinished(std::optional<DateTime> jumpDate, bool jumpToAnchor, bool keepScrollOffset);
  std::optional<DateTime> scrollToDay(const DateTime& day);
  void syncVisibleDate(std::optional<DateTime> fallbackDate);
  void notifyShowDate(const DateTime& day);
  void handleScroll(Direction direction);
  void onScrollEnded();
  void animateBy(int delta, Direction direction);
  [[nodiscard]] int bottomPadding() const;
  [[nodiscard]] std::optional<Hit> hitAt(const QPointF& pos) const;
  [[nodiscard]] QList<Event> loadRange(const DateTime& start, const DateTime& end);
  void paintHeader(QPainter& p, const QRectF& rect, const QString& key);
  void onGroupsChanged();
  [[nodiscard]] const Event* entryAt(const Hit& hit) const;
  // The entry of the keys' row (the entries of every day in order), or null.
  [[nodiscard]] const Event* entryOfRow(int row) const;
  // Where the row of a place is painted now, in viewport coordinates.
  [[nodiscard]] QRectF placeRect(const EventListGroups::Place& place) const;
  [[nodiscard]] EventListItemOptions baseRowOptions() const;
  void applyRowState(EventListItemOptions& options, const Event& entry);
  [[nodiscard]] EventListItemOptions rowOptions(const Event& entry);
  // The share basket's item for an entry, none when it cannot be shared.
  [[nodiscard]] CalendarShareBasket::ItemPtr shareItem(const Event& entry);
  void toggleShare(const Event& entry);
  void toggleCompletion(const Event& entry);
  void paintEmptyState(QPainter& p);

  Engine& _engine;
  CalendarViewStores _stores;
  EventManager& _eventManager;
  TodoManager* _todoManager;
  Options _options;
  DateTime _initialDate;
  EventListController* _controller;
  int _pendingOffset = 0;
  bool _isProgrammaticScroll = false;
  Direction _lastUserScrollDirection = Direction::idle;
  int _lastOffset = 0;
  QTimer _scrollEndTimer;
  QPointer<QVariantAnimation> _animation;
  AgendaRowCompletion _completion;
  // Share items of the entries asked for so far; rebuilt after each load.
  QHash<QString, CalendarShareBasket::ItemPtr> _shareItems;
};
