#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// A failure of a draft operation: the file is not a draft (`format`), not a
// JSON object (`type`), or the file system refused (`io`).
struct NoteDraftError {
  enum class Kind { format, type, io };
  Kind kind = Kind::io;
  QString message;
};

// One crash-recovery draft: note_drafts/<account>_<note id>_<created ms>.json
// holding {"version": 1, "delta": [...]} (the editor document's operations).
// Writes go to "<name>.tmp", are flushed to disk and renamed over the draft,
// so a crash leaves the old draft whole. Synchronous, as the editor needs it.
class NoteDraftStore final {
 public:
  static constexpr const char* folderName = "note_drafts";
  static constexpr const char* formatMessage = "无法读取便签恢复草稿";

  explicit NoteDraftStore(QString path) : _path(std::move(path)) {}
  // The draft of a note for an account in the user data directory.
  [[nodiscard]] static NoteDraftStore forNote(const QString& dataDir, qint64 accountId, qint64 noteId,
                                              const DateTime& createdAt);
  [[nodiscard]] static QString fileName(qint64 accountId, qint64 noteId, const DateTime& createdAt);

  [[nodiscard]] const QString& path() const { return _path; }

  // The operation list; none when there is no draft.
  [[nodiscard]] std::optional<Json> read(NoteDraftError* error = nullptr) const;
  // Stores the list; a draft that cannot be read is preserved first.
  [[nodiscard]] bool write(const Json& delta, const DateTime& now, NoteDraftError* error = nullptr) const;
  // Deletes the draft when it holds exactly this list (same JSON text).
  // Answers whether it was deleted; read errors reach the caller.
  [[nodiscard]] bool removeIfMatches(const Json& delta, NoteDraftError* error = nullptr) const;
  // Copies the draft to "<name>.unreadable.<µs since epoch>".
  [[nodiscard]] bool preserveUnreadable(const DateTime& now, QString* error = nullptr) const;

  // Synchronous listings of an account's drafts (interrupted ".json.tmp" writes count).
  [[nodiscard]] static QSet<QString> noteIdsForAccountNow(const QString& dataDir, qint64 accountId);
  [[nodiscard]] static bool hasDraftsForAccountNow(const QString& dataDir, qint64 accountId);
  // The same off the calling thread; the answer comes on `context`'s thread.
  static void noteIdsForAccount(QObject* context, const QString& dataDir, qint64 accountId,
                                std::function<void(QSet<QString>)> done);
  static void hasDraftsForAccount(QObject* context, const QString& dataDir, qint64 accountId,
                                  std::function<void(bool)> done);

 private:
  QString _path;
};
