#pragma once

#include "utils/json.h"
#include "utils/json_text_writer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The data the desktop widgets read: one JSON object per app group in
// "<directory>/<group id>.json" (0600 in a 0700 folder), replaced by rename.
// A group's content is kept in memory on the writer; saves are gathered while
// they keep coming (an idle window, with a cap on how long one may wait) and
// written together, atomically, so an update cycle of hundreds of keys rewrites
// the file a few times. Each save's answer comes only after the write that
// holds it: "saved" means on disk.
// A text made in parts (a document of megabytes) is a file of its own instead,
// "<directory>/<group id>.d/<key>.json" holding the text itself, written only
// when its content changed: the group's file is rewritten whenever one of its
// many small keys changes, and would carry the document's megabytes each time.
class WidgetDataStore final : public QObject {
  Q_OBJECT

 public:
  // A save waits this long for the next one before the file is written…
  static constexpr int idleWindowMs = 40;
  // …and never longer than this after the first unwritten save.
  static constexpr int maxDelayMs = 250;

  explicit WidgetDataStore(QString directory, QObject* parent = nullptr);
  ~WidgetDataStore() override;

  // A group id names a file: letters, digits, ".", "_" and "-", not starting with ".".
  [[nodiscard]] static bool isValidGroupId(const QString& groupId);
  [[nodiscard]] QString filePath(const QString& groupId) const;

  // Sets the key (a value) or removes it (none); `done` gets whether it was stored.
  // Of a string value holding a JSON object, the value of its top-level member
  // `stampMember` (when it was made) is left out when it is told from the
  // stored one: a value that differs only there leaves the stored one, and the
  // file, as they are.
  void save(const QString& groupId, const QString& key, std::optional<Json> value, std::function<void(bool ok)> done,
            std::string stampMember = {});
  // Sets the key to a revision of the group's content, only when another key
  // of the group changed since the key was last set (or it holds nothing): an
  // unchanged content keeps its revision, and its files stay as they are.
  // What the files held when the store opened them counts as their revision's.
  void saveRevision(const QString& groupId, const QString& key, Json value, std::function<void(bool ok)> done);
  // Sets the key to the text (UTF-8) `parts` makes, in the key's own file
  // (textFilePath; a key names a file as a group id does). Run on the writer,
  // once to hash it and, only when that differs from the file's hash, once
  // more to write it: a value of megabytes is never whole in memory, and an
  // unchanged one costs no write. The string value of the top-level member
  // `stampMember` (when it was made) is left out of the comparison. A later
  // save or removal of the key by `save` removes the file. `done` as for save.
  void saveText(const QString& groupId, const QString& key, JsonTextParts parts, std::function<void(bool ok)> done,
                std::string stampMember = {});
  [[nodiscard]] QString textFilePath(const QString& groupId, const QString& key) const;
  // A "saveWidgetData" call of the widgets' bridge for `key`: its "data" (none
  // removes the key; null is no value to store, answered false), with its
  // "stampMember" for save, or as a revision when "revision" is true.
  void saveBridgeCall(const QString& groupId, const QString& key, Json args, std::function<void(bool ok)> done);
  // The group's keys (its own file's and its texts') after every save made so
  // far; none for an invalid group.
  void keys(const QString& groupId, std::function<void(std::optional<QStringList>)> done);

  // Writes what waits and waits for every write. For exit paths and tests.
  void waitForWrites();
  // Files written since start (benchmarks and tests count them).
  [[nodiscard]] int fileWriteCount() const { return _writer->fileWrites.load(); }

