#include "sync/ui/sync_status_panel.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/ui/image_theme_material.h"
#include "common/ui/material_icon.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_divider.h"
#include "common/ui/ov_paint.h"
#include "cycle/cycle_manager.h"
#include "engine/engine.h"
#include "net/server_clock.h"
#include "settings/ui/cloud_sync_settings_page.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/event_write_conflicts.h"
#include "sync/engine/sync_queue_manager.h"
#include "sync/engine/sync_runner.h"
#include "sync/ui/sync_status_button.h"
#include "sync/ui/version_conflict_dialog.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

using colorops::at;

// A Material icon of a given size and tone, painted.
class SyncPanelIcon final : public OvWidget {
 public:
  SyncPanelIcon(Engine& engine, double size, QWidget* parent) : OvWidget(engine, parent), _size(size) {
    setFixedSize(int(size), int(size));
  }
  void set(const QString& name, const QColor& color) {
    _name = name;
    _color = color;
    update();
  }
  // A turning sync mark in place of the icon.
  void setSpinning(bool spinning) {
    _spinning = spinning;
    if (spinning && !_timer.isActive()) {
      _clock.start();
      connect(&_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
      _timer.start(33);
    } else if (!spinning) {
      _timer.stop();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_spinning) {
      p.translate(width() / 2.0, height() / 2.0);
      p.rotate(360.0 * double(_clock.elapsed() % 1000) / 1000.0);
      paintMaterialIcon(p, QStringLiteral("sync"), QRectF(-_size / 2, -_size / 2, _size, _size), _size, _color);
      return;
    }
    paintMaterialIcon(p, _name, QRectF(0, 0, _size, _size), _size, _color);
  }

 private:
  double _size;
  QString _name;
  QColor _color;
  bool _spinning = false;
  QTimer _timer;
  QElapsedTimer _clock;
};

namespace {

QColor syncPanelToneColor(const ColorScheme& s, SyncPanelTone tone) {
  switch (tone) {
    case SyncPanelTone::primary: return s.primary;
    case SyncPanelTone::success: return QColor::fromRgba(kSyncPanelGreen);
    case SyncPanelTone::error: return s.error;
    case SyncPanelTone::errorAccent: return QColor(0xFF, 0x52, 0x52);
    case SyncPanelTone::warningAccent: return QColor(0xFF, 0xAB, 0x40);
    case SyncPanelTone::muted: return QColor::fromRgba(kSyncPanelGrey);
    case SyncPanelTone::onSurfaceVariant: break;
  }
  return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
}

// The status icon of a row: turning while in flight, else by its state.
QString syncPanelStatusIcon(const SyncPanelRow& row) {
  if (row.inFlight) return QStringLiteral("sync");
  if (row.failed) return QStringLiteral("error");
  if (row.waiting) return QStringLiteral("schedule");
  return QStringLiteral("pending");
}

}  // namespace

// ---- the list

SyncQueueListView::SyncQueueListView(Engine& engine, QWidget* parent) : QAbstractScrollArea(parent), _engine(engine) {
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);  // until it holds rows
  ovpaint::trackKeyboardFocus(this);  // it rings the current row itself
  styleOvScrollBars(engine, this);
  verticalScrollBar()->setSingleStep(24);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
  _spinTimer.setInterval(33);
  connect(&_spinTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
  _spinClock.start();
}

void SyncQueueListView::setRows(QList<SyncPanelRow> rows, SyncPanelEmpty empty) {
  _rows = std::move(rows);
  _empty = std::move(empty);
  _current = std::clamp(_current, 0, std::max(0, int(_rows.size()) - 1));
  // Tab reaches the list while it holds rows.
  setFocusPolicy(_rows.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
  const bool spinning = std::any_of(_rows.cbegin(), _rows.cend(), [](const SyncPanelRow& r) { return r.inFlight; });
  if (spinning && !_spinTimer.isActive()) _spinTimer.start();
  if (!spinning) _spinTimer.stop();
  relayout();
}

QColor SyncQueueListView::toneColor(SyncPanelTone tone) const {
  return syncPanelToneColor(_engine.get<ThemeProvider>().scheme(), tone);
}

void SyncQueueListView::relayout() {
  const double width = viewport()->width();
  const QFontMetricsF status(_engine.get<ThemeProvider>().font(12, 500));
  _lines.clear();
  _actions.clear();
  double total = 0;
  for (const SyncPanelRow& row : std::as_const(_rows)) {
    const bool actions = row.showActions && !row.inFlight;
    const double room = syncPanelStatusTextWidth(width, actions);
    const int lines = status.horizontalAdvance(row.statusText) > room ? 2 : 1;
    _lines.append(lines);
    _actions.append(actions);
    total += syncPanelRowHeight(lines);
  }
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(total + 8)) - viewport()->height()));
  viewport()->update();
}

void SyncQueueListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void SyncQueueListView::paintRow(QPainter& p, const SyncPanelRow& row, double top, int lines, bool hovered) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const QFont titleFont = _engine.get<ThemeProvider>().font(14, 600);
  const QFont badgeFont = _engine.get<ThemeProvider>().font(10, 600);
  const QFont metaFont = _engine.get<ThemeProvider>().font(12, 400);
  const QFont statusFont = _engine.get<ThemeProvider>().font(12, row.failed ? 700 : 500);
  const QString badgeText = row.operationLabel;
  const double badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(badgeText) + 10;
  const bool actions = row.showActions && !row.inFlight;
  const SyncPanelRowGeometry g = syncPanelRowGeometry(top, viewport()->width(), lines, actions, badgeWidth);
  // The card; a failed row is tinted with the error colour.
  const QColor card = row.failed ? at(s.error, s.isDark() ? 0.16 : 0.07)
                                 : (s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface);
  p.setPen(row.failed ? QPen(at(s.error, 0.35), 0.8) : QPen(at(s.outlineVariant, 0.6), 0.8));
  p.setBrush(card);
  p.drawRoundedRect(g.card, 10, 10);
  paintMaterialIcon(p, row.kindIcon, g.icon, 20, row.failed ? toneColor(SyncPanelTone::errorAccent) : s.primary);
  p.setPen(s.onSurface);
  p.setFont(titleFont);
  p.drawText(g.title, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(titleFont).elidedText(row.title, Qt::ElideRight, g.title.width()));
  const QColor op = QColor::fromRgba(row.operationColor);
  p.setPen(Qt::NoPen);
  p.setBrush(at(op, 0.14));
  p.drawRoundedRect(g.badge, 4, 4);
  p.setPen(op);
  p.setFont(badgeFont);
  p.drawText(g.badge, Qt::AlignCenter, badgeText);
  p.setPen(s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface);
  p.setFont(metaFont);
  p.drawText(g.meta, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(metaFont).elidedText(row.meta, Qt::ElideRight, g.meta.width()));
  const QColor statusColor = toneColor(row.statusTone);
  if (row.inFlight) {
    p.save();
    p.translate(g.statusIcon.center());
    p.rotate(360.0 * double(_spinClock.elapsed() % 1000) / 1000.0);
    paintMaterialIcon(p, QStringLiteral("sync"), QRectF(-7, -7, 14, 14), 14, statusColor);
    p.restore();
  } else {
    paintMaterialIcon(p, syncPanelStatusIcon(row), g.statusIcon, 14, statusColor);
  }
  p.setPen(statusColor);
  p.setFont(statusFont);
  p.drawText(g.statusText, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, row.statusText);
  if (actions) {
    // The actions show while the pointer is over the row.
    p.save();
    p.setOpacity(hovered ? 1.0 : 0.0);
    const QColor ink = s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
    paintMaterialIcon(p, row.conflict ? QStringLiteral("swap_horiz") : QStringLiteral("refresh"), g.retry, 18, ink);
    paintMaterialIcon(p, QStringLiteral("close"), g.remove, 18, ink);
    p.restore();
  }
}

void SyncQueueListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  if (_rows.isEmpty()) {
    const QRectF area = viewport()->rect();
    const QRectF icon(area.center().x() - 20, area.center().y() - 36, 40, 40);
    paintMaterialIcon(p, _empty.icon, icon, 40, toneColor(_empty.tone));
    p.setPen(s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface);
    p.setFont(_engine.get<ThemeProvider>().font(13, 500));
    p.drawText(QRectF(area.left() + 24, icon.bottom() + 10, area.width() - 48, 40), Qt::AlignHCenter | Qt::TextWordWrap,
               _empty.text);
    return;
  }
  const double scroll = verticalScrollBar()->value();
  double top = 4 - scroll;
  for (int i = 0; i < _rows.size(); ++i) {
    const double height = syncPanelRowHeight(_lines[i]);
    // The row the keys are on shows its actions as a hovered one does, and the ring.
    const bool keyed = _keyboardFocus && hasFocus() && i == _current;
    if (top + height >= 0 && top <= viewport()->height()) {
      paintRow(p, _rows[i], top, _lines[i], i == _hovered || keyed);
      if (keyed) {
        const SyncPanelRowGeometry g = syncPanelRowGeometry(top, viewport()->width(), _lines[i], false, 0);
        p.setPen(QPen(at(s.primary, 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(g.card.adjusted(-1.5, -1.5, 1.5, 1.5), 11, 11);
      }
    }
    top += height;
  }
}

void SyncQueueListView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position() + QPointF(0, verticalScrollBar()->value() - 4);
  const int row = syncPanelHitTest(_lines, _actions, viewport()->width(), at).row;
  if (row != _hovered) {
    _hovered = row;
    viewport()->update();
  }
}

QString SyncQueueListView::toolTipAt(const QPoint& pos) const {
  const QPointF at = QPointF(pos) + QPointF(0, verticalScrollBar()->value() - 4);
  const SyncPanelHitResult hit = syncPanelHitTest(_lines, _actions, viewport()->width(), at);
  if (hit.part == SyncPanelHit::retry)
    return hit.row >= 0 && hit.row < _rows.size() && _rows[hit.row].conflict ? QStringLiteral("处理冲突") : QStringLiteral("重试");
  if (hit.part == SyncPanelHit::remove) return QStringLiteral("移除");
  return {};
}

bool SyncQueueListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty()) OvTooltip::hideText(viewport());
    else OvTooltip::showText(_engine, viewport(), help->globalPos(), tip);
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void SyncQueueListView::leaveEvent(QEvent*) {
  _hovered = -1;
  viewport()->update();
}

void SyncQueueListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF at = event->position() + QPointF(0, verticalScrollBar()->value() - 4);
  const SyncPanelHitResult hit = syncPanelHitTest(_lines, _actions, viewport()->width(), at);
  if (hit.row < 0 || hit.row >= _rows.size()) return;
  _current = hit.row;
  act(hit.row, hit.part);
}

void SyncQueueListView::act(int row, SyncPanelHit part) {
  if (row < 0 || row >= _rows.size()) return;
  const SyncQueueEntryPtr entry = _rows[row].entry;
  auto& sync = _engine.get<SyncQueueManager>();
  if (part == SyncPanelHit::retry && _rows[row].conflict)
    openVersionConflictDialog(_engine, this,
                              CloudWriteConflicts::isReplaced(*entry) ? _engine.get<CloudWriteConflicts>().conflictOf(entry)
                                                                      : _engine.get<EventWriteConflicts>().conflictOf(entry));
  else if (part == SyncPanelHit::retry) sync.retrySingleEntry(entry);
  else if (part == SyncPanelHit::remove) _engine.get<EventWriteConflicts>().removeQueueItem(entry);
}

double SyncQueueListView::rowTop(int row) const {
  double top = 4;
  for (int i = 0; i < row && i < _lines.size(); ++i) top += syncPanelRowHeight(_lines[i]);
  return top;
}

void SyncQueueListView::showRow(int row) {
  if (row < 0 || row >= _lines.size()) return;
  const double top = rowTop(row);
  const double bottom = top + syncPanelRowHeight(_lines[row]);
  QScrollBar* bar = verticalScrollBar();
  if (top < bar->value()) bar->setValue(int(std::floor(top)));
  else if (bottom > bar->value() + viewport()->height()) bar->setValue(int(std::ceil(bottom - viewport()->height())));
}

void SyncQueueListView::keyPressEvent(QKeyEvent* e) {
  const int count = int(_rows.size());
  if (count == 0 || e->modifiers() & ~Qt::KeypadModifier) return QAbstractScrollArea::keyPressEvent(e);
  int next = _current;
  switch (e->key()) {
    case Qt::Key_Up: next = _current - 1; break;
    case Qt::Key_Down: next = _current + 1; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // A row with its buttons: retry (or the choice of versions); the others have none.
      if (!e->isAutoRepeat() && _current < _actions.size() && _actions[_current]) act(_current, SyncPanelHit::retry);
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (!e->isAutoRepeat() && _current < _actions.size() && _actions[_current]) act(_current, SyncPanelHit::remove);
      return;
    default: return QAbstractScrollArea::keyPressEvent(e);
  }
  _current = std::clamp(next, 0, count - 1);
  showRow(_current);
  viewport()->update();
}

void SyncQueueListView::focusInEvent(QFocusEvent* e) {
  const Qt::FocusReason r = e->reason();
  _keyboardFocus = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
  viewport()->update();
  QAbstractScrollArea::focusInEvent(e);
}

void SyncQueueListView::focusOutEvent(QFocusEvent* e) {
  _keyboardFocus = false;
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(e);
}

// ---- the panel

