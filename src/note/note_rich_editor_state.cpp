#include "note/note_rich_editor_state.h"

#include "engine/engine.h"
#include "note/note_store_ports.h"
#include "note/utils/note_text_document.h"
#include "note/utils/quill_html_converter.h"
#include "common/linkified_url.h"
#include "utils/log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

const QString kConversionError = QStringLiteral("便签格式转换未完成，请保留编辑内容后重试");

QString jsonText(const NoteDocument& delta) { return json::dump(delta.toJson()); }

// Empty, or only an empty paragraph: what a new note holds.
bool isEmptyContent(const QString& html) {
  const QString trimmed = html.trimmed();
  return trimmed.isEmpty() || trimmed == QLatin1String("<p><br></p>");
}

// A note that may vanish from this device when left untouched: it never
// reached the cloud and carries no title of its own.
bool isDisposableDraftNote(const NoteItem& note) {
  const QString title = note.title.trimmed();
  return (!note.remoteId || note.remoteId->isEmpty()) &&
         (title.isEmpty() || title == QStringLiteral("无标题"));
}

}  // namespace

NoteRichEditorState::NoteRichEditorState(Engine& engine, Options options, QObject* parent)
    : QObject(parent),
      _engine(engine),
      _options(options),
      _notes(&engine.get<NoteManager>()),
      _document(new QTextDocument(this)),
      _autoSaveTimer(new QTimer(this)),
      _autoLinkTimer(new QTimer(this)) {
  _document->setIndentWidth(NoteTextDocument::indentWidth);
  _document->documentLayout();  // without a layout the document reports no change positions
  _autoSaveTimer->setSingleShot(true);
  _autoSaveTimer->setInterval(autoSaveDelayMs);
  _autoSaveTimer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
  connect(_autoSaveTimer, &QTimer::timeout, this, [this] { saveContent(); });
  _autoLinkTimer->setSingleShot(true);
  _autoLinkTimer->setInterval(autoLinkDelayMs);
  connect(_autoLinkTimer, &QTimer::timeout, this, [this] {
    if (_isLoading || _options.detached) return;
    if (hooks.isComposing && hooks.isComposing()) return scheduleAutoLinks();
    applyAutoLinks();
  });
  connect(_document, &QTextDocument::contentsChange, this, &NoteRichEditorState::onContentsChange);
  connect(_document, &QTextDocument::contentsChanged, this, &NoteRichEditorState::onDocumentChanged);
  connect(_notes, &NoteManager::changed, this, &NoteRichEditorState::onNoteChanged);
  _notes->registerEditorSaver(this, [self = QPointer<NoteRichEditorState>(this)](NoteManager::Done done) {
    if (!self) return done({});
    self->saveForLogout(std::move(done));
  });
  loadNote();
}

NoteRichEditorState::~NoteRichEditorState() {
  hooks = {};  // the screen is going too
  _autoSaveTimer->stop();
  _autoLinkTimer->stop();
  disconnect(_document, nullptr, this, nullptr);
  if (_notes) {
    disconnect(_notes, nullptr, this, nullptr);
    _notes->unregisterEditorSaver(this);
  }
  disposeDecision();
}

NoteDocument NoteRichEditorState::currentDelta() const { return NoteTextDocument::toDelta(*_document); }

QString NoteRichEditorState::currentHtml() const { return QuillHtmlConverter::deltaToHtml(currentDelta()); }

QString NoteRichEditorState::currentPlainText() const {
  return QuillHtmlConverter::deltaToPlainText(currentDelta()).trimmed();
}

// ---- loading ----

