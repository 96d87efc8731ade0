#pragma once

#include "settings/cloud_sync_status_port.h"
#include "sync/engine/sync_queue_entry.h"
#include "time/date_time.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class Engine;

// What the sync status button and panel show, as plain values: their texts,
// icons and tones, the rows of the queue and the rows' geometry. The screens
// only paint these.

// A colour role of the panel; the screens map it to the theme.
enum class SyncPanelTone { primary, success, error, errorAccent, warningAccent, muted, onSurfaceVariant };

inline constexpr quint32 kSyncPanelGreen = 0xFF27AE60;
inline constexpr quint32 kSyncPanelBlue = 0xFF2979FF;
inline constexpr quint32 kSyncPanelRed = 0xFFE53935;
inline constexpr quint32 kSyncPanelGrey = 0xFF9E9E9E;

// The button's text: its tooltip on phones and, when failed, on the desktop.
[[nodiscard]] QString syncStatusButtonText(SyncStatusGlobal status, bool sessionExpired);
// The desktop rail's tooltip.
[[nodiscard]] QString syncRailTooltip(SyncStatusGlobal status, bool sessionExpired);

// One row of the panel.
struct SyncPanelRow {
  SyncQueueEntryPtr entry;
  QString title;
  QString meta;
  QString operationLabel;
  quint32 operationColor = 0;
  bool inFlight = false;
  bool failed = false;
  bool waiting = false;
  QString statusText;
  SyncPanelTone statusTone = SyncPanelTone::muted;
  bool showActions = false;
  // A write its server refused as a conflict: its first action opens the two
  // versions to choose from, instead of sending the same write again.
  bool conflict = false;
  QString kindIcon;  // Material icon name
};

// The panel's header line.
struct SyncPanelHeader {
  QString text;
  QString icon;
  SyncPanelTone tone = SyncPanelTone::primary;
  bool showRetryAll = false;
};

// The panel's text when it lists nothing.
struct SyncPanelEmpty {
  QString icon;
  QString text;
  SyncPanelTone tone = SyncPanelTone::success;
};

// The names the rows' meta line uses; the engine's registries by default.
struct SyncPanelLookups {
  // The calendar of an id: its name and its account's display name.
  std::function<std::optional<std::pair<QString, QString>>(const QString& categoryId)> calendar;
  // A calendar account's display name.
  std::function<QString(const QString& accountId)> calendarAccountName;
  // The to-do list of an id: its name and its account's display name.
  std::function<std::optional<std::pair<QString, QString>>(const QString& listId)> todoList;
  // A to-do account's display name.
  std::function<QString(const QString& accountId)> todoAccountName;
  [[nodiscard]] static SyncPanelLookups of(Engine& engine);
};

// The rows of the entries, with `now` taken once for all.
[[nodiscard]] QList<SyncPanelRow> syncPanelRows(const QList<SyncQueueEntryPtr>& entries, const DateTime& now,
                                                const SyncPanelLookups& lookups);
[[nodiscard]] SyncPanelRow syncPanelRow(const SyncQueueEntryPtr& entry, const DateTime& now,
                                        const SyncPanelLookups& lookups);
[[nodiscard]] SyncPanelHeader syncPanelHeader(SyncStatusGlobal status, bool sessionExpired,
                                              const QList<SyncQueueEntryPtr>& entries,
                                              const std::optional<QString>& lastPullErrorMessage);
[[nodiscard]] SyncPanelEmpty syncPanelEmpty(SyncStatusGlobal status, const std::optional<QString>& lastPullErrorMessage,
                                            bool cycleSyncing);
// "上次更新: 2026-05-01 10:07", none without a pull.
[[nodiscard]] std::optional<QString> syncPanelLastUpdate(const std::optional<DateTime>& lastPullTime);
// 420 + 240 × (text scale − 1, within 0..2), at most 0.85 of the screen's height.
[[nodiscard]] double syncPanelHeight(double textScale, double screenHeight);
// The wait of a row that waits, in whole seconds within 1..9999.
[[nodiscard]] int syncPanelWaitSeconds(const DateTime& now, const DateTime& next);

// ---- the list's geometry (rows stacked from the top, one card each)

struct SyncPanelRowGeometry {
  QRectF card;
  QRectF icon;
  QRectF title;
  QRectF badge;  // right of the title
  QRectF meta;
  QRectF statusIcon;
  QRectF statusText;
  QRectF retry;   // empty without actions
  QRectF remove;  // empty without actions
};
inline constexpr double kSyncPanelRowMargin = 4;
inline constexpr double kSyncPanelLineHeight = 18;
// A row's height with its status text on one or two lines.
[[nodiscard]] double syncPanelRowHeight(int statusLines);
// The parts of a row whose card starts at `top`, in a list `width` wide;
// `badgeWidth` is the operation badge's width.
[[nodiscard]] SyncPanelRowGeometry syncPanelRowGeometry(double top, double width, int statusLines, bool actions,
                                                        double badgeWidth);
// The width the status text may take in a row of the list.
[[nodiscard]] double syncPanelStatusTextWidth(double width, bool actions);

enum class SyncPanelHit { none, row, retry, remove };
struct SyncPanelHitResult {
  int row = -1;
  SyncPanelHit part = SyncPanelHit::none;
};
// What lies under `point` (list coordinates, scroll offset applied) in rows
// with these status line counts; actions count only for rows that show them.
[[nodiscard]] SyncPanelHitResult syncPanelHitTest(const QList<int>& statusLines, const QList<bool>& actions,
                                                  double width, const QPointF& point);
