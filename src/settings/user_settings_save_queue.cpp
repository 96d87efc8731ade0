#include "settings/user_settings_save_queue.h"

#include "engine/engine.h"
#include "settings/settings_manager.h"

UserSettingsSaveQueue::UserSettingsSaveQueue(Engine& engine) : _engine(engine) {}

void UserSettingsSaveQueue::merge(Update& into, const Update& from) {
  const auto take = [](auto& to, const auto& value) {
    if (value) to = value;
  };
  take(into.appNotify, from.appNotify);
  take(into.emailNotify, from.emailNotify);
  take(into.weixinNotify, from.weixinNotify);
  take(into.birthday, from.birthday);
  take(into.birthdayIsLunar, from.birthdayIsLunar);
  take(into.weixinCreateEventCategoryRemoteId, from.weixinCreateEventCategoryRemoteId);
  take(into.weixinCreateTodoListRemoteId, from.weixinCreateTodoListRemoteId);
  take(into.weixinCreateTodoListName, from.weixinCreateTodoListName);
  take(into.weixinCreateTodoPriority, from.weixinCreateTodoPriority);
}

void UserSettingsSaveQueue::save(Kind kind, const Update& update) {
  merge(kind == Kind::notify ? _pendingNotify : _pendingWeixin, update);
  if (!_saving) sendNext();
}

void UserSettingsSaveQueue::sendNext() {
  Kind kind = Kind::notify;
  Update batch;
  if (!isEmpty(_pendingNotify)) {
    batch = std::exchange(_pendingNotify, {});
  } else if (!isEmpty(_pendingWeixin)) {
    kind = Kind::weixinCreate;
    batch = std::exchange(_pendingWeixin, {});
  } else {
    _saving = false;
    Q_EMIT savingChanged();
    return;
  }
  const bool wasSaving = _saving;
  _saving = true;
  if (!wasSaving) Q_EMIT savingChanged();
  _engine.get<UserManager>().updateUserSettings(batch, [this, kind, batch](const ApiResult& result) {
    if (kind == Kind::notify && !result.success) restoreChannels(batch);
    // The service's answer carries the flags as they were before a change still queued.
    reapplyPendingChannels();
    Q_EMIT saveFinished(kind, batch, result);
    sendNext();
  });
}

// A refused channel change goes back to the service's value, unless a newer change
// of the same channel waits to be sent.
void UserSettingsSaveQueue::restoreChannels(const Update& sent) {
  auto& settings = _engine.get<SettingsManager>();
  const auto& server = _engine.get<UserManager>().userSettings;
  if (sent.emailNotify && !_pendingNotify.emailNotify)
    settings.set(Setting::enableEmailNotifications, server ? server->emailNotify == 1 : !*sent.emailNotify);
  if (sent.weixinNotify && !_pendingNotify.weixinNotify)
    settings.set(Setting::enableWeChatNotifications, server ? server->weixinNotify == 1 : !*sent.weixinNotify);
}

void UserSettingsSaveQueue::reapplyPendingChannels() {
  auto& settings = _engine.get<SettingsManager>();
  if (isEmpty(_pendingNotify)) return;
  if (_pendingNotify.appNotify) settings.setEnableAppNotifications(*_pendingNotify.appNotify);
  if (_pendingNotify.emailNotify) settings.set(Setting::enableEmailNotifications, *_pendingNotify.emailNotify);
  if (_pendingNotify.weixinNotify) settings.set(Setting::enableWeChatNotifications, *_pendingNotify.weixinNotify);
}
