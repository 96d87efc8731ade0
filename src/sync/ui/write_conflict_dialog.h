#pragma once

#include "sync/engine/event_write_conflicts.h"

#include <QPointer>
#include <QWidget>

class Engine;
class OvButton;
class QLabel;

// The two versions of an event whose write its server refused as a conflict,
// side by side, with a choice of the one to keep: "保留本机版本" writes the
// local one over the server's copy shown, "采用服务器版本" takes that copy here.
// The server's copy is read when the view opens; the choices wait for it.
class WriteConflictView final : public QWidget {
  Q_OBJECT

 public:
  WriteConflictView(Engine& engine, SyncQueueEntryPtr entry, QWidget* parent = nullptr);

  [[nodiscard]] OvButton* keepLocalButton() const { return _keepLocal; }
  [[nodiscard]] OvButton* keepServerButton() const { return _keepServer; }
  [[nodiscard]] QLabel* localText() const { return _local; }
  [[nodiscard]] QLabel* serverText() const { return _server; }
  [[nodiscard]] QLabel* statusText() const { return _status; }
  // True once the server's copy is read (or known gone).
  [[nodiscard]] bool ready() const { return _versions.has_value(); }

 Q_SIGNALS:
  // The user chose, and the choice was carried out (or handed to the queue).
  void settled();

 private:
  void showVersions(std::optional<EventWriteConflicts::Versions> versions);
  void takeServer();

  Engine& _engine;
  SyncQueueEntryPtr _entry;
  std::optional<EventWriteConflicts::Versions> _versions;
  QLabel* _local;
  QLabel* _server;
  QLabel* _status;
  OvButton* _keepLocal;
  OvButton* _keepServer;
};

// Opens the view of the entry's two versions as a dialog over `context`.
void openWriteConflictDialog(Engine& engine, QWidget* context, const SyncQueueEntryPtr& entry);
