#pragma once

#include "user/messenger_login.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class Engine;
class QWidget;

// Starts the messenger's QR sign-in and binding, and tells the screens that
// listen when the account's messenger binding may have changed. One per engine.
class MessengerAccounts final : public QObject {
  Q_OBJECT

 public:
  explicit MessengerAccounts(Engine& engine);

  // Whether the build and the remote configuration set the flow up (app id, QR
  // page, redirect address): without them there is no button and no binding.
  [[nodiscard]] bool available() const;
  // Those settings: the build's, with the remote configuration's redirect address.
  [[nodiscard]] messenger::MessengerSettings settings() const;

  // The QR dialog in sign-in mode; `done` once it has closed.
  void startLogin(QWidget* context, std::function<void()> done = {});
  // Signed out: the toast "请先登录账号" only. Otherwise the QR dialog in bind
  // mode, then a silent refresh of the user and the listeners, whatever the
  // dialog's outcome; `done` after that.
  void startBind(QWidget* context, std::function<void()> done = {});
  // Signed out: the toast "未登录". Otherwise the busy indicator "解绑中..." while
  // the service removes the messenger, then "已解绑", a silent refresh and the
  // listeners; a refusal shows its message. `done` after that.
  void startUnbind(QWidget* context, std::function<void()> done = {});

  // The main window, where the completion prompt of a new account opens (set by the
  // wiring), and how long after the sign-in it waits for the dialogs to close.
  std::function<QWidget*()> mainWindow;
  int completionDelayMs = 800;

  // A screen listens while it is shown; one callback per owner.
  void addAccountListener(QObject* owner, std::function<void()> callback);
  void removeAccountListener(QObject* owner);
  // Calls every listener of a copy of the list, in order; one added or removed
  // meanwhile counts from the next round.
  void _notifyAccountChanged();

 private:
  struct Listener {
    QPointer<QObject> owner;
    std::function<void()> callback;
  };
  Engine& _engine;
  QList<Listener> _accountListeners;
};
