#pragma once

#include "engine/call_result.h"
#include "note/note_item.h"
#include "utils/json.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class Engine;

// The main window's half of the detached note editor: it opens the
// note-editor window for a note, loads other notes into it, answers its
// "noteEditor" calls (save, group, delete, attach, close …), keeps it told of
// changes, and takes the note back into the notes tab's embedded editor.
// One session at a time, named by a token; `changed` follows every open, end
// and failed take-back. The note-editor window's own engine never uses it.
class NoteEditorWindow final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success
  static constexpr int shownTimeoutMs = 15000;

  explicit NoteEditorWindow(Engine& engine);
  ~NoteEditorWindow() override;

  // While a session exists.
  [[nodiscard]] const std::optional<QString>& token() const { return _token; }
  // The session's note; kept after the session ends.
  [[nodiscard]] const std::optional<NoteItem>& note() const { return _note; }
  [[nodiscard]] const QString& windowId() const { return _windowId; }
  [[nodiscard]] bool isReattaching() const { return _reattaching; }

  // The notes tab's: shows a returning note in its embedded editor.
  void setRestoreHandler(std::function<void(const Json& state, Done done)> handler) { _restoreHandler = std::move(handler); }
  [[nodiscard]] const std::function<void(const Json& state, Done done)>& restoreHandler() const { return _restoreHandler; }
  // Set by the main window's shell: shows the main window on the notes tab, then
  // answers (an error when the window could not be shown).
  std::function<void(Done done)> showMainHandler;

  void open(const NoteItem& note, const Json& transfer, Done done);
  void select(const NoteItem& note, Done done);
  void reattach(Done done);
  // One "noteEditor" call of the note-editor window.
  void handle(const Json& args, Reply reply);

  [[nodiscard]] Json snapshot() const;
  [[nodiscard]] bool isValid() const;

  // The JSON copy every receiver makes of a map argument; none when it is no map.
  [[nodiscard]] static std::optional<Json> noteWindowMap(const Json& value);

 Q_SIGNALS:
  void changed();

 private:
  std::function<void(const Json& state, Done done)> _restoreHandler;
  void finishAttach(const Json& state, bool requireSession, Done done);
  void release();
  void publish();
  void onAccountChanged();
  void watchWindows();
  void invoke(const QString& method, Json args, std::function<void(const CallResult&)> done = {});
  [[nodiscard]] bool closedStateValid(const NoteItem& note) const;
  [[nodiscard]] std::optional<qint64> signedInUserId() const;
  void answerAction(const QString& action, const Json& args, Reply reply);

  Engine& _engine;
  std::optional<QString> _token;
  QString _windowId;
  std::optional<NoteItem> _note;
  Json _transfer = Json::object();
  qint64 _owner = 0;
  std::optional<qint64> _ownerUserId;
  bool _accountChanged = false;
  bool _reattaching = false;
  bool _shown = false;
  std::function<void(const QString&)> _shownWaiter;
  QTimer _shownTimer;
  // The state a cleanly closed window reported, for the next open of the same note.
  std::optional<NoteItem> _closedNote;
  qint64 _closedAuthGeneration = -1;
  Json _closedState = Json::object();
  QList<QMetaObject::Connection> _sessionConnections;
  bool _watching = false;
};
