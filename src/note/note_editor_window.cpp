#include "note/note_editor_window.h"

#include "engine/engine.h"
#include "engine/window_launch_args.h"
#include "engine/window_messenger.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "settings/settings_manager.h"
#include "user/user_manager.h"
#include "utils/log.h"

#include <QUuid>

namespace {

const QString kSessionInvalid = QStringLiteral("独立编辑会话已失效，草稿已保留");
const QString kReattaching = QStringLiteral("正在收回编辑器，请稍后重试");

// The fields a "save" may change.
const QStringList kSaveKeys = {"title", "content", "color_value", "is_star", "is_lock", "tag", "year", "month", "day"};

}  // namespace

NoteEditorWindow::NoteEditorWindow(Engine& engine) : QObject(nullptr), _engine(engine) {
  _shownTimer.setSingleShot(true);
  connect(&_shownTimer, &QTimer::timeout, this, [this] {
    if (auto waiter = std::exchange(_shownWaiter, {})) waiter(QStringLiteral("独立窗口打开超时"));
  });
}

NoteEditorWindow::~NoteEditorWindow() {
  if (_token) _engine.get<NoteManager>().unregisterEditorSaver(this);
}

std::optional<Json> NoteEditorWindow::noteWindowMap(const Json& value) {
  const auto copy = json::parse(QString::fromStdString(value.dump()));
  if (!copy || !copy->is_object()) return std::nullopt;
  return copy;
}

std::optional<qint64> NoteEditorWindow::signedInUserId() const {
  const auto& user = _engine.get<UserManager>().currentUser;
  return user ? std::optional<qint64>(user->id) : std::nullopt;
}

bool NoteEditorWindow::isValid() const {
  if (!_token || _accountChanged || !_note) return false;
  if (_ownerUserId != signedInUserId()) return false;
  const NotePtr stored = _engine.get<NoteManager>().getNoteById(_note->id);
  return stored && stored->createdAt.millisecondsSinceEpoch() == _note->createdAt.millisecondsSinceEpoch();
}

bool NoteEditorWindow::closedStateValid(const NoteItem& note) const {
  if (!_closedNote || _closedAuthGeneration != _engine.get<UserManager>().authStateVersion.value()) return false;
  if (_closedNote->id != note.id ||
      _closedNote->createdAt.millisecondsSinceEpoch() != note.createdAt.millisecondsSinceEpoch())
    return false;
  const NotePtr stored = _engine.get<NoteManager>().getNoteById(note.id);
  return stored && stored->createdAt.millisecondsSinceEpoch() == note.createdAt.millisecondsSinceEpoch() &&
         stored->content == _closedNote->content;
}

Json NoteEditorWindow::snapshot() const {
  const auto& groups = _engine.get<NoteGroupManager>();
  const NotePtr stored = _note ? _engine.get<NoteManager>().getNoteById(_note->id) : nullptr;
  const NoteItem note = stored ? *stored : _note.value_or(NoteItem());
  Json list = Json::array();
  for (const NoteGroupEntry& g : groups.groups()) {
    const qint64 color = g.data.value("color", Json()).is_number_integer() ? g.data["color"].get<qint64>() : 0;
    list.push_back(Json{{"uuid", g.uuid().toStdString()},
                        {"name", groups.pathFor(g.uuid()).toStdString()},
                        {"color", color >= 0xFF000000LL && color <= 0xFFFFFFFFLL ? color : qint64(0xFF2196F3)}});
  }
  return Json{{"note", note.toMap()},
              {"group", groups.groupFor(note).toStdString()},
              {"defaultGroupName", groups.defaultGroupName().toStdString()},
              {"defaultGroupColor", qint64(groups.defaultGroupColor())},
              {"groups", list},
              {"owner", _owner},
              {"transfer", _transfer}};
}

void NoteEditorWindow::invoke(const QString& method, Json args, std::function<void(const CallResult&)> done) {
  WindowMessenger* messenger = _engine.messenger();
  if (!messenger || _windowId.isEmpty()) {
    if (done) done(CallResult::failure(QStringLiteral("独立编辑器连接已失效")));
    return;
  }
  messenger->send(_engine, _windowId, method, std::move(args), [done](const CallResult& r) {
    if (done) done(r);
  });
}

