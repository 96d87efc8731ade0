#pragma once

#include "common/ui/ov_widget.h"
#include "sync/engine/sync_status_panel_model.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

class QLabel;
class QVBoxLayout;
class OvButton;

// The list of the panel: one painted card per queued change, or the empty
// state when there is none. Rows show their actions while the pointer is over them.
class SyncQueueListView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit SyncQueueListView(Engine& engine, QWidget* parent = nullptr);

  void setRows(QList<SyncPanelRow> rows, SyncPanelEmpty empty);
  [[nodiscard]] const QList<SyncPanelRow>& rows() const { return _rows; }
  [[nodiscard]] const SyncPanelEmpty& emptyState() const { return _empty; }
  // Each row's status line count, as laid out for the current width.
  [[nodiscard]] const QList<int>& statusLines() const { return _lines; }
  // The tooltip of the row action under `pos` (viewport coordinates), or empty.
  [[nodiscard]] QString toolTipAt(const QPoint& pos) const;
  // The row the keys are on: the arrows, Home and End move it; Return or Space
  // retries it (or opens its conflict), Delete removes it, as its buttons do.
  [[nodiscard]] int currentRow() const { return _current; }

 protected:
  bool viewportEvent(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void relayout();
  // Runs the action of a row as its button does.
  void act(int row, SyncPanelHit part);
  // The top of a row in content coordinates, and scrolling it into sight.
  [[nodiscard]] double rowTop(int row) const;
  void showRow(int row);
  [[nodiscard]] QColor toneColor(SyncPanelTone tone) const;
  void paintRow(QPainter& p, const SyncPanelRow& row, double top, int lines, bool hovered);

  Engine& _engine;
  QList<SyncPanelRow> _rows;
  QList<int> _lines;
  QList<bool> _actions;
  SyncPanelEmpty _empty;
  int _hovered = -1;
  int _current = 0;
  bool _keyboardFocus = false;
  QTimer _spinTimer;
  QElapsedTimer _spinClock;
};

// The sync panel: the status header with retry-all and the settings, the
// session-expired notice, the last pull error, the pull's progress, the list
// of queued changes, and "立即更新" with the time of the last update. It reads
// the engine afresh on every notice of it and of the session, and acts only
// through the engine's public operations.
class SyncStatusPanel final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int panelWidth = 400;

  explicit SyncStatusPanel(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] SyncQueueListView* list() const { return _list; }
  [[nodiscard]] QString headerText() const;
  // Refills now (notices refill on the next turn, once per burst).
  void refill();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void scheduleRefill();

  QTimer _refillTimer;
  SyncPanelHeader _header;
  class SyncPanelIcon* _headerIcon;
  QLabel* _headerText;
  OvButton* _retryAll;
  QWidget* _expiredBox;
  QWidget* _signInAgain;
  QLabel* _errorBox;
  QWidget* _progressRow;
  QLabel* _progressText;
  SyncQueueListView* _list;
  QLabel* _lastUpdate;
};

// Opens the panel beside `anchor` (an anchored popover, 400 wide).
void openSyncStatusPanel(Engine& engine, QWidget* anchor);
