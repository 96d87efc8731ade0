#pragma once

#include "engine/call_result.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class Engine;

// Carries messages between the window engines of one process. Messages are plain
// JSON values, delivered on a later turn of the event loop, one answer each.
class WindowMessenger final : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const QString& fromWindowId, const QString& method, const Json& args, Reply reply)>;

  explicit WindowMessenger(QObject* parent = nullptr);

  void registerWindow(Engine& engine);
  void unregisterWindow(const QString& windowId);
  void setHandler(const QString& windowId, Handler handler);

  // Sends to one window; an unknown window answers with a failure.
  void send(Engine& from, const QString& toWindowId, const QString& method, Json args, CallCallback callback = {});

  [[nodiscard]] QStringList windowIds() const;

  // Opening a further window is the host's work: it installs how. `launchArgs` is
  // the window's JSON launch argument; a hidden window shows itself when ready.
  using WindowCreator = std::function<void(const QString& launchArgs, bool hidden)>;
  void setWindowCreator(WindowCreator creator) { _creator = std::move(creator); }
  // False when no host installed a creator.
  bool createWindow(const QString& launchArgs, bool hidden);
  // The ids of the windows of one kind ("main", "almanac_popup", "note_editor").
  [[nodiscard]] QStringList windowIdsOfKind(const QString& kindName) const;

 Q_SIGNALS:
  // A window registered or went away.
  void windowsChanged();

 private:
  struct Window {
    QPointer<QObject> context;
    QString kindName;
    Handler handler;
  };
  QHash<QString, Window> _windows;
  WindowCreator _creator;
};