void NoteEditorWindow::open(const NoteItem& note, const Json& transfer, Done done) {
  if (_reattaching) return done(kReattaching);
  if (_token) return done({});  // a session exists: its window stays as it is
  auto& users = _engine.get<UserManager>();
  _ownerUserId = signedInUserId();
  _accountChanged = false;
  _note = note;
  const bool emptyTransfer = !transfer.is_object() || transfer.empty();
  _transfer = emptyTransfer ? (closedStateValid(note) ? _closedState : Json::object()) : transfer;
  _closedNote.reset();
  _closedState = Json::object();
  _owner = transfer.is_object() && transfer.contains("draftOwner") && transfer["draftOwner"].is_number()
               ? qint64(transfer["draftOwner"].get<double>())
               : _ownerUserId.value_or(0);
  _shown = false;
  _token = QUuid::createUuid().toString(QUuid::WithoutBraces);
  _windowId.clear();
  auto& notes = _engine.get<NoteManager>();
  notes.registerEditorSaver(this, [this](NoteManager::Done saved) {
    if (!_token) return saved({});
    invoke(QStringLiteral("flush"), Json::object(), [saved](const CallResult& r) { saved(r.ok() ? QString() : r.error); });
  });
  _sessionConnections << connect(&users.authStateVersion, &ChangeCounter::changed, this, [this] { onAccountChanged(); });
  _sessionConnections << connect(&notes, &NoteManager::changed, this, [this] { publish(); });
  _sessionConnections << connect(&_engine.get<NoteGroupManager>(), &NoteGroupManager::changed, this, [this] { publish(); });
  watchWindows();
  const QString token = *_token;
  _shownWaiter = [this, token, done](const QString& error) {
    _shownTimer.stop();
    if (error.isEmpty()) {
      Q_EMIT changed();
      return done({});
    }
    logLine(QStringLiteral("打开便签独立窗口失败：") + error);
    if (_token == token) {
      invoke(QStringLiteral("abort"), Json::object());
      release();
    }
    done(error);
  };
  WindowLaunchArgs args;
  args.type = QStringLiteral("note_editor");
  Json launch{{"type", "note_editor"}, {"parent", _engine.windowId().toStdString()}, {"token", token.toStdString()}};
  WindowMessenger* messenger = _engine.messenger();
  if (!messenger || !messenger->createWindow(QString::fromStdString(launch.dump()), true)) {
    if (auto waiter = std::exchange(_shownWaiter, {})) waiter(QStringLiteral("独立编辑器无法打开"));
    return;
  }
  if (_shownWaiter) _shownTimer.start(shownTimeoutMs);
}

void NoteEditorWindow::select(const NoteItem& note, Done done) {
  if (_reattaching) return done(kReattaching);
  if (_windowId.isEmpty() || !isValid()) return done(QStringLiteral("独立编辑器连接已失效"));
  QPointer<NoteEditorWindow> self(this);
  invoke(QStringLiteral("prepare"), Json::object(), [self, note, done](const CallResult& prepared) {
    if (!self) return;
    if (!prepared.ok()) return done(prepared.error);
    // The session names the new note only once the window shows it, so that a
    // transfer state is only ever restored into an editor of its own note.
    const std::optional<NoteItem> previous = self->_note;
    self->_note = note;
    self->_transfer = Json::object();
    const Json snap = self->snapshot();
    self->_note = previous;
    self->invoke(QStringLiteral("load"), snap, [self, note, done](const CallResult& loaded) {
      if (!self) return;
      if (!loaded.ok()) {
        self->invoke(QStringLiteral("resume"), Json::object());
        return done(loaded.error);
      }
      self->_note = note;
      self->_transfer = Json::object();
      Q_EMIT self->changed();
      done({});
    });
  });
}

void NoteEditorWindow::reattach(Done done) {
  if (_reattaching) return done(kReattaching);
  if (_windowId.isEmpty()) {
    const bool closed = _closedNote && closedStateValid(*_closedNote);
    _note = closed ? _closedNote : std::nullopt;
    return finishAttach(closed ? _closedState : Json::object(), false, std::move(done));
  }
  const QString window = _windowId;
  QPointer<NoteEditorWindow> self(this);
  invoke(QStringLiteral("prepare"), Json::object(), [self, window, done](const CallResult& prepared) {
    if (!self) return;
    if (!prepared.ok()) return done(prepared.error);
    const Json state = noteWindowMap(prepared.value).value_or(Json::object());
    self->finishAttach(state, true, [self, window, done](const QString& error) {
      if (!self) return;
      WindowMessenger* messenger = self->_engine.messenger();
      if (!error.isEmpty()) {
        if (self->_token && !self->_reattaching && self->_windowId == window && messenger)
          messenger->send(self->_engine, window, QStringLiteral("resume"), Json::object(), {});
        return done(error);
      }
      if (messenger) messenger->send(self->_engine, window, QStringLiteral("disposeEditor"), Json::object(), {});
      done({});
    });
  });
}

