#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

// One item that this device and a server each changed in their own way, as
// the user settles it: the two versions side by side, then one of them kept.
// The conflict dialog shows any kind of item through this; each kind (an
// event of an external calendar, an item of the app's own cloud) gives its own.
class VersionConflict {
 public:
  struct Sides {
    QString local;   // this device's version, a line per field
    QString server;  // the server's version, or what became of it there
  };
  // The two versions, or why the server's cannot be read (`error`); neither:
  // nothing to settle any more.
  struct Reading {
    std::optional<Sides> sides;
    QString error;
  };

  virtual ~VersionConflict() = default;

  // The line above the two versions: what changed on both sides.
  [[nodiscard]] virtual QString intro() const = 0;
  // This device's version as shown while the server's is read (may be empty).
  [[nodiscard]] virtual QString localPreview() const = 0;
  [[nodiscard]] virtual QCoro::Task<Reading> read() = 0;
  // After a read with both sides: the device's version written over the
  // server's copy that was read, or that copy taken here. Each answers the
  // empty text once carried out (or handed to the sync queue), else why not.
  [[nodiscard]] virtual QCoro::Task<QString> keepLocal() = 0;
  [[nodiscard]] virtual QCoro::Task<QString> keepServer() = 0;
};
