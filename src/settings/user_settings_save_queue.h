#pragma once

#include "user/user_manager.h"

#include <QObject>

class Engine;

// The saves of the user's remote settings, one at a time. A change made while a
// save runs waits for the next save of its kind, the latest value of each field
// winning, and is never dropped. A refused save of the reminder channels puts their
// local settings back to what the service holds. It belongs to the engine, so a save
// still finishes after the screen that started it has gone.
class UserSettingsSaveQueue final : public QObject {
  Q_OBJECT

 public:
  enum class Kind { notify, weixinCreate };
  using Update = UserManager::SettingsUpdate;

  explicit UserSettingsSaveQueue(Engine& engine);

  void save(Kind kind, const Update& update);
  [[nodiscard]] bool isSaving() const { return _saving; }
  [[nodiscard]] static bool isEmpty(const Update& update) { return update.toJson().empty(); }
  // Copies the given fields of `from` over `into`.
  static void merge(Update& into, const Update& from);

 Q_SIGNALS:
  // One save has ended with `result`; `sent` holds what it carried.
  void saveFinished(UserSettingsSaveQueue::Kind kind, const UserManager::SettingsUpdate& sent, const ApiResult& result);
  // A save started, or the last one ended.
  void savingChanged();

 private:
  void sendNext();
  void restoreChannels(const Update& sent);
  void reapplyPendingChannels();

  Engine& _engine;
  bool _saving = false;
  Update _pendingNotify;
  Update _pendingWeixin;
};