void NoteEditorWindow::finishAttach(const Json& state, bool requireSession, Done done) {
  if (_reattaching) return done(kReattaching);
  _reattaching = true;
  auto& settings = _engine.get<SettingsManager>();
  const bool remembered = settings.get(Setting::noteEditorDetached);
  QPointer<NoteEditorWindow> self(this);
  const auto fail = [self, remembered, done](const QString& error) {
    if (!self) return done(error);
    self->_engine.get<SettingsManager>().set(Setting::noteEditorDetached, remembered);
    self->_reattaching = false;
    Q_EMIT self->changed();
    done(error);
  };
  if (requireSession && !isValid()) return fail(QStringLiteral("便签或账号已变化，草稿仍保留在独立窗口"));
  const auto finish = [self, requireSession, fail, done](const QString& error) {
    if (!self) return done(error);
    if (!error.isEmpty()) return fail(error);
    if (requireSession && !self->isValid()) return fail(QStringLiteral("收回期间便签或账号已变化"));
    self->_engine.get<SettingsManager>().set(Setting::noteEditorDetached, false);
    self->_closedNote.reset();
    self->_closedState = Json::object();
    self->_reattaching = false;
    self->release();
    done({});
  };
  const auto restore = [self, state, finish, fail](const QString& error) {
    if (!self) return finish(error);
    if (!error.isEmpty()) return fail(error);  // the main window did not come forward
    if (self->_restoreHandler)
      self->_restoreHandler(state, finish);
    else
      finish({});
  };
  if (showMainHandler)
    showMainHandler(restore);
  else
    restore({});
}

void NoteEditorWindow::release() {
  for (const auto& c : std::as_const(_sessionConnections)) disconnect(c);
  _sessionConnections.clear();
  _shownTimer.stop();
  _shownWaiter = {};
  _windowId.clear();
  const bool had = _token.has_value();
  _token.reset();
  if (had) _engine.get<NoteManager>().unregisterEditorSaver(this);
  Q_EMIT changed();
}

void NoteEditorWindow::publish() {
  if (_windowId.isEmpty()) return;
  if (isValid())
    invoke(QStringLiteral("refresh"), snapshot());
  else
    invoke(QStringLiteral("invalidated"), Json::object());
}

void NoteEditorWindow::onAccountChanged() {
  if (signedInUserId() == _ownerUserId) return;
  _accountChanged = true;
  publish();
}

void NoteEditorWindow::watchWindows() {
  if (_watching || !_engine.messenger()) return;
  _watching = true;
  connect(_engine.messenger(), &WindowMessenger::windowsChanged, this, [this] {
    // A window that went without saying "close" ends its session.
    if (_windowId.isEmpty()) return;
    if (!_engine.messenger()->windowIds().contains(_windowId)) release();
  });
}

void NoteEditorWindow::handle(const Json& argsIn, Reply reply) {
  const std::optional<Json> copied = noteWindowMap(argsIn);
  if (!copied) return reply(CallResult::failure(kSessionInvalid));
  const Json& args = *copied;
  const QString action = json::optString(args, "action").value_or(QString());
  const std::optional<QString> token = json::optString(args, "token");
  const Json noteId = args.value("noteId", Json());
  const bool noteMatches = noteId.is_null() || (_note && noteId.is_number() && qint64(noteId.get<double>()) == _note->id);
  // The window tells which one it is; it may reach us before its first answer.
  if (_token && token == _token && _windowId.isEmpty())
    if (const auto id = json::optString(args, "windowId")) _windowId = *id;

  if (action == QLatin1String("close") && _token && token == _token && noteMatches && !_reattaching) {
    const bool remember = isValid() && args.value("draftRetained", Json()) != Json(true);
    if (remember) {
      const NotePtr stored = _engine.get<NoteManager>().getNoteById(_note->id);
      _closedNote = stored ? std::optional<NoteItem>(*stored) : _note;
      _closedAuthGeneration = _engine.get<UserManager>().authStateVersion.value();
      _closedState = noteWindowMap(args.value("state", Json::object())).value_or(Json::object());
    } else {
      _closedNote.reset();
      _closedState = Json::object();
    }
    release();
    return reply(CallResult::success(true));
  }
  if (!isValid() || token != _token) return reply(CallResult::failure(kSessionInvalid));
  if (!noteMatches) return reply(CallResult::failure(QStringLiteral("便签已切换，请重试")));
  static const QStringList changing = {"attach", "close", "save", "delete", "group", "createGroup"};
  if (_reattaching && changing.contains(action)) return reply(CallResult::failure(kReattaching));
  answerAction(action, args, std::move(reply));
}

