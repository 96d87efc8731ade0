#include "sync/engine/sync_status_panel_model.h"

#include "accounts/calendar_account_manager.h"
#include "course/course_entity_codec.h"
#include "engine/engine.h"
#include "sync/engine/cloud_write_conflicts.h"
#include "sync/engine/event_write_conflicts.h"
#include "todo/account/todo_account_manager.h"

#include <algorithm>
#include <cmath>

QString syncStatusButtonText(SyncStatusGlobal status, bool sessionExpired) {
  if (sessionExpired) return QStringLiteral("登录已过期，点击处理");
  switch (status) {
    case SyncStatusGlobal::allSynced: return QStringLiteral("已开启的内容已同步，点击同步");
    case SyncStatusGlobal::syncing: return QStringLiteral("正在同步");
    case SyncStatusGlobal::failed: return QStringLiteral("存在失败任务，点击查看");
    case SyncStatusGlobal::paused: break;
  }
  return QStringLiteral("此设备云同步已暂停，点击查看设置");
}

QString syncRailTooltip(SyncStatusGlobal status, bool sessionExpired) {
  return status == SyncStatusGlobal::failed ? syncStatusButtonText(status, sessionExpired)
                                            : QStringLiteral("点击同步，右键打开面板");
}

SyncPanelLookups SyncPanelLookups::of(Engine& engine) {
  SyncPanelLookups l;
  l.calendarAccountName = [&engine](const QString& accountId) {
    const auto account = engine.get<CalendarAccountManager>().getAccount(accountId);
    return account ? account->displayName : QString();
  };
  l.calendar = [&engine, name = l.calendarAccountName](const QString& id) -> std::optional<std::pair<QString, QString>> {
    const auto category = engine.get<CalendarAccountManager>().getCategory(id);
    if (!category) return std::nullopt;
    return std::pair{category->name, name(category->accountId)};
  };
  l.todoAccountName = [&engine](const QString& accountId) {
    const auto account = engine.get<TodoAccountManager>().getAccount(accountId);
    return account ? account->displayName : QString();
  };
  l.todoList = [&engine, name = l.todoAccountName](const QString& id) -> std::optional<std::pair<QString, QString>> {
    for (const TodoListItem& list : engine.get<TodoAccountManager>().getAllLists())
      if (list.id == id) return std::pair{list.name, name(list.accountId)};
    return std::nullopt;
  };
  return l;
}