SyncStatusPanel::SyncStatusPanel(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("sync_status_panel"));
  const ColorScheme& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 12, 10, 10);
  headerRow->setSpacing(8);
  _headerIcon = new SyncPanelIcon(engine, 22, header);
  _headerText = new QLabel(header);
  _headerText->setObjectName(QStringLiteral("sync_panel_header"));
  _headerText->setFont(uiFont(15, 700));
  _retryAll = new OvButton(engine, OvButton::Kind::text, QStringLiteral("全部重试"), header);
  _retryAll->setObjectName(QStringLiteral("sync_panel_retry_all"));
  connect(_retryAll, &QPushButton::clicked, this, [&engine] { engine.get<SyncQueueManager>().retryFailedTasks().then([] {}); });
  auto* settings = OvAppBarActionButton::icon(
      engine, OvIconSource(QStringLiteral("settings_outlined")),
      [this, &engine] { openCloudSyncSettings(engine, this); }, QStringLiteral("云同步设置"), {}, header);
  settings->setObjectName(QStringLiteral("sync_panel_settings"));
  headerRow->addWidget(_headerIcon);
  headerRow->addWidget(_headerText, 1);
  headerRow->addWidget(_retryAll);
  headerRow->addWidget(settings);
  column->addWidget(header);
  column->addWidget(ovDivider(s, this));

  // The notices.
  const auto box = [&](QWidget* w) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, at(s.error, s.isDark() ? 0.18 : 0.08));
    pal.setColor(QPalette::WindowText, s.error);
    w->setPalette(pal);
  };
  _expiredBox = new QWidget(this);
  _expiredBox->setObjectName(QStringLiteral("sync_panel_expired"));
  box(_expiredBox);
  auto* expiredRow = new QHBoxLayout(_expiredBox);
  expiredRow->setContentsMargins(14, 10, 10, 10);
  auto* info = new SyncPanelIcon(engine, 18, _expiredBox);
  info->set(QStringLiteral("info_outlined"), s.error);
  auto* expiredText = new QLabel(QStringLiteral("登录状态已过期，云同步和云端提醒已暂停。本地数据不会丢失，重新登录后将继续同步。"),
                                 _expiredBox);
  expiredText->setWordWrap(true);
  expiredText->setFont(uiFont(12, 500));
  auto* again = new OvButton(engine, OvButton::Kind::text, QStringLiteral("重新登录"), _expiredBox);
  again->setObjectName(QStringLiteral("sync_panel_sign_in"));
  _signInAgain = again;
  connect(again, &QPushButton::clicked, this, [this, &engine] {
    auto& users = engine.get<UserManager>();
    if (!users.signInPanel) return;
    const auto panel = users.signInPanel();
    if (!panel) return;
    QPointer<SyncStatusPanel> self(this);
    panel(this, [self] {
      if (self) self->refill();
    });
  });
  expiredRow->addWidget(info, 0, Qt::AlignTop);
  expiredRow->addWidget(expiredText, 1);
  expiredRow->addWidget(again, 0, Qt::AlignVCenter);
  column->addWidget(_expiredBox);

  _errorBox = new QLabel(this);
  _errorBox->setObjectName(QStringLiteral("sync_panel_error"));
  _errorBox->setWordWrap(true);
  _errorBox->setContentsMargins(14, 10, 14, 10);
  _errorBox->setFont(uiFont(12, 500));
  box(_errorBox);
  column->addWidget(_errorBox);

  _progressRow = new QWidget(this);
  auto* progress = new QHBoxLayout(_progressRow);
  progress->setContentsMargins(16, 8, 16, 8);
  auto* spinner = new SyncPanelIcon(engine, 14, _progressRow);
  spinner->set(QStringLiteral("sync"), s.primary);
  spinner->setSpinning(true);
  _progressText = new QLabel(_progressRow);
  _progressText->setObjectName(QStringLiteral("sync_panel_progress"));
  _progressText->setFont(uiFont(12, 400));
  progress->addWidget(spinner);
  progress->addWidget(_progressText, 1);
  column->addWidget(_progressRow);

  _list = new SyncQueueListView(engine, this);
  _list->setObjectName(QStringLiteral("sync_panel_list"));
  column->addWidget(_list, 1);
  column->addWidget(ovDivider(s, this));

  auto* footer = new QWidget(this);
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(8, 6, 16, 8);
  auto* update = new OvButton(engine, OvButton::Kind::text, QStringLiteral("立即更新"), footer);
  update->setObjectName(QStringLiteral("sync_panel_update"));
  update->setIcon(materialQIcon(QStringLiteral("refresh"), 18, s.primary));
  connect(update, &QPushButton::clicked, this, [this, &engine] { runManualSyncWithFeedback(engine, this); });
  _lastUpdate = new QLabel(footer);
  _lastUpdate->setObjectName(QStringLiteral("sync_panel_last_update"));
  _lastUpdate->setFont(uiFont(12, 400));
  _lastUpdate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  footerRow->addWidget(update);
  footerRow->addStretch(1);
  footerRow->addWidget(_lastUpdate);
  column->addWidget(footer);

  _refillTimer.setSingleShot(true);
  _refillTimer.setInterval(0);
  connect(&_refillTimer, &QTimer::timeout, this, [this] { refill(); });
  connect(&engine.get<SyncQueueManager>().changed, &ChangeCounter::changed, this, [this] { scheduleRefill(); });
  connect(&engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, this, [this] { scheduleRefill(); });
  connect(&engine.get<SettingsManager>().cloudSyncChanges, &ChangeCounter::changed, this, [this] { scheduleRefill(); });
  refill();
}