void NoteRichEditorState::resolveDraftOwner(Engine& engine, std::optional<qint64> given, QObject* context,
                                            std::function<void(qint64)> done) {
  const QPointer<QObject> guard(context);
  const auto answer = [guard, done](qint64 owner) {
    QTimer::singleShot(0, guard.data(), [guard, done, owner] {
      if (guard) done(owner);
    });
  };
  if (given) return answer(*given);
  const NoteStorePorts& ports = engine.get<NoteStorePorts>();
  if (ports.currentUserId) {
    if (const auto id = ports.currentUserId()) return answer(*id);
  }
  if (!ports.syncQueue) return answer(0);
  ports.syncQueue->retainedLocalAccount([answer](std::optional<qint64> account) { answer(account.value_or(0)); });
}

void NoteRichEditorState::loadNote(std::function<void()> done) {
  cancelPendingAutoSave();
  _autoLinkTimer->stop();
  const int generation = ++_loadGeneration;
  const NotePtr found = _notes ? _notes->getNoteById(_options.noteId) : nullptr;
  if (!found) {
    if (!_options.embedded && hooks.closePage) hooks.closePage();
    if (done) done();
    return;
  }
  _isLoading = true;
  _note = found;
  _savedHtml = found->content;
  _isNew = isEmptyContent(found->content);
  _isModified = false;
  reportDirty(false);
  _draftStore.reset();
  Q_EMIT stateChanged();
  resolveDraftOwner(_engine, _options.ownerAccountId, this, [this, generation, done](qint64 owner) {
    if (generation != _loadGeneration) return;
    _draftOwner = owner;
    if (_engine.dataDir().isEmpty()) logLine(QStringLiteral("便签恢复目录暂不可用：") + QStringLiteral("no data directory"));
    else _draftStore = NoteDraftStore::forNote(_engine.dataDir(), owner, _note->id, _note->createdAt);
    finishLoad(generation, done);
  });
}

void NoteRichEditorState::setLoadedDocument(const NoteDocument& delta) {
  _applyingLoad = true;
  NoteTextDocument::load(*_document, delta);
  _applyingLoad = false;
}

void NoteRichEditorState::finishLoad(int generation, std::function<void()> done) {
  if (generation != _loadGeneration || !_note) return;
  _draftRetained = false;
  const NoteDocument stored = QuillHtmlConverter::htmlToDelta(_note->content);
  setLoadedDocument(stored);
  setWordCount(int(QuillHtmlConverter::deltaToPlainText(stored).trimmed().size()));
  _savedDelta = NoteTextDocument::toDelta(*_document);

  bool draftDiffers = false;
  if (_draftStore) {
    NoteDraftError error;
    const std::optional<Json> draft = _draftStore->read(&error);
    if (draft) {
      const NoteDocument draftDelta = NoteDocument::fromJson(*draft);
      draftDiffers = json::dump(*draft) != jsonText(_savedDelta);
      setLoadedDocument(draftDelta);
      setWordCount(NoteTextDocument::wordCount(*_document));
      if (!draftDiffers) removeDraftIfMatches(*draft);
    } else if (!error.message.isEmpty()) {
      logLine(QStringLiteral("便签恢复草稿读取失败：") + error.message);
      QString preserveError;
      if (!_draftStore->preserveUnreadable(DateTime::now(_engine.clock()), &preserveError))
        logLine(QStringLiteral("便签异常草稿备份失败：") + preserveError);
    }
  }
  _lastDelta = NoteTextDocument::toDelta(*_document);
  _lastPlainText = NoteTextDocument::plainText(*_document);
  _isLoading = false;
  _isModified = draftDiffers;
  reportDirty(draftDiffers);
  Q_EMIT stateChanged();
  if (hooks.titleChanged) hooks.titleChanged(titleFromText(_lastPlainText.trimmed()));
  Q_EMIT loaded();
  if (done) done();
}

// ---- changes ----

void NoteRichEditorState::onContentsChange(int position, int charsRemoved, int charsAdded) {
  _lastChangePosition = position;
  _lastChangeRemoved = charsRemoved;
  _lastChangeAdded = charsAdded;
}

