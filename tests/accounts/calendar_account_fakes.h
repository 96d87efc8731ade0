#pragma once

#include "accounts/calendar_account_ports.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The cloud sync queue as the calendar registry sees it: every call recorded,
// the pending answers set by the test.
struct RecordingCategorySyncQueue final : CategorySyncQueue {
  struct Task {
    QString categoryId;
    QString remoteId;
    Operation operation;
    QStringList deletedEventRemoteIds;
  };
  QList<Task> tasks;
  QStringList calls;  // in order: "cancel:<account>:<ids>", "schedule:<account>:<id>", "unschedule:<account>:<id or *>"
  QSet<QString> pendingMutations;     // category ids
  QSet<QString> pendingDeleteRemotes;  // remote ids

  void addCategorySyncTask(const CalendarCategory& c, Operation operation, const QStringList& remotes) override {
    tasks.append({c.id, c.remoteId, operation, remotes});
  }
  void cancelCalendarSyncTasks(const QString& accountId, const QSet<QString>& ids, std::function<void()> done) override {
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    calls << QStringLiteral("cancel:") + accountId + QLatin1Char(':') + sorted.join(QLatin1Char(','));
    if (done) done();
  }
  bool hasPendingCategoryMutation(const QString& id, const QString&) const override { return pendingMutations.contains(id); }
  bool hasPendingCategoryDeleteForRemoteId(const QString& remoteId) const override {
    return pendingDeleteRemotes.contains(remoteId);
  }
  void scheduleExternalAccountEnableRefresh(const QString& accountId, const QString& categoryId) override {
    calls << QStringLiteral("schedule:") + accountId + QLatin1Char(':') + categoryId;
  }
  void cancelExternalAccountEnableRefresh(const QString& accountId, const std::optional<QString>& categoryId) override {
    calls << QStringLiteral("unschedule:") + accountId + QLatin1Char(':') + categoryId.value_or(QStringLiteral("*"));
  }
};