void SyncStatusPanel::scheduleRefill() {
  if (!_refillTimer.isActive()) _refillTimer.start();
}

QString SyncStatusPanel::headerText() const { return _header.text; }

void SyncStatusPanel::refill() {
  Engine& e = engine();
  auto& sync = e.get<SyncQueueManager>();
  const auto& runner = e.get<SyncRunner>();
  auto& users = e.get<UserManager>();
  const ColorScheme& s = scheme();
  QList<SyncQueueEntryPtr> entries = sync.queueItems();
  entries.removeIf([&sync](const SyncQueueEntryPtr& entry) { return sync.isEntryPaused(*entry); });
  const SyncStatusGlobal status = runner.globalSyncStatus();
  const std::optional<QString> pullError = runner.lastPullErrorMessage();
  _header = syncPanelHeader(status, users.isSessionExpired, entries, pullError);
  _headerIcon->set(_header.icon, syncPanelToneColor(s, _header.tone));
  _headerText->setText(_header.text);
  QPalette pal = _headerText->palette();
  pal.setColor(QPalette::WindowText, syncPanelToneColor(s, _header.tone));
  _headerText->setPalette(pal);
  _retryAll->setVisible(_header.showRetryAll);
  _expiredBox->setVisible(users.isSessionExpired);
  _signInAgain->setVisible(users.canSignIn());
  // A clock far off makes newer-wins misjudge edits: the user is told beside any error.
  QStringList notices;
  if (pullError) notices << *pullError;
  if (const std::optional<QString> clock = e.get<net::ServerClock>().farOffNotice()) notices << *clock;
  _errorBox->setVisible(!notices.isEmpty());
  _errorBox->setText(notices.join(u'\n'));
  const std::optional<QString> progress = runner.pullProgressMessage();
  _progressRow->setVisible(progress.has_value());
  _progressText->setText(progress.value_or(QString()));
  const auto* cycle = e.find<CycleManager>();
  const bool cycleSyncing = cycle && cycle->syncAvailable() && cycle->hasPendingSync();
  _list->setRows(syncPanelRows(entries, DateTime::now(e.clock()), SyncPanelLookups::of(e)),
                 syncPanelEmpty(status, pullError, cycleSyncing));
  const std::optional<QString> last = syncPanelLastUpdate(runner.lastPullTime());
  _lastUpdate->setVisible(last.has_value());
  _lastUpdate->setText(last.value_or(QString()));
}

void SyncStatusPanel::paintEvent(QPaintEvent*) {}

void openSyncStatusPanel(Engine& engine, QWidget* anchor) {
  if (!anchor || !anchor->isVisible()) return;
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto* panel = new SyncStatusPanel(engine);
  OvAnchoredPopover::Options options;
  const QColor chrome = s.isDark() ? (s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface) : s.surface;
  options.background = ImageThemeMaterial::chromeSurface(anchor, chrome);
  options.barrier = at(Qt::black, s.isDark() ? 0.28 : 0.04);
  options.radius = 14;
  options.width = SyncStatusPanel::panelWidth;
  const QScreen* screen = anchor->screen();
  options.height = int(syncPanelHeight(1.0, screen ? screen->availableGeometry().height() : 800));
  if (!s.isDark()) {
    options.border = at(s.outlineVariant, 0.7);
    options.borderWidth = 0.8;
  }
  auto* popover = new OvAnchoredPopover(engine, anchor, panel, options);
  popover->setObjectName(QStringLiteral("sync_status_popover"));
  popover->popup();
}