void NoteRichEditorState::onDocumentChanged() {
  if (_isLoading || _applyingLoad) return;
  const NoteDocument delta = NoteTextDocument::toDelta(*_document);
  if (delta == _lastDelta) return;
  _lastDelta = delta;
  const QString plain = NoteTextDocument::plainText(*_document);
  if (plain != _lastPlainText) {
    _lastPlainText = plain;
    if (hooks.titleChanged) hooks.titleChanged(titleFromText(plain.trimmed()));
    if (!_applyingAutoLinks) scheduleAutoLinks();
  }
  if (!_note) return;
  const bool dirty = !(delta == _savedDelta);
  reportDirty(dirty);
  if (dirty) {
    if (_notes && _notes->remoteEditorCall) retainRecoveryDraft();
    setModified(true);
    requestAutoSave();
  } else {
    setModified(false);
    cancelPendingAutoSave();
  }
  const int length = int(plain.trimmed().size());
  if (length > maxLength && !_limitUndoPending && _isModified) {
    _limitUndoPending = true;
    cancelPendingAutoSave();
    QTimer::singleShot(0, this, [this] { enforceLimit(); });
  } else if (length != _wordCount) {
    setWordCount(length);
  }
}

// Takes back the change that went over the limit: an insertion is removed as
// such (typing merges into one undo step, which would take more than the last
// keystroke), a replacement is undone.
void NoteRichEditorState::enforceLimit() {
  _limitUndoPending = false;
  if (_lastChangeRemoved == 0 && _lastChangeAdded > 0) {
    QTextCursor cursor(_document);
    cursor.setPosition(_lastChangePosition);
    cursor.setPosition(std::min(_lastChangePosition + _lastChangeAdded, _document->characterCount() - 1),
                       QTextCursor::KeepAnchor);
    cursor.joinPreviousEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
  } else {
    _document->undo();
  }
  if (hooks.toast) hooks.toast(QStringLiteral("已达字数上限 3000 字"), 2000);
}

void NoteRichEditorState::runImmediateMutation(const std::function<void()>& change) {
  change();
  requestAutoSave(true);
}

void NoteRichEditorState::onNoteChanged() {
  if (_options.detached || !_note || !_notes) return;
  const NotePtr current = _notes->getNoteById(_note->id);
  if (!current) {
    if (!_options.embedded && hooks.closePage) hooks.closePage();
    return;
  }
  if (current == _note) return;
  if (!_isModified && !_isSaving && !_isLoading && current->content != _note->content) {
    loadNote();
    return;
  }
  _note = current;
  Q_EMIT stateChanged();
}

void NoteRichEditorState::setModified(bool modified) {
  if (_isModified == modified) return;
  _isModified = modified;
  Q_EMIT stateChanged();
}

void NoteRichEditorState::setWordCount(int count) {
  if (_wordCount == count) return;
  _wordCount = count;
  Q_EMIT wordCountChanged(count);
}

void NoteRichEditorState::reportDirty(bool dirty) {
  if (_notes && _note) _notes->setEditorDraftDirty(this, dirty, _note->id);
}

// ---- saving ----

void NoteRichEditorState::requestAutoSave(bool immediate) {
  if (!_note || _isLoading) return;
  _autoSaveTimer->stop();
  if (immediate) saveContent();
  else _autoSaveTimer->start();
}

void NoteRichEditorState::cancelPendingAutoSave() { _autoSaveTimer->stop(); }

void NoteRichEditorState::flushAutoSaveNow(Done done) {
  cancelPendingAutoSave();
  saveContent(std::move(done));
}

void NoteRichEditorState::removeDraftIfMatches(const Json& ops) const {
  if (!_draftStore) return;
  NoteDraftError error;
  if (!_draftStore->removeIfMatches(ops, &error) && !error.message.isEmpty())
    logLine(QStringLiteral("便签恢复草稿清理失败：") + error.message);
}

