#pragma once

#include "common/ui/ov_widget.h"
#include "record/record_list_rules.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <optional>

class DesktopListDetail;
class QHBoxLayout;
class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;
class RecordDetailPage;
class RecordManager;
class RecordTrackerList;
struct RecordTemplate;

// The overview of the detail pane (no tracker selected) or the first-use screen
// (no tracker at all): painted, with its chips, tiles and templates as targets.
class OvSideScrollArea;

class RecordOverviewView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class Kind { overview, quickStart };
  struct Target {
    QRectF rect;  // content coordinates
    QString id;   // "chip:today", "tag:健康", "template:早起打卡", "new"
    std::function<void()> action;
    QString label;  // what it shows, for a screen reader
    QString icon;   // the icon a chip wears
  };

  RecordOverviewView(Engine& engine, Kind kind, QWidget* parent = nullptr);
  // What the overview shows; read again on every refresh.
  std::function<RecordOverviewCounts()> counts;
  std::function<RecordListFilters()> filters;
  std::function<void(const QString& id)> onTarget;

  void refresh();
  [[nodiscard]] const QList<Target>& targets() const { return _targets; }
  // Runs the target of that id, as a click would.
  bool activate(const QString& id);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  double layout(QPainter* p);  // paints when given a painter; the content height
  void placeStrip();

  Engine& _engine;
  Kind _kind;
  QList<Target> _targets;
  // The overview's template strip and where it lies in the content.
  OvSideScrollArea* _strip = nullptr;
  QRectF _stripRect;
};

// The records page, the home page's "record" tab: the tracker list beside the
// selected tracker's history, or the overview while none is selected; the
// first-use screen while no tracker exists. (The window is never narrower than
// 900, so the phone frame never shows.)
class RecordListPage : public OvWidget {
  Q_OBJECT

 public:
  explicit RecordListPage(Engine& engine, QWidget* parent = nullptr);
  ~RecordListPage() override;

  // The home page's search box, trimmed on every change ("" when cleared).
  void updateSearchKeyword(const QString& keyword);
  // A clear of the filters emptied the keyword: the box it came from is emptied too.
  std::function<void()> onSearchCleared;

  [[nodiscard]] const RecordListFilters& filters() const { return _filters; }
  [[nodiscard]] std::optional<QString> selectedRecordName() const { return _selectedRecordName; }
  [[nodiscard]] std::optional<qint64> selectedRecordId() const { return _selectedRecordId; }
  [[nodiscard]] RecordTrackerList* trackerList() const { return _list; }
  [[nodiscard]] QWidget* filterBar() const { return _filterBar; }
  [[nodiscard]] RecordOverviewView* overview() const { return _overview; }
  [[nodiscard]] RecordOverviewView* quickStart() const { return _quickStart; }
  [[nodiscard]] RecordDetailPage* detailPage() const;
  [[nodiscard]] bool showsQuickStart() const;

  // Opens a tracker: asks for authentication first when it is locked.
  void _onRecordTap(const QString& name, std::optional<qint64> targetRecordId = std::nullopt);
  void setFilters(const RecordListFilters& filters);
  // "清除" and the banner's clear: every filter and the keyword go, and the search box empties.
  void clearFilters();
  // The tracker menu at a global point.
  void _showDesktopRecordContextMenu(QPoint globalPos, const QString& name);
  void _showSetTagDialog(const QString& name, const QString& currentTag);
  void _deleteRecordCategory(const QString& name, std::function<void()> finished = {});
  void _showRecordAppearanceEditor(const QString& name);
  // "锁定" locks at once; "解除锁定" asks first. Acts on what the menu showed,
  // never flipping a lock set meanwhile.
  void _setLockFromMenu(const QString& name, bool lock);
  void openNewRecordForm(const std::optional<RecordTemplate>& preset);
  // The header's import: rebuilds when records were stored.
  void _handleImportCsv();

 protected:
  void themeChanged() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void rebuildListPane();
  void rebuildHeader();
  // How the header shares the pane's width (DesktopListHeaderLayout's answer).
  struct HeaderShape {
    bool wrapViews = false, compactViews = false;
    double leadingWidth = 0;
    bool operator==(const HeaderShape&) const = default;
  };
  [[nodiscard]] HeaderShape headerShape() const;
  void rebuildDetail();
  [[nodiscard]] QWidget* makeSidebarToggle(QWidget* parent);

  RecordManager& _records;
  RecordListFilters _filters;
  std::optional<QString> _selectedRecordName;
  std::optional<qint64> _selectedRecordId;
  QString _detailKey;

  QStackedLayout* _stack = nullptr;
  DesktopListDetail* _split = nullptr;
  QWidget* _listPane = nullptr;
  QVBoxLayout* _listPaneLayout = nullptr;
  QWidget* _header = nullptr;
  HeaderShape _headerShape;  // what the header was built for
  QWidget* _filterBar = nullptr;
  QWidget* _filterHairline = nullptr;
  QWidget* _banner = nullptr;
  RecordTrackerList* _list = nullptr;
  QStackedWidget* _detailStack = nullptr;
  QWidget* _overviewPane = nullptr;
  RecordOverviewView* _overview = nullptr;
  QPointer<RecordDetailPage> _detail;
  RecordOverviewView* _quickStart = nullptr;
  bool _rebuildQueued = false;
};
