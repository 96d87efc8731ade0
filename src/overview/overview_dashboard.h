#pragma once

#include "overview/overview_item.h"
#include "overview/overview_options.h"
#include "overview/overview_snapshot.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class CalendarItem;
class Engine;
class EventManager;
class TodoManager;

// The dashboard page's state without its screen: the layout and card options
// with their loading and serialised saving, the data snapshot and its refreshes,
// edit mode and every editing operation (resize, reorder, remove with undo,
// reset, add, card options), the cards' shown dates and range caches.
class OverviewDashboard final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* layoutKey = "overview_widget_layout_v1";
  static constexpr const char* optionsKey = "overview_widget_options_v1";
  static constexpr const char* readErrorText = "无法读取布局，重试后再编辑";
  static constexpr const char* saveErrorText = "布局未能保存，请重试";
  static constexpr const char* refreshErrorText = "主页内容暂未更新";

  OverviewDashboard(Engine& engine, EventManager& events, TodoManager& todos, QObject* parent = nullptr);
  ~OverviewDashboard() override;


  // --- state (read by the page) ---
  [[nodiscard]] const QList<OverviewItem>& items() const { return _items; }
  [[nodiscard]] const OverviewOptions::Map& options() const { return _options; }
  [[nodiscard]] OverviewOptions optionsFor(const QString& id) const { return OverviewOptionsMap::value(_options, id); }
  [[nodiscard]] const OverviewSnapshot& snapshot() const { return _snapshot; }
  [[nodiscard]] int revision() const { return _revision; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool editing() const { return _editing; }
  [[nodiscard]] bool dragging() const { return _dragging; }
  [[nodiscard]] bool active() const { return _active; }
  [[nodiscard]] bool refreshPending() const { return _refreshPending; }
  [[nodiscard]] const std::optional<QString>& layoutError() const { return _layoutError; }
  [[nodiscard]] const std::optional<QString>& refreshError() const { return _refreshError; }
  // The load failed: nothing can be changed until a retried load succeeds.
  [[nodiscard]] bool readFailed() const;
  [[nodiscard]] std::optional<DateTime> cardDate(const QString& id) const;
  [[nodiscard]] const std::optional<DateTime>& birthday() const { return _birthday; }
  [[nodiscard]] int lifeYears() const { return _lifeYears; }
  [[nodiscard]] DateTime now() const;

  // --- loading, saving, refreshing ---
  void load();
  // Shows the layout at once and queues its write (both keys, layout first);
  // false when refused (the load failed).
  bool save(const QList<OverviewItem>& items);
  void refresh();
  // The change sources' road: one capture per event-loop turn however many
  // sources notify in it.
  void requestRefresh();
  void loadProgress();
  // The minute clock: a new minute of the same day re-times the snapshot; a new
  // day recaptures.
  void minuteTick();
  // The banner's "重试".
  void retry();

  // --- activity and edit mode ---
  void setActive(bool active);
  void setEditing(bool editing);
  void toggleEditing() { setEditing(!_editing); }
  void setDragging(bool dragging);

  // --- editing ---
  enum class Move { before, after, first };
  void chooseSize(const OverviewItem& item, OverviewSize size);
  void move(const OverviewItem& item, Move move);
  void remove(const OverviewItem& item);
  void reset();
  // From the gallery: appends a card not yet on the board; true when added.
  bool add(const OverviewItem& item);
  // Options reported by a card's settings opened while the shift account was
  // `accountAtOpen`; dropped when the account changed since.
  bool applyOptions(const OverviewItem& item, const OverviewOptions& options, const QString& accountAtOpen);
  void setCardDate(const QString& id, const DateTime& date);
  // The calendar card's items of a range (a small cache per card; the drag copy
  // answers from the cache only).
  [[nodiscard]] QList<std::shared_ptr<CalendarItem>> projectCalendar(const OverviewItem& item, const DateTime& start,
                                                                     const DateTime& end, bool isFeedback);
  [[nodiscard]] int cachedRangeCount(const QString& id) const { return int(_rangeCache.value(id).size()); }

  // The card highlighted after it was located, for 3 s.
  [[nodiscard]] const std::optional<QString>& highlightId() const { return _highlightId; }
  void locate(const QString& id);

  struct UndoOffer {
    QString text;
    std::function<void()> undo;
  };

 Q_SIGNALS:
  // Anything the page shows changed.
  void changed();
  // A card should be scrolled to (and is highlighted).
  void locateRequested(const QString& id);
  // Removal and reset offer an undo; a newer offer replaces the older one.
  void undoOffered(const OverviewDashboard::UndoOffer& offer);

 private:
  struct SaveStep {
    int sequence = 0;
    std::optional<QString> layoutText;   // none: the key is not written
    std::optional<QString> optionsText;
    bool reportsOutcome = true;  // false for the load's repairs
  };
  void enqueue(SaveStep step);
  void runNextStep();

  Engine& _engine;
  EventManager& _events;
  TodoManager& _todos;

  OverviewOptions::Map _options;
  int _revision = 0;
  QHash<QString, DateTime> _cardDates;
  // Per card: ranges in insertion order.
  QHash<QString, QList<std::pair<QString, QList<std::shared_ptr<CalendarItem>>>>> _rangeCache;
  QList<OverviewItem> _items = OverviewItem::defaults();
  OverviewSnapshot _snapshot;
  bool _loading = true;
  bool _editing = false;
  bool _dragging = false;
  bool _active = false;
  bool _refreshPending = false;
  bool _refreshScheduled = false;
  std::optional<QString> _layoutError;
  std::optional<QString> _refreshError;
  std::optional<QString> _highlightId;
  QTimer* _highlightTimer;
  std::deque<SaveStep> _steps;
  bool _stepRunning = false;
  int _saveSequence = 0;
  std::optional<DateTime> _birthday;
  int _lifeYears = 79;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