void NoteRichEditorState::saveContent(Done done) {
  const auto answer = [done](const QString& error) {
    if (done) done(error);
  };
  if (_options.detached || !_note || _isLoading) return answer({});
  if (_isSaving) {
    _saveAgain = true;
    const QPointer<NoteRichEditorState> self(this);
    _saveWaiters.append([self, done] {
      if (self && self->_isModified) self->saveContent(done);
      else if (done) done({});
    });
    return;
  }
  // Saved content carries the links of addresses typed just before.
  if (_autoLinkTimer->isActive() && !(hooks.isComposing && hooks.isComposing())) {
    _autoLinkTimer->stop();
    applyAutoLinks();
  }
  if (!_isModified) {
    logLine(QStringLiteral("内容未修改，跳过保存"));
    return answer({});
  }
  _isSaving = true;
  const int generation = _loadGeneration;
  const std::optional<NoteDraftStore> store = _draftStore;
  _autoSaveTimer->stop();
  Q_EMIT stateChanged();

  const NoteDocument ops = NoteTextDocument::toDelta(*_document);
  const Json opsJson = ops.toJson();
  const QString json = json::dump(opsJson);
  if (store) {
    NoteDraftError error;
    if (!store->write(opsJson, DateTime::now(_engine.clock()), &error))
      logLine(QStringLiteral("便签恢复草稿写入失败：") + error.message);
  }
  const auto fail = [this, answer](const QString& error) {
    logLine(QStringLiteral("❌ 保存笔记失败: ") + error);
    if (hooks.errorSnack) hooks.errorSnack(QStringLiteral("保存失败: ") + error);
    finishSave(true);
    answer(error);
  };
  const QString html = QuillHtmlConverter::deltaToHtml(ops);
  if (html.isEmpty()) return fail(kConversionError);
  const QString text = QuillHtmlConverter::deltaToPlainText(ops).trimmed();
  if ((text.isEmpty() && _savedHtml.isEmpty()) || html == _savedHtml) {
    // Nothing to store: an empty note stays empty (formatting alone makes no
    // content), or the content is what is stored. Either way the editor is clean.
    if (text.isEmpty() && _savedHtml.isEmpty()) logLine(QStringLiteral("内容为空且原始内容也为空，跳过保存"));
    _savedDelta = ops;
    removeDraftIfMatches(opsJson);
    _isModified = false;
    reportDirty(false);
    finishSave(false);
    return answer({});
  }
  const QString title = titleFromText(text);
  logLine(QStringLiteral("💾 保存笔记: ") + title);
  if (text.isEmpty()) logLine(QStringLiteral("📝 保存被清空的笔记（用户主动删除了所有内容）"));
  NoteChanges changes;
  changes.title = title;
  changes.content = html;
  changes.updatedAt = DateTime::now(_engine.clock());
  const QPointer<NoteRichEditorState> self(this);
  _notes->updateFields(
      _note->id, changes, NoteManager::UpdateOptions{.userContentEdit = true},
      [self, store, opsJson, json, ops, html, generation, answer, fail](std::optional<NoteItem> saved, QString error) {
        if (!error.isEmpty() || !saved) {
          if (self) return fail(error.isEmpty() ? kConversionError : error);
          return answer(error);
        }
        if (store) {
          NoteDraftError draftError;
          if (!store->removeIfMatches(opsJson, &draftError) && !draftError.message.isEmpty())
            logLine(QStringLiteral("便签恢复草稿清理失败：") + draftError.message);
        }
        logLine(QStringLiteral("✅ 笔记保存成功: ") + saved->title);
        if (!self) return answer({});
        if (generation == self->_loadGeneration) {
          const bool changedMeanwhile = jsonText(NoteTextDocument::toDelta(*self->_document)) != json;
          self->_isModified = changedMeanwhile;
          self->_savedDelta = ops;
          self->_note = self->_notes ? self->_notes->getNoteById(saved->id) : nullptr;
          if (!self->_note) self->_note = std::make_shared<const NoteItem>(*saved);
          self->_savedHtml = html;
          self->_lastSavedAt = DateTime::now(self->_engine.clock());
          if (changedMeanwhile) self->_saveAgain = true;
          self->reportDirty(changedMeanwhile);
        }
        self->finishSave(true);
        answer({});
      });
}

