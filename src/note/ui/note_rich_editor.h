#pragma once

#include "common/ui/ov_widget.h"
#include "note/note_assistant.h"
#include "note/note_export.h"
#include "note/note_find.h"
#include "note/ui/note_text_view.h"
#include "utils/json.h"

#include <QColor>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <vector>

class NoteFindBar;
class NoteRichEditorState;
class OvCompactToolbarButton;
class QLabel;
class QMimeData;

// The editing area: a QTextEdit over the editor state's document. Ctrl+S saves.
// Pastes take the note's own way: HTML through the note's vocabulary (headings
// as sized bold text), Markdown-looking text imported, local images refused,
// everything within the length limit. A space typed where a paragraph wraps
// stays visible; web links open on a click.
class NoteTextEdit final : public NoteTextView {
  Q_OBJECT

 public:
  NoteTextEdit(NoteRichEditorState& state, QWidget* parent = nullptr);

  // Pastes and drops land here.
  void insertFromMimeData(const QMimeData* source) override;
  // Note HTML at the selection within the limit; false when refused or empty.
  bool insertHtmlIntoEditor(const QString& html);
  // True at the start of a line that the layout wrapped inside a paragraph,
  // where a plain space would not show.
  [[nodiscard]] bool shouldUseVisibleSoftWrapLeadingSpace(int index) const;
  [[nodiscard]] bool isComposing() const { return _composing; }
  // Opens web links (the system browser unless a test sets another).
  std::function<bool(const QUrl&)> linkOpener;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  [[nodiscard]] bool pasteAllowed(qint64 noteId) const;
  void snack(const QString& text);

  NoteRichEditorState& _state;
  bool _composing = false;
  QPoint _pressPos;
};

