#pragma once

#include "calendar/year_view/mini_calendar_model.h"
#include "common/ui/ov_widget.h"
#include "record/record_item.h"
#include "time/date_time.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QLineF>
#include <QPointer>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class RecordManager;

// Where the history content puts its parts (content coordinates): the plain
// layout of the statistics, the heat map and the timeline for a width.
struct RecordDetailLayout {
  struct Entry {
    QRectF card;
    QRectF connector;  // empty for the last record
    double opacity = 1;
    bool focus = false;
  };
  QRectF stats;
  QRectF heatHeader;
  QRectF heatBack, heatForward, heatToggle;
  QList<QRectF> months;  // newest month first
  QRectF timelineHeader;
  QList<Entry> entries;
  double height = 0;
};

// The rail beside one timeline card (its column's centre at `railX`): a short line
// down to the dot (none for the newest record), the dot (the newest: a ring of 18
// around a dot of 10; the others a dot of 8) and a line from under it to the card's
// bottom (none for the oldest).
struct RecordTimelineRail {
  std::optional<QLineF> above;
  QPointF dot;
  double dotRadius = 4;
  double ringRadius = 0;  // 0: no ring
  std::optional<QLineF> below;

  [[nodiscard]] static RecordTimelineRail of(double railX, const QRectF& card, bool newest, bool oldest);
};

// The history of one tracker: statistics, comparison cards, the six-month
// heat map and the timeline of every record; painted as one scrolling area.
class RecordDetailView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  RecordDetailView(Engine& engine, QWidget* parent = nullptr);

  // What the view shows, set by its page on every change.
  QString name;
  QList<RecordItem> records;  // newest first
  QColor accent;
  QColor heatColor;
  std::optional<qint64> focusRecordId;
  DateTime currentMonth;
  bool heatmapExpanded = true;
  std::function<void(const RecordItem&)> onEditRecord;
  std::function<void()> onToggleHeatmap;
  std::function<void(DateTime)> onMoveHeatmap;

  void refresh();
  [[nodiscard]] const RecordDetailLayout& layoutInfo() const { return _layout; }
  // How many records each day holds (by DateTime::daysFromCivil): the month cards' tint.
  [[nodiscard]] static QHash<qint64, int> recordsPerDay(const QList<RecordItem>& records);
  // Brings the focus record's card to 12 % of the view from the top.
  void scrollToFocus();
  void click(QPointF contentPos);
  // The tool tip at a point of the content ("收起日历" / "展开日历" on the heat map's toggle).
  [[nodiscard]] QString toolTipAt(QPointF contentPos) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool viewportEvent(QEvent* event) override;

 private:
  [[nodiscard]] RecordDetailLayout computeLayout(double width) const;
  // The rest, work and lunar-month marks of a month card, worked out once a month.
  const std::array<mini_calendar::DayMarks, 42>& monthMarks(int year, int month);

  Engine& _engine;
  RecordDetailLayout _layout;
  QHash<qint64, std::array<mini_calendar::DayMarks, 42>> _monthMarks;
};

// The tracker's history page. The embedded form of the records page's detail
// pane has its actions in a header row over the content; the page of its own
// (the dashboard's) has them in an app bar, with floating buttons at the bottom
// right.
class RecordDetailPage final : public OvWidget {
  Q_OBJECT

 public:
  RecordDetailPage(Engine& engine, QString recordName, bool embedded, std::optional<qint64> focusRecordId,
                   QWidget* parent = nullptr);
  ~RecordDetailPage() override;

  void setLeading(QWidget* leading);
  [[nodiscard]] const QString& recordName() const { return _recordName; }
  [[nodiscard]] RecordDetailView* view() const { return _view; }
  [[nodiscard]] QWidget* header() const { return _header; }
  // The page of its own: its app bar, and its floating check-in or add button.
  [[nodiscard]] QWidget* appBar() const { return _appBar; }
  [[nodiscard]] QWidget* floatingAction() const { return _fab; }
  [[nodiscard]] bool isAiRunning() const { return _isAiRunning; }

  void _toggleStar();
  // Locks at once; unlocking asks for authentication first.
  void _setLock(bool lock);
  void _deleteCategory();
  void _handleExportCsv();
  void _showTagEditor();
  void _showIconColorEditor();
  void _openCreateRecordForm(bool isCheckIn, std::optional<RecordItem> templateRecord, bool isNewRecord,
                             std::function<void(bool)> done = {});
  // Reads the store when it writes, so a second click on the same day only tells.
  void _quickCheckIn();
  void _openChart();
  void _openRecordAiMenu();
  void _handleRecordAiAction(int action);
  // The assistant's button: only with the AI service installed and switched on.
  [[nodiscard]] QWidget* aiButton() const { return _aiButton; }
  [[nodiscard]] class RecordAiResultPanel* aiPanel() const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void rebuild();
  void placeAiButton();
  void rebuildHeader(const QList<RecordItem>& records);
  void rebuildAppBar(const QList<RecordItem>& records);
  [[nodiscard]] class OvButton* makeTitleTrigger(const RecordCategory& c, int box, int iconSize, double fontSize);
  [[nodiscard]] QWidget* makeFloatingButton(const QString& icon, const QString& tooltip, std::function<void()> onPressed);
  void showMoreMenu(QWidget* anchor, bool withStarAndLock);
  void pushChart();
  [[nodiscard]] bool isPhone() const;

  RecordManager& _records;
  QString _recordName;
  bool _embedded;
  std::optional<qint64> _focusRecordId;
  QPointer<QWidget> _leading;
  QVBoxLayout* _column = nullptr;
  QWidget* _header = nullptr;
  QWidget* _appBar = nullptr;
  QWidget* _fab = nullptr;
  RecordDetailView* _view = nullptr;
  QWidget* _aiButton = nullptr;
  QPointer<class RecordAiResultPanel> _aiPanel;
  DateTime _currentDate;
  bool _isHeatmapExpanded = true;
  bool _isAiRunning = false;
  bool _checkInRunning = false;
  bool _focusDone = false;
  bool _rebuildQueued = false;
  bool _builtForPhone = false;  // the layout the app bar was built for
};