void NoteRichEditorState::finishSave(bool runFollowUp) {
  _isSaving = false;
  Q_EMIT stateChanged();
  const auto waiters = std::exchange(_saveWaiters, {});
  const bool again = runFollowUp && std::exchange(_saveAgain, false);
  if (!runFollowUp) _saveAgain = false;
  if (!waiters.isEmpty()) {
    for (const auto& waiter : waiters) waiter();
    return;
  }
  if (again && _isModified) saveContent();
}

void NoteRichEditorState::manualSave() {
  const QPointer<NoteRichEditorState> self(this);
  flushAutoSaveNow([self](const QString&) {
    if (self && !self->_isModified && self->hooks.snack) self->hooks.snack(QStringLiteral("保存成功"));
  });
}

bool NoteRichEditorState::retainRecoveryDraft() {
  if (!_draftStore) return false;
  NoteDraftError error;
  if (_draftStore->write(NoteTextDocument::toDelta(*_document).toJson(), DateTime::now(_engine.clock()), &error))
    return true;
  logLine(QStringLiteral("便签草稿保留失败：") + error.message);
  if (!_options.inEditorWindow && hooks.errorToast) hooks.errorToast(QStringLiteral("本机草稿保留失败，请复制内容备份后重试"));
  return false;
}

QString NoteRichEditorState::titleFromText(const QString& text) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  QString title = lines.value(0).trimmed();
  if (title.isEmpty() && lines.size() > 1) title = lines[1].trimmed();
  if (title.isEmpty()) return QStringLiteral("无标题");
  if (title.size() <= maxTitleLength) return title;
  // Never half a character: a cut inside a surrogate pair keeps the pair out.
  qsizetype cut = maxTitleLength;
  if (title.at(cut - 1).isHighSurrogate()) --cut;
  return title.left(cut) + QStringLiteral("...");
}

void NoteRichEditorState::adoptTransferredDocument(const NoteDocument& delta) {
  _isLoading = true;
  setLoadedDocument(delta);
  _savedDelta = NoteTextDocument::toDelta(*_document);
  _lastDelta = _savedDelta;
  _lastPlainText = NoteTextDocument::plainText(*_document);
  setWordCount(int(_lastPlainText.trimmed().size()));
  _isLoading = false;
  _isModified = false;
  reportDirty(false);
  if (hooks.titleChanged) hooks.titleChanged(titleFromText(_lastPlainText.trimmed()));
  Q_EMIT stateChanged();
}

void NoteRichEditorState::completeWindowDeletion() {
  _ownershipReleased = true;
  removeDraftIfMatches(currentDelta().toJson());
}

void NoteRichEditorState::setDetached(bool detached) {
  if (_options.detached == detached) return;
  _options.detached = detached;
  if (detached) {
    cancelPendingAutoSave();
    _autoLinkTimer->stop();
  } else {
    loadNote();
  }
}

void NoteRichEditorState::setNoteId(qint64 noteId) {
  if (_options.noteId == noteId) return;
  if (!_note || !_isModified) {
    _options.noteId = noteId;
    loadNote();
    return;
  }
  logLine(QStringLiteral("📝 切换笔记,保存当前笔记: ") + _note->title);
  const QPointer<NoteRichEditorState> self(this);
  flushAutoSaveNow([self, noteId](const QString&) {
    if (!self) return;
    if (self->_isModified && !self->retainRecoveryDraft()) return;  // stays on the old note
    self->_options.noteId = noteId;
    self->loadNote();
  });
}

// ---- leaving, logout, going away ----