// One note in rich text: a toolbar, the editing area and a status bar; as a
// pane inside another screen (`embedded`) or as a page of its own with an app
// bar. The note is saved on its own (see NoteRichEditorState).
class NoteRichEditor final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    qint64 noteId = 0;
    bool embedded = false;
    bool inEditorWindow = false;
    QWidget* toolbarLeading = nullptr;  // host actions at the start of the toolbar (taken over)
    // The host's full-screen switch (embedded only) and whether it shows the editor so now.
    bool isFullscreen = false;
    std::function<void()> onToggleFullscreen;
    std::optional<qint64> ownerAccountId;  // the note-editor window's draft owner
    // The note-editor window's: the group as the main window names it, and its
    // own move (this engine holds no groups). Other hosts leave them empty.
    std::optional<QString> defaultGroupName;
    std::optional<QColor> defaultGroupColor;
    std::function<void()> onMoveToGroup;
  };

  NoteRichEditor(Engine& engine, Options options, QWidget* parent = nullptr);
  ~NoteRichEditor() override;

  // The colours of an editor that follow the note's colour (`colorValue`, ARGB;
  // 0: none): the text and the toolbar's ink, the page behind the editor, the
  // editing area's surface and the toolbar and status strips.
  struct Colors {
    QColor text, page, workspace, chrome;
    bool operator==(const Colors&) const = default;
  };
  [[nodiscard]] static Colors colorsFor(const struct ColorScheme& scheme, qint64 colorValue, bool embedded);
  [[nodiscard]] const Colors& colors() const { return _colors; }
  // The toolbar strip's colour as painted now (it eases to a new chrome colour).
  [[nodiscard]] const QColor& toolbarChrome() const { return _toolbarChrome; }

  [[nodiscard]] NoteRichEditorState& state() const { return *_state; }
  [[nodiscard]] NoteTextEdit* textEdit() const { return _edit; }
  // How the document's network images show.
  [[nodiscard]] class NoteImageObject* imageObject() const { return _images; }

  // Leaves the editor: saves (or keeps a draft), then closes the page; `closed`
  // tells whether it did. A second leave while one runs is ignored.
  void leaveEditor(std::function<void(bool closed)> closed = {});

  // Find in the note (Ctrl+F, F3 and Shift+F3, Escape).
  void openFind(bool selectMatch = true);
  void navigateFind(bool reverse);
  void closeFind();
  [[nodiscard]] const NoteFind& find() const { return _find; }
  [[nodiscard]] NoteFindBar* findBar() const { return _findBar; }

  // Moving the note between the notes tab and the note-editor window. Only
  // stored content moves: the transfer state is taken after the pending save
  // and refused while edits remain unsaved ("本机保存尚未完成，请稍后重试").
  using TransferDone = std::function<void(std::optional<Json> state, QString error)>;
  void prepareWindowTransfer(TransferDone done);
  [[nodiscard]] Json windowTransferState() const;
  void restoreWindowTransfer(const Json& state);
  void restoreWindowTransferWhenReady(const Json& state, std::function<void(const QString& error)> done);
  // Leaving the note-editor window: {draftRetained, state}, none when leaving was cancelled.
  void prepareWindowClose(std::function<void(std::optional<Json> report)> done);
  void retainForWindowClose(std::function<void(bool mayClose)> done);
  void releaseWindowOwnership();
  void completeWindowDeletion();

  // The host now shows the editor full-screen, or no longer.
  void setFullscreen(bool fullscreen);

  // The note-editor window's group label and colour, after each snapshot.
  void setGroupLabel(const std::optional<QString>& name, const std::optional<QColor>& color);
  // The note's group as the status bar names it, and its colour (none: the text colour).
  [[nodiscard]] QString groupLabel() const;
  [[nodiscard]] std::optional<QColor> groupColor() const;
  // Status-bar actions on the whole note.
  void showDatePicker();
  void showTagPicker();
  void changeNoteColor();
  void toggleLock();
  // `globalPos`: the page's group button, where the group drop-down opens.
  void moveToGroup(std::optional<QPoint> globalPos = std::nullopt);
  // Sets or (null) removes an inline attribute ("size", "color", "background")
  // over the selection, or for the text typed next.
  void applyInlineAttribute(const QString& key, const Json& value);
  void showFontSizeMenu();
  void showColorTool(bool background);

  // The note as a PNG card ("导出图片").
  void showImageExport();
  // The note as Markdown or plain text in a panel with a copy button.
  void showExportPanel(NoteExport::Format format);

  // The assistant: its button (while the remote configuration allows it), its
  // menu, and one action at a time on the whole note.
  void openAssistantMenu();
  void runAssistantAction(NoteAssistant::Action action);
  // Puts note HTML in place of the note's body and saves at once; refused over
  // 3000 characters or when it cannot be read (the note then keeps its text).
  bool replaceBodyWithHtml(const QString& html);
  [[nodiscard]] bool isAssistantBusy() const { return _aiBusy; }
  [[nodiscard]] QWidget* assistantButton() const { return _aiButton; }

 protected:
  void themeChanged() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildAppBar(class QVBoxLayout* column);
  void buildFullscreenButton();
  void buildToolbar(class QVBoxLayout* column, QWidget* leading);
  void buildStatusBar(class QVBoxLayout* column);
  void buildMobileStatusBar(class QVBoxLayout* column);
  void refreshToolbar();
  void refreshFind(bool selectMatch);
  void applyFindSelection(const std::optional<NoteFind::Selection>& selection);
  void updateFindBar();
  void refreshStatus();
  void refreshAppBar();
  void applyColors();
  void toggleInline(const QString& key);
  void showAlignmentMenu();
  void showMoreMenu(QWidget* anchor, bool page);
  void toggleStar();
  void insertCurrentTime();
  void deleteNote();
  void closePage();
  [[nodiscard]] QColor textColor() const;

  Options _options;
  NoteRichEditorState* _state;
  Colors _colors;
  bool _colorsApplied = false;
  QColor _toolbarChrome;
  class QVariantAnimation* _chromeTween = nullptr;
  void setToolbarChrome(const QColor& color);
  QWidget* _loadingCover = nullptr;
  QWidget* _card = nullptr;  // the page's rounded card around the column
  void refreshLoadingCover();
  // Everything painted in the editor's colours, told when they change.
  std::vector<std::function<void(const Colors&)>> _colorFollowers;
  void followColors(std::function<void(const Colors&)> follower);
  // A thin line in the text colour at `opacity`.
  QWidget* followedDivider(double opacity, bool vertical);
  // A scroller for a strip's row of controls, its ends in the chrome colour.
  class OvCompactHScroll* followedScroller(QWidget* row, QWidget* parent);
  NoteTextEdit* _edit = nullptr;
  class NoteImageObject* _images = nullptr;
  QWidget* _toolbarStrip = nullptr;
  QWidget* _statusStrip = nullptr;
  QWidget* _appBar = nullptr;
  QLabel* _title = nullptr;
  class NoteAppBarMetaAction* _dateAction = nullptr;  // the page's app bar
  class NoteAppBarMetaAction* _tagAction = nullptr;
  QLabel* _countLabel = nullptr;
  QLabel* _saveLabel = nullptr;
  // In full screen, the text and clock marks before the two labels.
  QLabel* _countIcon = nullptr;
  QLabel* _saveIcon = nullptr;
  QHash<QString, OvCompactToolbarButton*> _tools;
  OvCompactToolbarButton* _saveButton = nullptr;
  class NoteToolbarDropdown* _fontSize = nullptr;
  class QHBoxLayout* _toolRow = nullptr;
  OvCompactToolbarButton* _fullscreen = nullptr;
  class NoteToolbarDropdown* _alignment = nullptr;
  class NoteColorTool* _textColor = nullptr;
  class NoteColorTool* _backgroundColor = nullptr;
  class NoteStatusButton* _dateButton = nullptr;  // with a bound date
  OvCompactToolbarButton* _dateIcon = nullptr;    // without one
  class NoteStatusButton* _groupButton = nullptr;
  class NoteStatusButton* _tagButton = nullptr;
  OvCompactToolbarButton* _tagIcon = nullptr;
  OvCompactToolbarButton* _lockButton = nullptr;    // shown while unlocked: "加锁"
  OvCompactToolbarButton* _unlockButton = nullptr;  // shown while locked: "解锁"
  class OvPickerButton* _groupDropdown = nullptr;   // the page's group button
  OvCompactToolbarButton* _starButton = nullptr;    // shown while not starred
  OvCompactToolbarButton* _unstarButton = nullptr;  // shown while starred
  bool _pageClosed = false;
  NoteFind _find;
  NoteFindBar* _findBar = nullptr;
  bool _selectingFindMatch = false;
  class QShortcut* _escapeShortcut = nullptr;
  QWidget* _aiButton = nullptr;
  bool _aiBusy = false;
  std::optional<Json> _pendingTransfer;
  void placeAssistantButton();
  void extractTodos();
  void refreshAssistantButton();
};