void NoteEditorWindow::answerAction(const QString& action, const Json& args, Reply reply) {
  auto& notes = _engine.get<NoteManager>();
  auto& groups = _engine.get<NoteGroupManager>();
  const NotePtr stored = notes.getNoteById(_note->id);
  QPointer<NoteEditorWindow> self(this);
  if (action == QLatin1String("ready")) return reply(CallResult::success(snapshot()));
  if (action == QLatin1String("shown")) {
    if (!_shown) {
      _shown = true;
      if (auto waiter = std::exchange(_shownWaiter, {})) waiter({});
    }
    return reply(CallResult::success(true));
  }
  if (action == QLatin1String("dirty")) {
    notes.setEditorDraftDirty(this, args.value("dirty", Json()) == Json(true), _note->id);
    return reply(CallResult::success(true));
  }
  if (action == QLatin1String("save")) {
    const Json changes = args.value("changes", Json::object());
    if (!changes.is_object()) return reply(CallResult::failure(QStringLiteral("无效便签字段")));
    for (auto it = changes.begin(); it != changes.end(); ++it)
      if (!kSaveKeys.contains(QString::fromStdString(it.key()))) return reply(CallResult::failure(QStringLiteral("无效便签字段")));
    Json row = stored->toMap();
    for (auto it = changes.begin(); it != changes.end(); ++it) row[it.key()] = it.value();
    QString error;
    const auto note = NoteItem::fromMap(row, &error);
    if (!note) return reply(CallResult::failure(error));
    NoteManager::UpdateOptions options;
    options.userContentEdit = args.value("userContentEdit", Json()) == Json(true);
    notes.update(*note, options, [self, reply](std::optional<NoteItem> saved, const QString& e) {
      if (!e.isEmpty() || !saved) return reply(CallResult::failure(e.isEmpty() ? QStringLiteral("保存未完成") : e));
      if (!self || !self->isValid()) return reply(CallResult::failure(QStringLiteral("保存期间账号已变化")));
      reply(CallResult::success(saved->toMap()));
    });
    return;
  }
  if (action == QLatin1String("group")) {
    const QString uuid = json::optString(args, "uuid").value_or(QString());
    groups.assign({*stored}, uuid, [self, reply](const QString& e) {
      if (!e.isEmpty()) return reply(CallResult::failure(e));
      reply(self ? CallResult::success(self->snapshot()) : CallResult::failure(kSessionInvalid));
    });
    return;
  }
  if (action == QLatin1String("createGroup")) {
    const QString name = json::optString(args, "name").value_or(QString());
    const qint64 color = args.value("color", Json(0)).is_number() ? qint64(args["color"].get<double>()) : 0;
    groups.init([self, name, color, reply](const QString& e) {
      if (!e.isEmpty()) return reply(CallResult::failure(e));
      if (!self || !self->isValid()) return reply(CallResult::failure(QStringLiteral("账号或便签已变化")));
      self->_engine.get<NoteGroupManager>().createGroup(name, color, [self, reply](QString uuid, QString error) {
        if (!error.isEmpty()) return reply(CallResult::failure(error));
        if (!self || !self->isValid()) return reply(CallResult::failure(QStringLiteral("创建分组期间账号或便签已变化")));
        Json snap = self->snapshot();
        snap["createdUuid"] = uuid.toStdString();
        reply(CallResult::success(snap));
      });
    });
    return;
  }
  if (action == QLatin1String("delete")) {
    notes.deleteNote(_note->id, true, [self, reply](const QString& e) {
      if (!e.isEmpty()) return reply(CallResult::failure(e));
      if (self) self->release();
      reply(CallResult::success(true));
    });
    return;
  }
  if (action == QLatin1String("attach")) {
    const Json state = noteWindowMap(args.value("state", Json::object())).value_or(Json::object());
    finishAttach(state, true, [reply](const QString& e) {
      reply(e.isEmpty() ? CallResult::success(true) : CallResult::failure(e));
    });
    return;
  }
  if (action == QLatin1String("close")) return reply(CallResult::failure(kSessionInvalid));
  reply(CallResult::notImplemented(QStringLiteral("Unknown note editor command")));
}