namespace {

// "<kind> · <account> · <name>", the account part only when it has a name.
QString syncPanelMetaJoin(const QString& kind, const QString& account, const QString& name) {
  QString out = kind;
  if (!account.isEmpty()) out += QStringLiteral(" · ") + account;
  return out + QStringLiteral(" · ") + name;
}

QString syncPanelTitle(const SyncQueueEntry& e) {
  switch (e.entityType) {
    case SyncEntityType::event: {
      const auto* x = syncEntryAs<EventSyncEntry>(e);
      return x && x->snapshot ? x->snapshot->title : QStringLiteral("(事件已删除)");
    }
    case SyncEntityType::todo: {
      const auto* x = syncEntryAs<TodoSyncEntry>(e);
      return x && x->snapshot ? x->snapshot->title : QStringLiteral("(待办已删除)");
    }
    case SyncEntityType::category: {
      const auto* x = syncEntryAs<CategorySyncEntry>(e);
      return x && x->snapshot ? x->snapshot->name : QStringLiteral("(分类已删除)");
    }
    case SyncEntityType::record: {
      const auto* x = syncEntryAs<RecordSyncEntry>(e);
      return x && x->snapshot ? x->snapshot->name : QStringLiteral("(记录已删除)");
    }
    case SyncEntityType::note: {
      const auto* x = syncEntryAs<NoteSyncEntry>(e);
      return x && x->snapshot ? x->snapshot->title : QStringLiteral("(笔记已删除)");
    }
    case SyncEntityType::arrange: {
      const auto* x = syncEntryAs<ArrangeSyncEntry>(e);
      return x && x->snapshot ? x->snapshot->name : QStringLiteral("(排班已删除)");
    }
    case SyncEntityType::todoList: {
      const auto* x = syncEntryAs<TodoListSyncEntry>(e);
      return x && x->snapshot ? x->snapshot->name : QStringLiteral("(清单已删除)");
    }
    case SyncEntityType::todoTag: {
      const auto* x = syncEntryAs<TodoTagSyncEntry>(e);
      return x && x->snapshot ? x->snapshot->name : QStringLiteral("(标签已删除)");
    }
    case SyncEntityType::recordCategory: {
      const auto* x = syncEntryAs<RecordCategorySyncEntry>(e);
      return x && x->snapshot ? x->snapshot->name : QStringLiteral("(记录分类已删除)");
    }
    case SyncEntityType::course: {
      const auto* x = syncEntryAs<CourseSyncEntry>(e);
      if (!x || !x->snapshot) return QStringLiteral("课程调整");
      const Json name = CourseEntityCodec::toProtocolJson(*x->snapshot).value("name", Json());
      if (name.is_string()) return json::toQ(name.get<std::string>());
      return name.is_null() ? QStringLiteral("课程调整") : json::dump(name);
    }
    case SyncEntityType::noteGroup: {
      const auto* x = syncEntryAs<NoteGroupSyncEntry>(e);
      return x && x->snapshot && x->snapshot->isGroup() ? x->snapshot->name() : QStringLiteral("便签归属");
    }
  }
  return {};
}

QString syncPanelMeta(const SyncQueueEntry& e, const SyncPanelLookups& l) {
  switch (e.entityType) {
    case SyncEntityType::event: {
      const auto* x = syncEntryAs<EventSyncEntry>(e);
      if (!x || !x->snapshot) return QStringLiteral("日程");
      const auto calendar = l.calendar ? l.calendar(e.categoryId.value_or(x->snapshot->categoryId)) : std::nullopt;
      return calendar ? syncPanelMetaJoin(QStringLiteral("日程"), calendar->second, calendar->first) : QStringLiteral("日程");
    }
    case SyncEntityType::todo: {
      const auto* x = syncEntryAs<TodoSyncEntry>(e);
      if (!x || !x->snapshot || x->snapshot->listId.isEmpty()) return QStringLiteral("待办");
      const auto list = l.todoList ? l.todoList(x->snapshot->listId) : std::nullopt;
      return list ? syncPanelMetaJoin(QStringLiteral("待办"), list->second, list->first) : QStringLiteral("待办");
    }
    case SyncEntityType::category: {
      const auto* x = syncEntryAs<CategorySyncEntry>(e);
      if (!x || !x->snapshot) return QStringLiteral("分类");
      return QStringLiteral("日历分类 · ") + (l.calendarAccountName ? l.calendarAccountName(x->snapshot->accountId) : QString());
    }
    case SyncEntityType::todoList: {
      const auto* x = syncEntryAs<TodoListSyncEntry>(e);
      if (!x || !x->snapshot) return QStringLiteral("待办清单");
      return QStringLiteral("待办清单 · ") + (l.todoAccountName ? l.todoAccountName(x->snapshot->accountId) : QString());
    }
    case SyncEntityType::record:
    case SyncEntityType::note:
    case SyncEntityType::arrange:
    case SyncEntityType::todoTag:
    case SyncEntityType::recordCategory:
    case SyncEntityType::course:
    case SyncEntityType::noteGroup: return syncEntityNoun(e.entityType);
  }
  return {};
}

// The kind icon, by the first prefix of the meta line that matches.
QString syncPanelKindIcon(const QString& meta) {
  static const std::pair<const char*, const char*> prefixes[] = {
      {"日程", "event_outlined"},    {"待办清单", "view_list"}, {"待办", "check_circle_outlined"}, {"日历分类", "folder_open"},
      {"标签", "label"},    {"记录分类", "category"},  {"记录", "timeline"},     {"笔记", "note"},
  };
  for (const auto& [prefix, icon] : prefixes)
    if (meta.startsWith(QString::fromUtf8(prefix))) return QString::fromLatin1(icon);
  return QStringLiteral("cloud_outlined");
}

bool syncPanelErrored(const SyncQueueEntry& e) { return e.errorMessage && !e.errorMessage->isEmpty(); }

}  // namespace

int syncPanelWaitSeconds(const DateTime& now, const DateTime& next) {
  const qint64 seconds = now.durationTo(next).count() / 1'000'000;
  return int(std::clamp<qint64>(seconds, 1, 9999));
}