 private:
  struct Change {
    QString key;
    std::optional<Json> value;
    std::shared_ptr<const JsonTextParts> parts;  // instead of the value: a text of its own file
    std::string stampMember;
    bool revision = false;  // saved by saveRevision
  };
  struct Batch {
    QString groupId;
    std::vector<Change> changes;
    std::vector<std::function<void(bool)>> done;
  };
  // A group's members in file order. A write joins the kept texts instead of
  // dumping every value again (one document is megabytes long and most writes
  // change other keys). A string value (most are JSON texts of their own) is
  // kept as its content and escaped only on its way into the file, so it costs
  // its size once, and a value saved is moved in, never copied. The texts are
  // shared, so the copy a write works on costs a list, not megabytes.
  // A long string value (a schedule document runs to megabytes) is not kept:
  // once it is in the file, the member knows where its literal stands there,
  // and a write copies those bytes. The file stays open, so that a file put in
  // its place by someone else changes nothing of what the store holds.
  struct Member {
    std::string key;
    std::shared_ptr<const std::string> text;  // compact JSON text, or a string's content; none while only on disk
    bool isString = false;
    qint64 fileAt = -1;  // where its value's text starts in the group's file, once it is there
    qint64 fileLength = 0;
  };
  struct Content {
    std::vector<Member> members;
    std::shared_ptr<QIODevice> file;  // the group's file as last read or written, open for reading
    // Whether a key (or a text of the group) changed since the revision was last set.
    bool changedSinceRevision = false;
    // Each answers whether the group changed. `stampMember` as for save.
    bool set(const std::string& key, Json value, const std::string& stampMember = {});
    bool remove(const std::string& key);
    // Fills the members from a JSON object's text, each value parsed on its
    // own (a large group's tree is several times its text); `file` holds the
    // text, for the long strings left in it. `scanned` (if any) hears how far
    // the scan has come: it rarely reads what lies before again. False when
    // the text is no JSON object within the parse limits.
    bool read(std::string_view text, std::shared_ptr<QIODevice> file, const std::function<void(size_t)>& scanned = {});
    // The text json::dump gives for the object these members make. `values`
    // gets where each member's value starts and ends in it.
    [[nodiscard]] bool write(QIODevice& out, std::vector<std::pair<qint64, qint64>>* values = nullptr) const;
    // After a write of these members to `written` (open for reading, its
    // values where `values` says): their long strings are left there.
    void leaveLongStringsIn(std::shared_ptr<QIODevice> written, const std::vector<std::pair<qint64, qint64>>& values);
    // Whether the member holds `text` (a string's content when `isString`).
    [[nodiscard]] bool holds(const Member& member, bool isString, const std::string& text) const;
    // Whether the file has `piece` where the member's text has come to `at`.
    [[nodiscard]] bool fileHas(const Member& member, qint64 at, std::string_view piece, std::string& buffer) const;
    // Hands the member's text as the file has it to `put`; false when the file fails.
    bool copyFromFile(const Member& member, const std::function<void(std::string_view)>& put) const;
    // A string member's content, also when it is left in the file; none when the file fails.
    [[nodiscard]] std::optional<std::string> stringContent(const Member& member) const;
    [[nodiscard]] bool has(const std::string& key) const;
    void place(Member member);
  };
  // What only the writer thread touches: each group's content as last read or written.
  struct Writer {
    std::vector<std::pair<QString, std::shared_ptr<Content>>> groups;
    // The content hash of each text file as it stands (empty: no file), once known.
    QHash<QString, QByteArray> textHashes;
    std::atomic<int> fileWrites{0};
    std::shared_ptr<Content> group(const QString& path, const QString& groupId);
    // Writes the text unless the file holds it already; false when the write failed.
    // `wrote` hears whether the file was written.
    bool writeText(const QString& path, const JsonTextParts& parts, const std::string& stampMember, bool& wrote);
    // Removes the text file (and what is known of it); false when it stays.
    // `removed` hears whether there was one.
    bool removeText(const QString& path, bool& removed);
  };
  void enqueue(const QString& groupId, Change change, std::function<void(bool)> done);
  void flush();

  QString _directory;
  std::vector<Batch> _pending;  // by group, in the order first touched
  QTimer _idle;
  QElapsedTimer _pendingSince;
  std::shared_ptr<Writer> _writer = std::make_shared<Writer>();
  QThreadPool _pool;  // one thread: writes of a group stay in order
};