void NoteRichEditorState::saveBeforeLeavingEditor(bool showFeedback, std::function<void(bool)> done) {
  if (!_note || _isLoading || !(_isModified || _isSaving)) return done(true);
  retainRecoveryDraft();
  const QPointer<NoteRichEditorState> self(this);
  auto settled = std::make_shared<bool>(false);
  auto* limit = new QTimer(this);
  limit->setSingleShot(true);
  const auto decide = [self, showFeedback, done, settled, limit](bool timedOut) {
    if (*settled) return;
    *settled = true;
    limit->deleteLater();
    if (!self) return done(false);
    if (timedOut) logLine(QStringLiteral("便签保存仍在等待，关闭时保留恢复草稿"));
    if (timedOut || self->_isModified) {
      if (self->retainRecoveryDraft()) {
        self->_draftRetained = true;
        if (showFeedback && self->hooks.toast)
          self->hooks.toast(QStringLiteral("保存未完成，已保留本机草稿，下次打开此便签可继续编辑"), 2000);
        return done(true);
      }
      if (!self->hooks.askCopyAndClose) return done(false);
      return self->hooks.askCopyAndClose([self, done](bool copied) {
        if (copied && self) self->_draftRetained = true;
        done(copied);
      });
    }
    self->removeDraftIfMatches(NoteTextDocument::toDelta(*self->_document).toJson());
    done(true);
  };
  connect(limit, &QTimer::timeout, this, [decide] { decide(true); });
  limit->start(leaveWaitMs);
  flushAutoSaveNow([decide](const QString&) { decide(false); });
}

void NoteRichEditorState::saveForLogout(Done done) {
  if (!(_isModified || _isSaving)) return done({});
  retainRecoveryDraft();
  const QPointer<NoteRichEditorState> self(this);
  auto settled = std::make_shared<bool>(false);
  auto* limit = new QTimer(this);
  limit->setSingleShot(true);
  const auto decide = [self, done, settled, limit](bool timedOut) {
    if (*settled) return;
    *settled = true;
    limit->deleteLater();
    if (!self) return done({});
    if (timedOut) logLine(QStringLiteral("退出时便签保存超时，使用本机恢复草稿"));
    if (self->_isModified) {
      if (!self->retainRecoveryDraft()) {
        const QString title = self->_note ? self->_note->title : QString();
        return done(QStringLiteral("便签“") + title + QStringLiteral("”自动保存和草稿备份均失败，请复制内容后重试"));
      }
      self->_draftRetained = true;
    }
    done({});
  };
  connect(limit, &QTimer::timeout, this, [decide] { decide(true); });
  limit->start(leaveWaitMs);
  flushAutoSaveNow([decide](const QString&) { decide(false); });
}

QString NoteRichEditorState::recoveryClipboardText() const {
  const NoteDocument ops = NoteTextDocument::toDelta(*_document);
  Json recovery = Json::object();
  recovery["version"] = 1;
  recovery["delta"] = ops.toJson();
  return QuillHtmlConverter::deltaToPlainText(ops) + QStringLiteral("\n——Oruvelia便签恢复数据，请一并保留——\n") +
         json::dump(recovery);
}

QString NoteRichEditorState::copyRecoveryToClipboard() const {
  const QString json = jsonText(NoteTextDocument::toDelta(*_document));
  const QString text = recoveryClipboardText();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return QStringLiteral("复制内容未确认，请重试");
  clipboard->setText(text);
  if (clipboard->text() != text || jsonText(NoteTextDocument::toDelta(*_document)) != json)
    return QStringLiteral("复制内容未确认，请重试");
  return {};
}

void NoteRichEditorState::disposeDecision() {
  if (_options.detached || _ownershipReleased || !_note || _draftRetained || !_notes) return;
  const QString text = QuillHtmlConverter::deltaToPlainText(NoteTextDocument::toDelta(*_document)).trimmed();
  if (_isNew && text.isEmpty() && _savedHtml.isEmpty()) {
    // Only a note that exists nowhere else: one from the cloud or another
    // window may be empty on purpose.
    const NotePtr stored = _notes->getNoteById(_note->id);
    if (stored && isDisposableDraftNote(*stored)) _notes->deleteNote(_note->id, false);
    return;
  }
  // A new note emptied back to nothing still goes through the save, which
  // stores the emptying or says there was nothing to store.
  if (_isModified || (_isNew && text.isEmpty())) saveOnDispose();
}