SyncPanelRow syncPanelRow(const SyncQueueEntryPtr& entry, const DateTime& now, const SyncPanelLookups& lookups) {
  const SyncQueueEntry& e = *entry;
  SyncPanelRow row;
  row.entry = entry;
  row.title = syncPanelTitle(e);
  row.meta = syncPanelMeta(e, lookups);
  row.kindIcon = syncPanelKindIcon(row.meta);
  switch (e.operationType) {
    case SyncOperationType::create:
      row.operationLabel = QStringLiteral("新建");
      row.operationColor = kSyncPanelGreen;
      break;
    case SyncOperationType::update:
      row.operationLabel = QStringLiteral("更新");
      row.operationColor = kSyncPanelBlue;
      break;
    case SyncOperationType::remove:
      row.operationLabel = QStringLiteral("删除");
      row.operationColor = kSyncPanelRed;
      break;
  }
  row.inFlight = e.isProcessing;
  row.waiting = e.retryCount >= 1 && e.nextRetryTime && e.nextRetryTime->isAfter(now);
  row.failed = syncPanelErrored(e) && !e.isProcessing;
  const int wait = row.waiting ? syncPanelWaitSeconds(now, *e.nextRetryTime) : 0;
  if (row.inFlight) {
    row.statusText = QStringLiteral("同步中...");
    row.statusTone = SyncPanelTone::primary;
  } else if (row.failed && row.waiting) {
    row.statusText = *e.errorMessage + QStringLiteral(" · ") + QString::number(wait) + QStringLiteral("s后重试");
    row.statusTone = SyncPanelTone::errorAccent;
  } else if (row.failed) {
    row.statusText = *e.errorMessage;
    row.statusTone = SyncPanelTone::errorAccent;
  } else if (row.waiting) {
    row.statusText = QStringLiteral("等待重试(") + QString::number(wait) + QStringLiteral("s)");
    row.statusTone = SyncPanelTone::warningAccent;
  } else {
    row.statusText = QStringLiteral("排队中");
    row.statusTone = SyncPanelTone::muted;
  }
  row.showActions = row.failed || row.waiting;
  row.conflict = row.failed && (EventWriteConflicts::isConflict(e) || CloudWriteConflicts::isReplaced(e));
  return row;
}

QList<SyncPanelRow> syncPanelRows(const QList<SyncQueueEntryPtr>& entries, const DateTime& now,
                                  const SyncPanelLookups& lookups) {
  QList<SyncPanelRow> rows;
  rows.reserve(entries.size());
  for (const SyncQueueEntryPtr& e : entries) rows.append(syncPanelRow(e, now, lookups));
  return rows;
}

SyncPanelHeader syncPanelHeader(SyncStatusGlobal status, bool sessionExpired, const QList<SyncQueueEntryPtr>& entries,
                                const std::optional<QString>& lastPullErrorMessage) {
  SyncPanelHeader h;
  int inFlight = 0, failed = 0;
  bool network = false, service = false;
  for (const SyncQueueEntryPtr& e : entries) {
    if (e->isProcessing) ++inFlight;
    if (!syncPanelErrored(*e)) continue;
    if (!e->isProcessing) {
      ++failed;
      h.showRetryAll = true;
    }
    network = network || e->errorCode == -100 || e->errorCode == 408;
    service = service || (e->errorCode && *e->errorCode >= 500 && *e->errorCode <= 599);
  }
  if (sessionExpired) {
    h = {QStringLiteral("登录已过期"), QStringLiteral("lock_clock"), SyncPanelTone::error, h.showRetryAll};
    return h;
  }
  switch (status) {
    case SyncStatusGlobal::allSynced:
      h.text = QStringLiteral("已开启的内容已同步");
      h.icon = QStringLiteral("cloud_done");
      h.tone = SyncPanelTone::success;
      break;
    case SyncStatusGlobal::syncing:
      h.text = inFlight > 0 ? QStringLiteral("同步中 (%1)").arg(inFlight) : QStringLiteral("正在同步");
      h.icon = QStringLiteral("cloud_sync");
      h.tone = SyncPanelTone::primary;
      break;
    case SyncStatusGlobal::failed:
      h.text = lastPullErrorMessage ? QStringLiteral("同步需要处理")
               : network            ? QStringLiteral("网络异常，将自动重试")
               : service            ? QStringLiteral("云服务异常，将自动重试")
                                    : QStringLiteral("存在失败任务 (%1)").arg(failed);
      h.icon = QStringLiteral("cloud_off_outlined");
      h.tone = SyncPanelTone::error;
      break;
    case SyncStatusGlobal::paused:
      h.text = QStringLiteral("云同步已暂停");
      h.icon = QStringLiteral("pause_circle_outlined");
      h.tone = SyncPanelTone::onSurfaceVariant;
      break;
  }
  return h;
}

SyncPanelEmpty syncPanelEmpty(SyncStatusGlobal status, const std::optional<QString>& lastPullErrorMessage,
                              bool cycleSyncing) {
  if (status == SyncStatusGlobal::paused)
    return {QStringLiteral("pause_circle_outlined"), QStringLiteral("本机更改已保留，开启后继续同步"),
            SyncPanelTone::onSurfaceVariant};
  if (lastPullErrorMessage)
    return {QStringLiteral("cloud_off_outlined"), QStringLiteral("云端数据尚未同步完成"), SyncPanelTone::error};
  return {QStringLiteral("cloud_done"),
          cycleSyncing ? QStringLiteral("生理周期记录正在同步") : QStringLiteral("已开启的内容没有待同步任务"),
          SyncPanelTone::success};
}

