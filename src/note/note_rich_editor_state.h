#pragma once

#include "note/note_draft_store.h"
#include "note/note_manager.h"
#include "note/utils/note_document.h"
#include "time/date_time.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class QTextDocument;
class QTimer;

// The note editor's state without its screen: one note in a QTextDocument,
// loaded with its recovery draft, saved 1200 ms after the last change (the
// draft first, then the store), kept within 3000 characters, and kept safe
// when the editor is left, the user logs out or the editor goes away. The
// screen shows the document and reacts to `stateChanged`; what must reach the
// person goes through `hooks`.
class NoteRichEditorState final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const QString& error)>;  // empty: success

  static constexpr int autoSaveDelayMs = 1200;
  static constexpr int maxLength = 3000;
  static constexpr int leaveWaitMs = 3000;
  static constexpr int maxTitleLength = 50;
  static constexpr int autoLinkDelayMs = 350;

  // A typed web address that is not yet a link: document offset, length and
  // the normalised address.
  struct AutoLinkRange {
    int start = 0;
    int length = 0;
    QString url;
    bool operator==(const AutoLinkRange&) const = default;
  };

  struct Options {
    qint64 noteId = 0;
    bool embedded = false;        // a pane inside another screen; false: a page of its own
    bool inEditorWindow = false;  // runs in the note-editor window
    bool detached = false;        // idle: the note is open in the note-editor window
    std::optional<qint64> ownerAccountId;  // whose recovery drafts to use (the note-editor window's)
  };

  // What the screen shows for the state; all optional.
  struct Hooks {
    std::function<void()> closePage;  // a page editor whose note is gone
    std::function<void(const QString& text)> snack;
    std::function<void(const QString& text)> errorSnack;  // red
    std::function<void(const QString& text, int ms)> toast;
    std::function<void(const QString& text)> errorToast;
    std::function<void(const QString& title)> titleChanged;
    // The copy-and-close question; answers true once the content was copied and confirmed.
    std::function<void(std::function<void(bool copied)>)> askCopyAndClose;
    // True while an input method composes text in the editor: links wait for it.
    std::function<bool()> isComposing;
  };
  Hooks hooks;

  NoteRichEditorState(Engine& engine, Options options, QObject* parent = nullptr);
  // Going away: a modified note is saved (or its draft kept); an untouched new
  // note that never reached the cloud is removed from this device.
  ~NoteRichEditorState() override;

  [[nodiscard]] QTextDocument* document() const { return _document; }
  [[nodiscard]] const Options& options() const { return _options; }
  [[nodiscard]] Engine& engine() const { return _engine; }
  [[nodiscard]] NotePtr note() const { return _note; }
  [[nodiscard]] bool isLoading() const { return _isLoading; }
  [[nodiscard]] bool isModified() const { return _isModified; }
  [[nodiscard]] bool isSaving() const { return _isSaving; }
  [[nodiscard]] bool isNew() const { return _isNew; }
  [[nodiscard]] bool isLeaving() const { return _isLeaving; }
  [[nodiscard]] bool draftRetained() const { return _draftRetained; }
  [[nodiscard]] const std::optional<DateTime>& lastSavedAt() const { return _lastSavedAt; }
  [[nodiscard]] int wordCount() const { return _wordCount; }
  [[nodiscard]] qint64 draftOwner() const { return _draftOwner; }
  [[nodiscard]] const std::optional<NoteDraftStore>& draftStore() const { return _draftStore; }
  [[nodiscard]] const QString& savedHtml() const { return _savedHtml; }
  [[nodiscard]] NoteDocument currentDelta() const;
  [[nodiscard]] QString currentHtml() const;
  [[nodiscard]] QString currentPlainText() const;  // trimmed

  // Loading and saving.
  void loadNote(std::function<void()> done = {});
  void requestAutoSave(bool immediate = false);
  void cancelPendingAutoSave();
  void flushAutoSaveNow(Done done);
  void saveContent(Done done = {});
  // Saves now and confirms with "保存成功".
  void manualSave();
  // Writes the document as the recovery draft; false without a store or on failure.
  bool retainRecoveryDraft();

  // Closing: true when the editor may close (a save, or else a kept draft, or
  // else a confirmed copy of the content).
  void saveBeforeLeavingEditor(bool showFeedback, std::function<void(bool mayClose)> done);
  // The saver registered with the note store for logout; fails when neither
  // the save nor the draft worked.
  void saveForLogout(Done done);
  // The clipboard text of copy-and-close: the plain text, a separator line and
  // the draft's own JSON form.
  [[nodiscard]] QString recoveryClipboardText() const;
  // Copies the content for closing and reads it back; an error text when the
  // clipboard did not confirm it.
  [[nodiscard]] QString copyRecoveryToClipboard() const;
  void setLeaving(bool leaving) { _isLeaving = leaving; }

  // Host changes.
  void setDetached(bool detached);
  void setNoteId(qint64 noteId);
  // The note went to another window or was deleted through it: going away
  // then neither saves nor deletes.
  void releaseOwnership() { _ownershipReleased = true; }
  // A document handed over from another window's editor becomes the clean
  // baseline (its content was stored before it moved).
  void adoptTransferredDocument(const NoteDocument& delta);
  // The note was deleted through the note-editor window: ownership goes and
  // the recovery draft that matches the document is removed.
  void completeWindowDeletion();
  // Replaces the whole document as one change (an assistant result), then saves at once.
  void runImmediateMutation(const std::function<void()>& change);

  // Auto-links: 350 ms after the text last changed, typed addresses become
  // links (not while an input method composes; a save runs a pending pass first).
  void scheduleAutoLinks();
  bool applyAutoLinks();
  [[nodiscard]] QList<AutoLinkRange> findUnlinkedUrlRanges() const;
  [[nodiscard]] bool autoLinkPending() const;

  // Only web links open: "http://", "https://" or "www." in front.
  [[nodiscard]] static bool isSupportedNoteLink(const QString& target);

  // The title of a note's plain text: its first non-empty line among the first
  // two, "无标题" when none, cut at 50 units (never inside a character) with "...".
  [[nodiscard]] static QString titleFromText(const QString& text);
  // Whose recovery drafts an editor uses: the given account, else the signed-in
  // user, else the account whose local changes were kept at the last logout, else 0.
  static void resolveDraftOwner(Engine& engine, std::optional<qint64> given, QObject* context,
                                std::function<void(qint64)> done);

 Q_SIGNALS:
  void stateChanged();  // loading, modified, saving, note or last save changed
  void wordCountChanged(int count);
  void loaded();
  void autoLinksApplied();

 private:
  void onDocumentChanged();
  void onContentsChange(int position, int charsRemoved, int charsAdded);
  void onNoteChanged();
  void finishLoad(int generation, std::function<void()> done);
  void setLoadedDocument(const NoteDocument& delta);
  void setModified(bool modified);
  void setWordCount(int count);
  void reportDirty(bool dirty);
  void finishSave(bool runFollowUp);
  void enforceLimit();
  void saveOnDispose();
  void disposeDecision();
  void removeDraftIfMatches(const Json& ops) const;

  Engine& _engine;
  Options _options;
  QPointer<NoteManager> _notes;
  QTextDocument* _document;
  QTimer* _autoSaveTimer;
  QTimer* _autoLinkTimer;
  bool _applyingAutoLinks = false;

  NotePtr _note;
  bool _isLoading = true;
  bool _isModified = false;
  bool _isNew = false;
  bool _isSaving = false;
  bool _saveAgain = false;
  QList<std::function<void()>> _saveWaiters;  // those waiting for the running save
  QString _savedHtml;
  NoteDocument _savedDelta;
  NoteDocument _lastDelta;
  QString _lastPlainText;
  int _loadGeneration = 0;
  std::optional<NoteDraftStore> _draftStore;
  qint64 _draftOwner = 0;
  bool _draftRetained = false;
  bool _ownershipReleased = false;
  bool _limitUndoPending = false;
  bool _isLeaving = false;
  bool _applyingLoad = false;
  std::optional<DateTime> _lastSavedAt;
  int _wordCount = 0;
  // The last edit, to take back an over-limit one.
  int _lastChangePosition = 0, _lastChangeRemoved = 0, _lastChangeAdded = 0;
};
