#pragma once

#include "sync/engine/version_conflict.h"

#include <QWidget>

#include <memory>
#include <optional>

class Engine;
class OvButton;
class QLabel;

// The two versions of an item that this device and a server each changed,
// side by side, with a choice of the one to keep: "保留本机版本" writes the
// device's over the server's copy shown, "采用服务器版本" takes that copy here.
// The versions are read when the view opens; the choices wait for them.
class VersionConflictView final : public QWidget {
  Q_OBJECT

 public:
  VersionConflictView(Engine& engine, std::shared_ptr<VersionConflict> conflict, QWidget* parent = nullptr);

  [[nodiscard]] OvButton* keepLocalButton() const { return _keepLocal; }
  [[nodiscard]] OvButton* keepServerButton() const { return _keepServer; }
  [[nodiscard]] QLabel* localText() const { return _local; }
  [[nodiscard]] QLabel* serverText() const { return _server; }
  [[nodiscard]] QLabel* statusText() const { return _status; }
  // True once both versions are read.
  [[nodiscard]] bool ready() const { return _ready; }

 Q_SIGNALS:
  // The user chose, and the choice was carried out (or handed to the queue).
  void settled();

 private:
  void showReading(const VersionConflict::Reading& reading);
  void keep(bool local);
  void setChoicesEnabled(bool enabled);

  std::shared_ptr<VersionConflict> _conflict;
  bool _ready = false;
  QLabel* _local;
  QLabel* _server;
  QLabel* _status;
  OvButton* _keepLocal;
  OvButton* _keepServer;
};

// Opens the view of the conflict's two versions as a dialog over `context`'s
// window (the app's window when `context` is in a popup, which closes as the
// dialog shows); the dialog closes once a choice is carried out.
void openVersionConflictDialog(Engine& engine, QWidget* context, std::shared_ptr<VersionConflict> conflict);