void NoteRichEditorState::saveOnDispose() {
  if (!_note || _isLoading) return;
  if (!_isModified) {
    logLine(QStringLiteral("内容未修改，跳过同步保存"));
    return;
  }
  _autoSaveTimer->stop();
  // The draft first; when it cannot be written the save still goes ahead, so
  // a close soon after typing loses nothing.
  const bool drafted = retainRecoveryDraft();
  const NoteDocument ops = NoteTextDocument::toDelta(*_document);
  const QString html = QuillHtmlConverter::deltaToHtml(ops);
  if (html.isEmpty()) {
    logLine(QStringLiteral("❌ 同步保存失败: ") + kConversionError);
    return;
  }
  const QString text = QuillHtmlConverter::deltaToPlainText(ops).trimmed();
  if ((text.isEmpty() && _savedHtml.isEmpty()) || html == _savedHtml) return;
  NoteChanges changes;
  changes.title = titleFromText(text);
  changes.content = html;
  changes.updatedAt = DateTime::now(_engine.clock());
  const std::optional<NoteDraftStore> store = drafted ? _draftStore : std::nullopt;
  const Json opsJson = ops.toJson();
  _notes->updateFields(_note->id, changes, NoteManager::UpdateOptions{.userContentEdit = true},
                       [store, opsJson](std::optional<NoteItem>, const QString& error) {
                         if (!error.isEmpty()) {
                           logLine(QStringLiteral("便签关闭时保存失败，恢复草稿已保留：") + error);
                           return;
                         }
                         NoteDraftError draftError;
                         if (store && !store->removeIfMatches(opsJson, &draftError) && !draftError.message.isEmpty())
                           logLine(QStringLiteral("便签恢复草稿清理失败：") + draftError.message);
                       });
}

// ---- links ----

void NoteRichEditorState::scheduleAutoLinks() {
  _autoLinkTimer->start();
}

bool NoteRichEditorState::autoLinkPending() const { return _autoLinkTimer->isActive(); }

QList<NoteRichEditorState::AutoLinkRange> NoteRichEditorState::findUnlinkedUrlRanges() const {
  QList<AutoLinkRange> out;
  int offset = 0;
  const NoteDocument delta = NoteTextDocument::toDelta(*_document);
  for (const NoteDeltaOp& op : delta.ops()) {
    if (op.isEmbed()) {
      offset += 1;
      continue;
    }
    const auto link = op.attributes.find("link");
    if (link == op.attributes.end() || link->is_null()) {
      for (const LinkifiedUrlMatch& match : LinkifiedUrl::all(op.text))
        out.append({offset + int(match.start), int(match.end - match.start), LinkifiedUrl::normalize(match.url)});
    }
    offset += int(op.text.size());
  }
  return out;
}

bool NoteRichEditorState::applyAutoLinks() {
  const QList<AutoLinkRange> ranges = findUnlinkedUrlRanges();
  if (ranges.isEmpty()) return false;
  _applyingAutoLinks = true;
  const auto clear = qScopeGuard([this] { _applyingAutoLinks = false; });
  // One edit block: listeners hear of the links once.
  QTextCursor block(_document);
  block.beginEditBlock();
  for (const AutoLinkRange& range : ranges) {
    QTextCursor cursor(_document);
    cursor.setPosition(range.start);
    cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
    NoteTextDocument::setLink(cursor, range.url);
  }
  block.endEditBlock();
  Q_EMIT autoLinksApplied();
  return true;
}

bool NoteRichEditorState::isSupportedNoteLink(const QString& target) {
  const QString t = target.trimmed().toLower();
  return t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://")) ||
         t.startsWith(QLatin1String("www."));
}