std::optional<QString> syncPanelLastUpdate(const std::optional<DateTime>& lastPullTime) {
  if (!lastPullTime) return std::nullopt;
  const DateTime t = lastPullTime->toLocal();
  return QStringLiteral("上次更新: %1-%2-%3 %4:%5")
      .arg(t.year(), 4, 10, QLatin1Char('0'))
      .arg(t.month(), 2, 10, QLatin1Char('0'))
      .arg(t.day(), 2, 10, QLatin1Char('0'))
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

double syncPanelHeight(double textScale, double screenHeight) {
  const double t = std::clamp(textScale - 1, 0.0, 2.0);
  return std::clamp(420 + 240 * t, 0.0, 0.85 * screenHeight);
}

// ---- geometry

namespace {
constexpr double kSyncRowSide = 12;    // the card's margin to the list's sides
constexpr double kSyncRowPadding = 10;  // inside the card
constexpr double kSyncKindIcon = 20;
constexpr double kSyncActionSize = 26;
}  // namespace

double syncPanelRowHeight(int statusLines) {
  return 2 * kSyncPanelRowMargin + 2 * kSyncRowPadding + 3 * kSyncPanelLineHeight +
         (std::clamp(statusLines, 1, 2) - 1) * kSyncPanelLineHeight + 4;
}

double syncPanelStatusTextWidth(double width, bool actions) {
  const double left = kSyncRowSide + kSyncRowPadding + kSyncKindIcon + 10 + 16 + 4;
  const double right = kSyncRowSide + kSyncRowPadding + (actions ? 2 * kSyncActionSize + 4 : 0);
  return std::max(0.0, width - left - right);
}

SyncPanelRowGeometry syncPanelRowGeometry(double top, double width, int statusLines, bool actions, double badgeWidth) {
  SyncPanelRowGeometry g;
  const double height = syncPanelRowHeight(statusLines);
  g.card = QRectF(kSyncRowSide, top + kSyncPanelRowMargin, width - 2 * kSyncRowSide, height - 2 * kSyncPanelRowMargin);
  const double x = g.card.left() + kSyncRowPadding;
  const double y = g.card.top() + kSyncRowPadding;
  g.icon = QRectF(x, y, kSyncKindIcon, kSyncKindIcon);
  const double textX = x + kSyncKindIcon + 10;
  const double right = g.card.right() - kSyncRowPadding;
  const double badge = std::min(badgeWidth, std::max(0.0, right - textX));
  g.title = QRectF(textX, y, std::max(0.0, right - textX - badge - 6), kSyncPanelLineHeight);
  g.badge = QRectF(right - badge, y + 1, badge, kSyncPanelLineHeight - 2);
  g.meta = QRectF(textX, y + kSyncPanelLineHeight + 2, right - textX, kSyncPanelLineHeight);
  const double statusY = g.meta.bottom() + 2;
  g.statusIcon = QRectF(textX, statusY + 2, 14, 14);
  const double lines = std::clamp(statusLines, 1, 2);
  g.statusText = QRectF(textX + 18, statusY, syncPanelStatusTextWidth(width, actions), lines * kSyncPanelLineHeight);
  if (actions) {
    g.remove = QRectF(right - kSyncActionSize, statusY - 4, kSyncActionSize, kSyncActionSize);
    g.retry = g.remove.translated(-kSyncActionSize - 4, 0);
  }
  return g;
}

SyncPanelHitResult syncPanelHitTest(const QList<int>& statusLines, const QList<bool>& actions, double width,
                                    const QPointF& point) {
  double top = 0;
  for (int i = 0; i < statusLines.size(); ++i) {
    const double height = syncPanelRowHeight(statusLines[i]);
    if (point.y() >= top && point.y() < top + height) {
      const bool withActions = i < actions.size() && actions[i];
      const SyncPanelRowGeometry g = syncPanelRowGeometry(top, width, statusLines[i], withActions, 0);
      if (!g.card.contains(point)) return {};
      if (withActions && g.retry.contains(point)) return {i, SyncPanelHit::retry};
      if (withActions && g.remove.contains(point)) return {i, SyncPanelHit::remove};
      return {i, SyncPanelHit::row};
    }
    top += height;
  }
  return {};
}
