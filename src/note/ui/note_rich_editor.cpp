#include "note/ui/note_rich_editor.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "note/ui/note_find_bar.h"
#include "note/ui/note_image_export_panel.h"
#include "note/note_image_loader.h"
#include "note/ui/note_image_object.h"
#include "note/ui/note_panels.h"
#include "note/ui/note_todo_import_panel.h"
#include "note/ui/note_assistant_panel.h"
#include "ai/service/ai_service.h"
#include "ai/service/ai_stream.h"
#include "common/linkified_url.h"
#include "note/utils/markdown_import_helper.h"
#include "note/utils/note_html_helpers.h"
#include "remote_config/remote_config_manager.h"
#include <QClipboard>
#include <QGuiApplication>
#include "calendar/event/event_store_ports.h"

#include "common/ov_menu.h"
#include "common/ov_panel_colors.h"
#include "utils/color_ops.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_compact_toolbar_button.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_progress_ring.h"
#include "utils/utils_app.h"
#include "engine/engine.h"
#include "note/note_editor_labels.h"
#include "note/note_group_manager.h"
#include "note/ui/note_actions.h"
#include "note/ui/note_editor_controls.h"
#include "note/ui/note_group_dialogs.h"
#include "picker/ui/color_picker.h"
#include "common/ui/ov_picker_button.h"
#include "note/note_manager.h"
#include "note/note_rich_editor_state.h"
#include "note/utils/note_text_document.h"
#include "note/utils/quill_html_converter.h"
#include "utils/log.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include "app/theme/color_scheme.h"
#include <QVBoxLayout>

namespace {

constexpr int kToolSize = 40;
const QColor kSaveGreen(0x43, 0xA0, 0x47);
const QColor kDeleteRed(0xE5, 0x39, 0x35);
const QColor kStarAmber(0xFF, 0xB3, 0x00);
const QColor kWarning(0xFF, 0xA7, 0x26);
const QColor kOver(0xEF, 0x53, 0x50);

// The count's face: monospaced, so its figures are of equal width whatever the desktop's font.
QFont noteCountFont(double points) {
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSizeF(points);
  return mono;
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

QWidget* divider(QWidget* parent, const QColor& color, bool vertical) {
  auto* line = new QWidget(parent);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, color);
  line->setPalette(palette);
  if (vertical) line->setFixedSize(1, 18);
  else line->setFixedHeight(1);
  return line;
}

// The page's card: the editor's column on the workspace surface with rounded
// corners, a thin border and a soft shadow. It paints the toolbar and status
// strips' chrome itself, inside its rounding.
class NoteEditorCard final : public QWidget {
 public:
  static constexpr int inset = 12;
  static constexpr double radius = 18;

  explicit NoteEditorCard(NoteRichEditor* editor) : QWidget(editor), _editor(editor) {
    setObjectName(QStringLiteral("note_editor_canvas_card"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const NoteRichEditor::Colors& colors = _editor->colors();
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath rounded;
    rounded.addRoundedRect(card, radius, radius);
    p.fillPath(rounded, colors.workspace);
    p.save();
    p.setClipPath(rounded);
    // Out to the border (the column keeps 1 inside it).
    const std::pair<const char*, QColor> strips[] = {{"note_editor_toolbar", _editor->toolbarChrome()},
                                                     {"note_editor_mobile_status_bar", colors.chrome}};
    for (const auto& [name, chrome] : strips)
      if (auto* strip = findChild<QWidget*>(QLatin1String(name)); strip && strip->isVisibleTo(this))
        p.fillRect(QRectF(strip->geometry()).adjusted(-1, -1, 1, 1), chrome);
    p.restore();
    p.setPen(QPen(withAlpha(colors.text, 0.10), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded);
  }

 private:
  NoteRichEditor* _editor;
};

// The card's soft shadow, painted by the editor around it.
void paintCardShadow(QPainter& p, const QRectF& card) {
  ovpaint::shadow(p, card, NoteEditorCard::radius, QColor(0, 0, 0, 26), 4, 14);
}

}  // namespace

// ---- the editing area -----------------------------------------------------

namespace {

const QString kLocalImageRefused = QStringLiteral("暂不支持粘贴本地图片，请使用网络图片");
// Marks a copy made inside a note editor: pasting it back keeps its formatting.
const QString kOwnCopyFormat = QStringLiteral("application/x-oruvelia-note-fragment");

// The plain text and rich fragment of the last selection copied in this
// window's note editors.
struct NoteEditorCopyMemory {
  explicit NoteEditorCopyMemory(Engine&) {}
  QString text;
  QTextDocumentFragment fragment;
};

bool isImageFileName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("\\.(png|jpe?g|gif|webp|bmp|heic|tiff?|svg)$"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(name).hasMatch();
}

// A local image on the clipboard: an image, or image files.
bool holdsLocalImage(const QMimeData* source) {
  if (source->hasImage() && !source->imageData().isNull()) return true;
  if (source->hasUrls())
    for (const QUrl& url : source->urls())
      if (isImageFileName(url.isLocalFile() ? url.toLocalFile() : url.path())) return true;
  return false;
}

}  // namespace

NoteTextEdit::NoteTextEdit(NoteRichEditorState& state, QWidget* parent)
    : NoteTextView(parent), linkOpener(LinkifiedUrl::systemOpener()), _state(state) {
  setDocument(state.document());
  setFrameShape(QFrame::NoFrame);
  setAcceptRichText(true);
  setTabChangesFocus(false);
  setObjectName(QStringLiteral("note_editor"));
  setAccessibleName(QStringLiteral("便签正文"));
  viewport()->setMouseTracking(true);
}

void NoteTextEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Save) ||
      (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier)) {
    _state.manualSave();
    event->accept();
    return;
  }
  // A space where the layout wrapped a paragraph becomes a no-break space, which shows.
  if (event->text() == QStringLiteral(" ") && !isReadOnly() && !textCursor().hasSelection() &&
      shouldUseVisibleSoftWrapLeadingSpace(textCursor().position())) {
    QTextCursor cursor = textCursor();
    cursor.insertText(QString(QChar(0x00A0)));
    setTextCursor(cursor);
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

bool NoteTextEdit::shouldUseVisibleSoftWrapLeadingSpace(int index) const {
  const QTextDocument* doc = document();
  if (index <= 0 || index >= doc->characterCount() - 1) return false;
  const QChar before = doc->characterAt(index - 1);
  const QChar at = doc->characterAt(index);
  if (before == QChar::ParagraphSeparator || before == QLatin1Char('\n') || before == QChar::LineSeparator) return false;
  if (at == QChar::ParagraphSeparator || at == QLatin1Char('\n') || at == QChar::LineSeparator ||
      at == QLatin1Char(' ') || at == QChar(0x00A0))
    return false;
  QTextCursor here(const_cast<QTextDocument*>(doc));
  here.setPosition(index);
  QTextCursor previous(const_cast<QTextDocument*>(doc));
  previous.setPosition(index - 1);
  const QRect hereRect = cursorRect(here);
  const QRect previousRect = cursorRect(previous);
  if (!hereRect.isValid() || !previousRect.isValid()) return false;
  return hereRect.top() > previousRect.top() + 0.5 && previousRect.left() > hereRect.left() + 1;
}

void NoteTextEdit::inputMethodEvent(QInputMethodEvent* event) {
  _composing = !event->preeditString().isEmpty();
  QTextEdit::inputMethodEvent(event);
}

void NoteTextEdit::mousePressEvent(QMouseEvent* event) {
  _pressPos = event->position().toPoint();
  NoteTextView::mousePressEvent(event);
}

void NoteTextEdit::mouseMoveEvent(QMouseEvent* event) {
  QTextEdit::mouseMoveEvent(event);
  const bool onLink = NoteRichEditorState::isSupportedNoteLink(anchorAt(event->position().toPoint()));
  viewport()->setCursor(onLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

// A click (no drag) on a web link opens it; other links are only drawn as links.
void NoteTextEdit::mouseReleaseEvent(QMouseEvent* event) {
  QTextEdit::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if ((at - _pressPos).manhattanLength() > QApplication::startDragDistance() || textCursor().hasSelection()) return;
  const QString target = anchorAt(at);
  if (NoteRichEditorState::isSupportedNoteLink(target) && linkOpener) LinkifiedUrl::open(target, linkOpener);
}

bool NoteTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasHtml() || source->hasText() || source->hasImage() || source->hasUrls();
}

QMimeData* NoteTextEdit::createMimeDataFromSelection() const {
  QMimeData* data = QTextEdit::createMimeDataFromSelection();
  auto& memory = _state.engine().get<NoteEditorCopyMemory>();
  memory.fragment = textCursor().selection();
  memory.text = data->text();
  data->setData(kOwnCopyFormat, QByteArray("1"));
  return data;
}

bool NoteTextEdit::pasteAllowed(qint64 noteId) const {
  return !_state.options().detached && !_state.isLoading() && !isReadOnly() && _state.note() &&
         _state.note()->id == noteId;
}

void NoteTextEdit::snack(const QString& text) {
  if (_state.hooks.snack) _state.hooks.snack(text);
}

// Pasted content takes the note's own vocabulary; the order of the checks is
// the rule: HTML, the editor's own copy, local images, Markdown, plain text.
void NoteTextEdit::insertFromMimeData(const QMimeData* source) {
  const NotePtr note = _state.note();
  if (!note || !pasteAllowed(note->id)) return;
  const qint64 noteId = note->id;
  const auto& memory = _state.engine().get<NoteEditorCopyMemory>();
  const QString text = source->hasText() ? source->text() : QString();
  // Our own copy carries HTML too; it keeps its formatting as it was.
  if (source->hasFormat(kOwnCopyFormat) && !text.isEmpty() && text == memory.text && !memory.fragment.isEmpty()) {
    QTextCursor cursor = textCursor();
    cursor.insertFragment(memory.fragment);
    setTextCursor(cursor);
    return;
  }
  if (source->hasHtml()) {
    const QString html = source->html();
    if (!html.trimmed().isEmpty()) {
      if (!pasteAllowed(noteId)) return;
      if (NoteImages::hasUnsupportedImages(html) && _state.hooks.toast) _state.hooks.toast(kLocalImageRefused, 2000);
      insertHtmlIntoEditor(NoteAssistant::convertHeadingsToInlineStyles(html));
      return;
    }
  }
  if (!pasteAllowed(noteId)) return;
  if (holdsLocalImage(source)) {
    if (_state.hooks.toast) _state.hooks.toast(kLocalImageRefused, 2000);
    return;
  }
  if (!text.trimmed().isEmpty() && MarkdownImportHelper::detect(text).isLikelyMarkdown()) {
    insertHtmlIntoEditor(MarkdownImportHelper::markdownToNoteHtml(text));
    snack(QStringLiteral("已按 Markdown 导入，正在自动保存"));
    return;
  }
  if (text.isEmpty()) return;
  // Plain text: the limit takes back an insertion that goes past it.
  QTextCursor cursor = textCursor();
  cursor.insertText(text);
  setTextCursor(cursor);
}

bool NoteTextEdit::insertHtmlIntoEditor(const QString& html) {
  const NoteDocument delta = QuillHtmlConverter::htmlToDelta(html);
  const int length = int(QuillHtmlConverter::deltaToPlainText(delta).trimmed().size());
  if (length == 0) return false;
  // What the paste would replace is not subtracted: the limit stays on the safe side.
  if (_state.wordCount() + length > NoteRichEditorState::maxLength) {
    snack(QStringLiteral("内容超出字数限制（3000 字），部分内容未能导入"));
    return false;
  }
  QTextDocument pasted;
  NoteTextDocument::load(pasted, delta);
  QTextCursor all(&pasted);
  all.select(QTextCursor::Document);
  // The pasted document's final line end is not part of the content.
  all.setPosition(0);
  all.setPosition(std::max(0, pasted.characterCount() - 1), QTextCursor::KeepAnchor);
  const QTextDocumentFragment fragment = all.selection();
  _state.runImmediateMutation([this, &fragment] {
    QTextCursor cursor = textCursor();
    if (cursor.anchor() < 0 || cursor.position() < 0) cursor.setPosition(0);
    cursor.insertFragment(fragment);
    setTextCursor(cursor);
    setFocus();
  });
  return true;
}

// ---- the editor -----------------------------------------------------------

NoteRichEditor::NoteRichEditor(Engine& engine, Options options, QWidget* parent)
    : OvWidget(engine, parent),
      _options(options),
      _state(new NoteRichEditorState(engine,
                                     NoteRichEditorState::Options{.noteId = options.noteId,
                                                                  .embedded = options.embedded,
                                                                  .inEditorWindow = options.inEditorWindow,
                                                                  .ownerAccountId = options.ownerAccountId},
                                     this)) {
  setObjectName(QStringLiteral("note_rich_editor"));
  {
    const NotePtr note = _state->note();
    _colors = colorsFor(scheme(), note ? note->colorValue : 0, _options.embedded);
  }
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  const QPointer<NoteRichEditor> self(this);
  _state->hooks.snack = [self, &feedback](const QString& text) {
    if (self) feedback.show(self, text, AdaptiveOperationFeedbackType::info, 1000);
  };
  _state->hooks.errorSnack = [self, &feedback](const QString& text) {
    if (self) feedback.error(self, text);
  };
  _state->hooks.toast = [self, &feedback](const QString& text, int ms) {
    if (self) feedback.show(self, text, AdaptiveOperationFeedbackType::warning, ms);
  };
  _state->hooks.errorToast = [self, &feedback](const QString& text) {
    if (self) feedback.error(self, text);
  };
  _state->hooks.closePage = [self] {
    if (self) self->closePage();
  };
  _state->hooks.askCopyAndClose = [self](std::function<void(bool)> answer) {
    if (!self) return answer(false);
    auto* text = new QLabel(QStringLiteral(
        "本机草稿也未能写入。你可以复制正文和完整恢复数据后关闭，请及时粘贴到其他位置保存；也可以返回继续编辑。"));
    text->setWordWrap(true);
    auto* bottom = new QWidget;
    auto* row = new QHBoxLayout(bottom);
    row->addStretch();
    auto* back = new OvButton(self->engine(), OvButton::Kind::text, QStringLiteral("继续编辑"), bottom);
    auto* copy = new OvButton(self->engine(), OvButton::Kind::filled, QStringLiteral("复制并关闭"), bottom);
    row->addWidget(back);
    row->addWidget(copy);
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
    OvModalDialog* dialog =
        CommonDialog::show(self->engine(), self, text,
                           {.titleText = QStringLiteral("便签保存暂未完成"), .width = 420, .bottom = bottom},
                           [shared](std::optional<QVariant> result) {
                             if (*shared) std::exchange(*shared, {})(result && result->toBool());
                           });
    QObject::connect(back, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(false); });
    QObject::connect(copy, &QPushButton::clicked, dialog, [self, dialog] {
      if (!self) return dialog->closeWith(false);
      if (!self->_state->copyRecoveryToClipboard().isEmpty()) {
        self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("复制未完成，内容仍保留在编辑器中，请重试"));
        return;
      }
      dialog->closeWith(true);
    });
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!options.embedded) {
    // The page holds the column in a card inset from its edges.
    buildAppBar(column);
    auto* card = new NoteEditorCard(this);
    _card = card;
    auto* outer = new QVBoxLayout;
    outer->setContentsMargins(NoteEditorCard::inset, 4, NoteEditorCard::inset, NoteEditorCard::inset);
    outer->addWidget(card);
    column->addLayout(outer, 1);
    column = new QVBoxLayout(card);
    column->setContentsMargins(1, 1, 1, 1);  // inside its border
    column->setSpacing(0);
  }
  buildToolbar(column, options.toolbarLeading);
  column->addWidget(followedDivider(0.08, false));
  _findBar = new NoteFindBar(engine, this);
  _findBar->hide();
  column->addWidget(_findBar);
  _edit = new NoteTextEdit(*_state, this);
  styleOvScrollBars(engine, _edit);
  _edit->document()->setDocumentMargin(18);
  column->addWidget(_edit, 1);
  _state->hooks.isComposing = [self] { return self && self->_edit && self->_edit->isComposing(); };
  _images = new NoteImageObject(engine, _edit, [self]() -> NoteImageObject::Colors {
    if (!self) return {};
    const ColorScheme& s = self->scheme();
    return {s.onSurface, withAlpha(s.onSurface, 0.06), s.surfaceContainerHighest};
  });
  // Text typed right after a new link is not part of it.
  connect(_state, &NoteRichEditorState::autoLinksApplied, this, [this] {
    QTextCharFormat format = _edit->currentCharFormat();
    if (!format.isAnchor()) return;
    QStringList styled = format.property(NoteTextDocument::styledKeys).toStringList();
    format.setAnchor(false);
    format.clearProperty(QTextFormat::AnchorHref);
    if (styled.removeAll(QStringLiteral("underline"))) format.clearProperty(QTextFormat::TextUnderlineStyle);
    if (styled.removeAll(QStringLiteral("color"))) format.clearProperty(QTextFormat::ForegroundBrush);
    format.setProperty(NoteTextDocument::styledKeys, styled);
    _edit->setCurrentCharFormat(format);
  });
  column->addWidget(followedDivider(0.08, false));
  buildStatusBar(column);

  connect(_state, &NoteRichEditorState::stateChanged, this, [this] {
    refreshLoadingCover();
    applyColors();  // the note's colour may have changed
    refreshStatus();
    refreshToolbar();
  });
  connect(_state, &NoteRichEditorState::wordCountChanged, this, [this] { refreshStatus(); });
  // A transfer state that arrived while the note loaded applies after the load.
  connect(_state, &NoteRichEditorState::loaded, this, [this] {
    if (_pendingTransfer) restoreWindowTransfer(*std::exchange(_pendingTransfer, std::nullopt));
  });
  connect(_edit, &QTextEdit::cursorPositionChanged, this, [this] { refreshToolbar(); });
  connect(_edit, &QTextEdit::currentCharFormatChanged, this, [this] { refreshToolbar(); });
  connect(_edit->document(), &QTextDocument::undoAvailable, this, [this] { refreshToolbar(); });
  connect(_edit->document(), &QTextDocument::redoAvailable, this, [this] { refreshToolbar(); });
  connect(_findBar, &NoteFindBar::queryChanged, this, [this](const QString& query) {
    _find.setQuery(query);
    refreshFind(true);
  });
  connect(_findBar, &NoteFindBar::stepRequested, this, [this](bool reverse) { navigateFind(reverse); });
  connect(_findBar, &NoteFindBar::closeRequested, this, [this] { closeFind(); });
  connect(_edit->document(), &QTextDocument::contentsChanged, this, [this] {
    if (_find.isOpen()) refreshFind(false);
  });
  connect(_edit, &QTextEdit::cursorPositionChanged, this, [this] {
    if (_find.isOpen() && !_selectingFindMatch) refreshFind(false);
  });
  const auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
    auto* s = new QShortcut(keys, this, std::move(action));
    s->setContext(Qt::WidgetWithChildrenShortcut);
    return s;
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { openFind(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { _state->manualSave(); });
  shortcut(QKeySequence(Qt::Key_F3), [this] { navigateFind(false); });
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { navigateFind(true); });
  auto* escape = shortcut(QKeySequence(Qt::Key_Escape), [this] {
    if (_find.isOpen() && !_findBar->field()->isComposing()) closeFind();
  });
  escape->setEnabled(false);
  _escapeShortcut = escape;

  auto* ai = OvAppBarActionButton::icon(engine, QStringLiteral("auto_awesome_outlined"), [this] { openAssistantMenu(); },
                                        QStringLiteral("小澜助手"),
                                        {.backgroundColor = scheme().primaryContainer, .buttonSize = 40,
                                         .foregroundColor = scheme().onPrimaryContainer},
                                        this);
  ai->setObjectName(QStringLiteral("note_assistant_button"));
  _aiButton = ai;
  connect(&engine.get<RemoteConfigManager>(), &RemoteConfigManager::changed, this, [this] { refreshAssistantButton(); });
  // A renamed or recoloured group shows at once (the note-editor window hands its label in).
  connect(&engine.get<NoteGroupManager>(), &NoteGroupManager::changed, this, [this] {
    if (!_options.defaultGroupName) refreshStatus();
  });
  refreshAssistantButton();

  // Until its note is loaded the editor shows only a turning ring.
  _loadingCover = new QWidget(this);
  _loadingCover->setObjectName(QStringLiteral("note_editor_loading"));
  auto* coverLayout = new QVBoxLayout(_loadingCover);
  coverLayout->addWidget(new OvProgressRing(engine, 36, 3, _loadingCover), 0, Qt::AlignCenter);
  _loadingCover->setAutoFillBackground(true);
  followColors([this](const Colors& c) {
    QPalette palette = _loadingCover->palette();
    palette.setColor(QPalette::Window, c.page);
    _loadingCover->setPalette(palette);
  });

  applyColors();
  refreshStatus();
  refreshToolbar();
  refreshLoadingCover();
}

void NoteRichEditor::refreshLoadingCover() {
  if (!_loadingCover) return;
  const bool loading = _state->isLoading() || !_state->note();
  _loadingCover->setGeometry(rect());
  _loadingCover->setVisible(loading);
  if (loading) _loadingCover->raise();
}

// ---- moving between windows ----

void NoteRichEditor::prepareWindowTransfer(TransferDone done) {
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
  const QPointer<NoteRichEditor> self(this);
  _state->flushAutoSaveNow([self, done](const QString&) {
    if (!self || self->_state->isModified() || self->_state->isSaving() || self->_state->isLoading())
      return done(std::nullopt, QStringLiteral("本机保存尚未完成，请稍后重试"));
    done(self->windowTransferState(), {});
  });
}

Json NoteRichEditor::windowTransferState() const {
  const QTextCursor cursor = _edit->textCursor();
  // The text widget keeps its undo history to itself: the history starts anew in the other window.
  return Json{{"draftOwner", _state->draftOwner()},
              {"delta", _state->currentDelta().toJson()},
              {"undo", Json::array()},
              {"redo", Json::array()},
              {"selectionBase", cursor.anchor()},
              {"selectionExtent", cursor.position()},
              {"scroll", double(_edit->verticalScrollBar()->value())}};
}

void NoteRichEditor::restoreWindowTransfer(const Json& state) {
  if (_state->isLoading() || _state->options().detached) {
    _pendingTransfer = state;
    return;
  }
  if (state.is_object() && state.contains("delta") && state["delta"].is_array())
    _state->adoptTransferredDocument(NoteDocument::fromJson(state["delta"]));
  const int last = std::max(0, _edit->document()->characterCount() - 1);
  const auto offset = [&](const char* key) {
    return int(std::clamp<qint64>(json::optInt(state, key).value_or(0), 0, std::max(0, last - 1)));
  };
  QTextCursor cursor(_edit->document());
  cursor.setPosition(offset("selectionBase"));
  cursor.setPosition(offset("selectionExtent"), QTextCursor::KeepAnchor);
  _edit->setTextCursor(cursor);
  const double scroll = json::optNumber(state, "scroll").value_or(0);
  const QPointer<NoteRichEditor> self(this);
  QTimer::singleShot(0, this, [self, scroll] {
    if (!self) return;
    QScrollBar* bar = self->_edit->verticalScrollBar();
    bar->setValue(int(std::clamp(scroll, 0.0, double(bar->maximum()))));
  });
}

void NoteRichEditor::restoreWindowTransferWhenReady(const Json& state, std::function<void(const QString&)> done) {
  const qint64 noteId = _state->options().noteId;
  const QPointer<NoteRichEditor> self(this);
  const auto attempt = std::make_shared<std::function<void()>>();
  *attempt = [self, noteId, state, done, attempt] {
    const auto finish = [attempt, done](const QString& error) {
      *attempt = nullptr;
      done(error);
    };
    if (!self || self->_state->options().detached) return finish(QStringLiteral("主窗口编辑器已关闭或暂停"));
    if (self->_state->options().noteId != noteId) return finish(QStringLiteral("收回期间便签已切换"));
    if (self->_state->isLoading()) {
      // Wait for the running load, then look again.
      auto once = std::make_shared<QMetaObject::Connection>();
      *once = QObject::connect(self->_state, &NoteRichEditorState::loaded, self, [once, attempt] {
        QObject::disconnect(*once);
        if (*attempt) (*attempt)();
      });
      return;
    }
    if (!self->_state->note()) return finish(QStringLiteral("便签尚未加载完成"));
    self->restoreWindowTransfer(state);
    QTimer::singleShot(0, [self, noteId, finish] {
      if (!self || self->_state->options().noteId != noteId) return finish(QStringLiteral("主窗口编辑器已关闭或切换"));
      finish({});
    });
  };
  (*attempt)();
}

void NoteRichEditor::prepareWindowClose(std::function<void(std::optional<Json>)> done) {
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
  const QPointer<NoteRichEditor> self(this);
  _state->saveBeforeLeavingEditor(false, [self, done](bool mayClose) {
    if (!self || !mayClose) return done(std::nullopt);
    const bool retained = self->_state->draftRetained();
    done(Json{{"draftRetained", retained},
              {"state", retained || self->_state->isLoading() ? Json::object() : self->windowTransferState()}});
  });
}

void NoteRichEditor::retainForWindowClose(std::function<void(bool)> done) {
  _state->saveBeforeLeavingEditor(!_options.inEditorWindow, std::move(done));
}

void NoteRichEditor::releaseWindowOwnership() { _state->releaseOwnership(); }

void NoteRichEditor::completeWindowDeletion() { _state->completeWindowDeletion(); }

void NoteRichEditor::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  refreshAppBar();  // the title and the tag chip follow the window's width
  placeAssistantButton();
  refreshLoadingCover();
}

void NoteRichEditor::placeAssistantButton() {
  if (!_aiButton) return;
  _aiButton->adjustSize();
  const int right = _options.embedded ? 20 : 16;
  const int bottom = _options.embedded ? 92 : 100;
  _aiButton->move(width() - right - _aiButton->width(), height() - bottom - _aiButton->height());
  _aiButton->raise();
}

void NoteRichEditor::refreshAssistantButton() {
  if (!_aiButton) return;
  _aiButton->setVisible(engine().get<RemoteConfigManager>().aiEnabled());
  _aiButton->setEnabled(!_aiBusy);
  placeAssistantButton();
}

void NoteRichEditor::openAssistantMenu() {
  if (_aiBusy) return;
  const QPointer<NoteRichEditor> self(this);
  showNoteAssistantMenu(engine(), this, [self](NoteAssistant::Action action) {
    if (self) self->runAssistantAction(action);
  });
}

void NoteRichEditor::runAssistantAction(NoteAssistant::Action action) {
  const NotePtr note = _state->note();
  if (!note || _state->isLoading() || _aiBusy) return;
  if (_state->currentPlainText().isEmpty()) {
    engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("先写点内容，我再帮你处理会更有用"));
    return;
  }
  const NoteAssistant::ActionConfig& config = NoteAssistant::config(action);
  _aiBusy = true;
  refreshAssistantButton();
  if (action == NoteAssistant::Action::extractTodos) return extractTodos();
  AIStream* stream = AIService(engine()).processText(_state->currentHtml(), config.key, note->title);
  const QPointer<NoteRichEditor> self(this);
  NoteAssistantPanelHooks hooks;
  hooks.copy = [self](const QString& html) {
    if (!self) return;
    const QString text = RichEdit2HTMLHandler::extractPlainTextFromHTML(html).trimmed();
    QGuiApplication::clipboard()->setText(text.isEmpty() ? html : text);
    self->engine().get<AdaptiveOperationFeedback>().show(self, QStringLiteral("已复制"), AdaptiveOperationFeedbackType::success, 2000);
  };
  hooks.replace = [self](const QString& html) {
    if (self) self->replaceBodyWithHtml(html);
  };
  hooks.closed = [self] {
    if (!self) return;
    self->_aiBusy = false;  // the request may still run; its answer goes unheard
    self->refreshAssistantButton();
  };
  showNoteAssistantResult(engine(), this, config, stream, std::move(hooks));
}

void NoteRichEditor::extractTodos() {
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  // A notice, not a cover: the note stays editable while the service works.
  feedback.show(this, QStringLiteral("小澜正在把可执行事项一条条拎出来..."), AdaptiveOperationFeedbackType::info,
               AIService::plainTimeoutMs);
  const QPointer<NoteRichEditor> self(this);
  const NotePtr note = _state->note();
  AIService(engine()).extractTodosFromText(
      _state->currentHtml(), note ? note->title : QString(), this, [self](AIService::TodoResult result) {
        if (!self) return;
        auto& feedback = self->engine().get<AdaptiveOperationFeedback>();
        feedback.dismiss();
        const auto finish = [self] {
          self->_aiBusy = false;
          self->refreshAssistantButton();
        };
        if (result.error) {
          finish();
          return feedback.show(self, NoteAssistant::failureMessage(*result.error));
        }
        if (result.todos.isEmpty()) {
          finish();
          return feedback.show(self, QStringLiteral("没找到可提取的待办事项，试着写得更具体一点"));
        }
        QList<TodoItem> drafts = NoteTodoImportPanel::draftsFrom(result.todos);
        if (drafts.isEmpty()) {
          finish();
          return feedback.show(self, QStringLiteral("没找到可导入的待办事项"));
        }
        auto dialog = std::make_shared<QPointer<OvModalDialog>>();
        auto* panel = new NoteTodoImportPanel(self->engine(), std::move(drafts), [dialog] {
          if (*dialog) (*dialog)->closeWith(std::nullopt);
        });
        *dialog = showNotePanel(self->engine(), self, panel, 484, 520);
        if (*dialog) {
          QObject::connect(*dialog, &QObject::destroyed, self, finish);
        } else {
          finish();
        }
      });
}

bool NoteRichEditor::replaceBodyWithHtml(const QString& html) {
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  const NoteDocument delta = QuillHtmlConverter::htmlToDelta(html);
  const QString plain = QuillHtmlConverter::deltaToPlainText(delta).trimmed();
  if (plain.size() > NoteRichEditorState::maxLength) {
    feedback.show(this, QStringLiteral("内容超出字数限制（3000 字），操作已取消"));
    return false;
  }
  // A conversion that loses all the text of an answer that has some never empties the note.
  if (plain.isEmpty() && !NoteAssistant::stripHtml(html).isEmpty()) {
    feedback.show(this, QStringLiteral("替换失败：") + QStringLiteral("内容无法转换为便签格式"));
    return false;
  }
  QTextDocument replacement;
  NoteTextDocument::load(replacement, delta);
  _state->runImmediateMutation([this, &replacement] {
    QTextCursor all(_edit->document());
    all.select(QTextCursor::Document);
    QTextCursor source(&replacement);
    source.select(QTextCursor::Document);
    all.beginEditBlock();
    all.insertFragment(source.selection());
    all.endEditBlock();
    QTextCursor end(_edit->document());
    end.movePosition(QTextCursor::End);
    _edit->setTextCursor(end);
  });
  // The replaced text does not come back with undo.
  _edit->document()->clearUndoRedoStacks();
  refreshToolbar();
  feedback.show(this, QStringLiteral("已替换正文内容，正在自动保存"));
  return true;
}

void NoteRichEditor::openFind(bool selectMatch) {
  if (_state->isLoading() || _state->options().detached || !_state->note()) return;
  if (!_find.isOpen()) {
    _find.takeSelectionAsQuery(_edit->textCursor().selectedText());
    _findBar->field()->setText(_find.query());
  }
  _find.setOpen(true);
  _findBar->show();
  _escapeShortcut->setEnabled(true);
  refreshFind(selectMatch);
  const QPointer<NoteRichEditor> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self || !self->_find.isOpen()) return;
        self->_findBar->field()->setFocus();
        self->_findBar->field()->selectAll();
      },
      Qt::QueuedConnection);
}

void NoteRichEditor::refreshFind(bool selectMatch) {
  if (!_find.isOpen()) return;
  const QTextCursor cursor = _edit->textCursor();
  applyFindSelection(_find.refresh(*_edit->document(), {cursor.selectionStart(), cursor.selectionEnd()}, selectMatch));
  updateFindBar();
}

void NoteRichEditor::navigateFind(bool reverse) {
  if (!_find.isOpen()) openFind(false);
  const QTextCursor cursor = _edit->textCursor();
  applyFindSelection(_find.navigate({cursor.selectionStart(), cursor.selectionEnd()}, reverse));
  updateFindBar();
  if (_find.isOpen()) _findBar->field()->setFocus();
}

void NoteRichEditor::applyFindSelection(const std::optional<NoteFind::Selection>& selection) {
  if (!selection) return;
  _selectingFindMatch = true;
  QTextCursor cursor(_edit->document());
  cursor.setPosition(selection->start);
  cursor.setPosition(selection->end, QTextCursor::KeepAnchor);
  _edit->setTextCursor(cursor);
  _edit->ensureCursorVisible();
  _selectingFindMatch = false;
}

void NoteRichEditor::updateFindBar() { _findBar->setStatus(_find.statusText(), !_find.matches().isEmpty()); }

void NoteRichEditor::closeFind() {
  _find.setOpen(false);
  _findBar->hide();
  _escapeShortcut->setEnabled(false);
  _edit->setFocus();
}

NoteRichEditor::~NoteRichEditor() = default;

QColor NoteRichEditor::textColor() const { return _colors.text; }

NoteRichEditor::Colors NoteRichEditor::colorsFor(const ColorScheme& s, qint64 colorValue, bool embedded) {
  const std::optional<QColor> note =
      colorValue != 0 ? std::optional<QColor>(QColor::fromRgba(quint32(colorValue))) : std::nullopt;
  const auto tinted = [&note](const QColor& base, double opacity) {
    return note ? colorops::over(colorops::at(*note, opacity), base) : base;
  };
  const QColor blackText(0, 0, 0, qRound(0.87 * 255));
  Colors c;
  if (!note) c.text = s.onSurface.isValid() ? s.onSurface : blackText;
  else c.text = colorops::luminance(tinted(s.surface, 0.16)) > 0.5 ? blackText : QColor(Qt::white);
  c.page = embedded ? tinted(OvPanelColors::embeddedWorkspace(s), 0.08) : tinted(s.background, 0.12);
  c.workspace = embedded ? c.page : tinted(s.surface, 0.08);
  c.chrome = tinted(s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface, 0.16);
  return c;
}

void NoteRichEditor::followColors(std::function<void(const Colors&)> follower) {
  _colorFollowers.push_back(std::move(follower));
}

OvCompactHScroll* NoteRichEditor::followedScroller(QWidget* row, QWidget* parent) {
  auto* scroller = new OvCompactHScroll(engine(), row, _colors.chrome, textColor(), parent);
  followColors([scroller](const Colors& c) { scroller->setColors(c.chrome, c.text); });
  return scroller;
}

QWidget* NoteRichEditor::followedDivider(double opacity, bool vertical) {
  QWidget* line = divider(this, withAlpha(textColor(), opacity), vertical);
  followColors([line, opacity](const Colors& c) {
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, withAlpha(c.text, opacity));
    line->setPalette(palette);
  });
  return line;
}

void NoteRichEditor::buildAppBar(QVBoxLayout* column) {
  _appBar = new QWidget(this);
  auto* row = new QHBoxLayout(_appBar);
  row->setContentsMargins(8, 6, 8, 6);
  auto* back = OvAppBarActionButton::icon(engine(), QStringLiteral("arrow_back"), [this] { leaveEditor(); },
                                          QStringLiteral("返回"), {.foregroundColor = textColor()}, _appBar);
  followColors([back](const Colors& c) { back->setOptions({.foregroundColor = c.text}); });
  row->addWidget(back);
  _title = new QLabel(QStringLiteral("编辑笔记"), _appBar);
  _title->setAccessibleName(QStringLiteral("编辑笔记"));
  _title->setFont(uiFont(17, 600));
  row->addWidget(_title, 1);
  // The note's date and tag, each as a chip while it has one, else an icon.
  _dateAction = new NoteAppBarMetaAction(engine(), QStringLiteral("calendar_today"),
                                         {QStringLiteral("编辑笔记日期"), QStringLiteral("设置笔记日期")}, false, _appBar);
  _dateAction->setObjectName(QStringLiteral("note_editor_meta_date"));
  _dateAction->setChipMaxWidth(QWIDGETSIZE_MAX);
  connect(_dateAction, &QAbstractButton::clicked, this, [this] {
    Utils::playVibration();
    showDatePicker();
  });
  row->addWidget(_dateAction);
  _tagAction = new NoteAppBarMetaAction(engine(), QStringLiteral("label_outline"),
                                        {QStringLiteral("编辑笔记标签"), QStringLiteral("添加标签")}, true, _appBar);
  _tagAction->setObjectName(QStringLiteral("note_editor_meta_tag"));
  connect(_tagAction, &QAbstractButton::clicked, this, [this] {
    Utils::playVibration();
    showTagPicker();
  });
  row->addWidget(_tagAction);
  auto* more = OvAppBarActionButton::icon(engine(), QStringLiteral("more_vert"), {}, QStringLiteral("更多"),
                                          {.foregroundColor = withAlpha(textColor(), 0.8)}, _appBar);
  more->setOnPressed([this, more] { showMoreMenu(more, true); });
  followColors([more](const Colors& c) { more->setOptions({.foregroundColor = withAlpha(c.text, 0.8)}); });
  row->addWidget(more);
  column->addWidget(_appBar);
}

// The host's full-screen switch, first in the tool row; its face follows the
// host's state.
void NoteRichEditor::buildFullscreenButton() {
  const QString tooltip = _options.isFullscreen ? QStringLiteral("退出全屏") : QStringLiteral("全屏编辑");
  auto* button = new OvCompactToolbarButton(
      engine(), _options.isFullscreen ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"), tooltip, textColor(),
      QSize(kToolSize, kToolSize), [this] {
        if (_options.onToggleFullscreen) _options.onToggleFullscreen();
      });
  button->setObjectName(QStringLiteral("note_tool_face_") + tooltip);
  if (!_fullscreen) followColors([this](const Colors& c) { _fullscreen->setColor(c.text); });
  if (_fullscreen) {
    delete _toolRow->replaceWidget(_fullscreen, button);  // the old face's layout item
    _fullscreen->hide();
    _fullscreen->deleteLater();
  } else {
    _toolRow->addWidget(button);
  }
  _fullscreen = button;
}

void NoteRichEditor::setFullscreen(bool fullscreen) {
  if (_options.isFullscreen == fullscreen) return;
  _options.isFullscreen = fullscreen;
  if (_fullscreen) buildFullscreenButton();
  refreshStatus();  // full screen shows the count against the limit
}

void NoteRichEditor::buildToolbar(QVBoxLayout* column, QWidget* leading) {
  _toolbarStrip = new QWidget(this);
  _toolbarStrip->setObjectName(QStringLiteral("note_editor_toolbar"));
  _toolbarStrip->setAutoFillBackground(true);
  auto* outer = new QHBoxLayout(_toolbarStrip);
  outer->setContentsMargins(6, 2, 6, 2);
  outer->setSpacing(2);
  if (leading) outer->addWidget(leading);
  if (_options.embedded && !_options.inEditorWindow) {
    auto* search = new OvCompactToolbarButton(engine(), OvIconSource(OvIcon::search), QStringLiteral("查找当前便签内容"),
                                              textColor(), QSize(kToolSize, kToolSize), [this] { openFind(); });
    search->setObjectName(QStringLiteral("note_editor_find"));
    followColors([search](const Colors& c) { search->setColor(c.text); });
    outer->addWidget(search);
  }
  auto* tools = new QWidget;
  auto* row = new QHBoxLayout(tools);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  const QColor fg = textColor();
  const auto add = [this, row, fg](const QString& key, const QString& icon, const QString& tooltip,
                                   std::function<void()> action) {
    auto* button = new OvCompactToolbarButton(engine(), icon, tooltip, fg, QSize(kToolSize, kToolSize),
                                              std::move(action), false);
    button->setObjectName(QStringLiteral("note_tool_face_") + tooltip);
    followColors([button](const Colors& c) { button->setColor(c.text); });
    row->addWidget(button);
    _tools.insert(key, button);
    return button;
  };
  const auto gap = [this, row] { row->addWidget(followedDivider(0.12, true)); };
  _toolRow = row;
  if (_options.embedded && _options.onToggleFullscreen) {
    buildFullscreenButton();
    gap();
  }
  add(QStringLiteral("undo"), QStringLiteral("undo"), QStringLiteral("撤销"), [this] { _edit->undo(); });
  add(QStringLiteral("redo"), QStringLiteral("redo"), QStringLiteral("重做"), [this] { _edit->redo(); });
  gap();
  _fontSize = new NoteToolbarDropdown(engine(), QStringLiteral("字号"), fg, kToolSize);
  _fontSize->setObjectName(QStringLiteral("note_font_size_face"));
  connect(_fontSize, &QAbstractButton::clicked, this, [this] { showFontSizeMenu(); });
  row->addWidget(_fontSize);
  add(QStringLiteral("bold"), QStringLiteral("format_bold"), QStringLiteral("粗体"), [this] { toggleInline(QStringLiteral("bold")); });
  add(QStringLiteral("italic"), QStringLiteral("format_italic"), QStringLiteral("斜体"), [this] { toggleInline(QStringLiteral("italic")); });
  add(QStringLiteral("underline"), QStringLiteral("format_underlined"), QStringLiteral("下划线"),
      [this] { toggleInline(QStringLiteral("underline")); });
  add(QStringLiteral("strike"), QStringLiteral("format_strikethrough"), QStringLiteral("删除线"),
      [this] { toggleInline(QStringLiteral("strike")); });
  gap();
  _alignment = new NoteToolbarDropdown(engine(), QStringLiteral("对齐"), fg, kToolSize);
  _alignment->setObjectName(QStringLiteral("note_alignment_face"));
  _alignment->setIconName(QStringLiteral("format_align_left"));
  connect(_alignment, &QAbstractButton::clicked, this, [this] { showAlignmentMenu(); });
  row->addWidget(_alignment);
  add(QStringLiteral("bullet"), QStringLiteral("format_list_bulleted"), QStringLiteral("无序列表"), [this] {
    QTextCursor cursor = _edit->textCursor();
    NoteTextDocument::setList(cursor, QStringLiteral("bullet"));
  });
  add(QStringLiteral("ordered"), QStringLiteral("format_list_numbered"), QStringLiteral("有序列表"), [this] {
    QTextCursor cursor = _edit->textCursor();
    NoteTextDocument::setList(cursor, QStringLiteral("ordered"));
  });
  gap();
  _textColor = new NoteColorTool(engine(), QStringLiteral("format_color_text"), QStringLiteral("文字颜色"), fg, false, kToolSize);
  _textColor->setObjectName(QStringLiteral("note_tool_face_文字颜色"));
  connect(_textColor, &QAbstractButton::clicked, this, [this] { showColorTool(false); });
  row->addWidget(_textColor);
  _backgroundColor =
      new NoteColorTool(engine(), QStringLiteral("format_color_fill"), QStringLiteral("文字背景色"), fg, true, kToolSize);
  _backgroundColor->setObjectName(QStringLiteral("note_tool_face_文字背景色"));
  connect(_backgroundColor, &QAbstractButton::clicked, this, [this] { showColorTool(true); });
  row->addWidget(_backgroundColor);
  for (auto* face : {_fontSize, _alignment})
    followColors([face](const Colors& c) { face->setColor(c.text); });
  for (auto* tool : {_textColor, _backgroundColor})
    followColors([tool](const Colors& c) { tool->setColor(c.text); });
  row->addStretch();
  outer->addWidget(followedScroller(tools, _toolbarStrip), 1);
  column->addWidget(_toolbarStrip);
}

void NoteRichEditor::buildMobileStatusBar(QVBoxLayout* column) {
  _statusStrip = new QWidget(this);
  _statusStrip->setObjectName(QStringLiteral("note_editor_mobile_status_bar"));
  _statusStrip->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(_statusStrip);
  row->setContentsMargins(10, 2, 6, 2);
  row->setSpacing(6);
  const QColor fg = textColor();
  _groupDropdown = new OvPickerButton(engine(), groupLabel(), {}, {}, {}, _statusStrip);
  _groupDropdown->setObjectName(QStringLiteral("note_editor_group_dropdown"));
  _groupDropdown->setOnTapDown([this](QPoint globalPos) {
    // The drop-down opens at the button's top-left corner.
    moveToGroup(_groupDropdown->mapToGlobal(QPoint(0, 0)));
    Q_UNUSED(globalPos);
  });
  row->addWidget(_groupDropdown);
  auto* actions = new QWidget;
  actions->setObjectName(QStringLiteral("note_editor_mobile_actions"));
  auto* line = new QHBoxLayout(actions);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(2);
  line->addStretch(1);
  _countLabel = new QLabel(actions);
  _countLabel->setObjectName(QStringLiteral("note_editor_word_count"));
  _countLabel->setFont(noteCountFont(9));
  line->addWidget(_countLabel);
  const QSize tool(44, 44);
  const QColor off = withAlpha(fg, 0.75);
  const auto iconButton = [this, line, tool](const QString& name, OvIconSource icon, const QString& tooltip,
                                             const QColor& color, std::function<void()> action,
                                             std::optional<bool> selected = std::nullopt) {
    auto* button = new OvCompactToolbarButton(engine(), icon, tooltip, color, tool, std::move(action), selected);
    button->setObjectName(name);
    line->addWidget(button);
    return button;
  };
  // The unselected actions take the text colour at 75 %.
  const auto follow = [this](OvCompactToolbarButton* button) {
    followColors([button](const Colors& c) { button->setColor(withAlpha(c.text, 0.75)); });
  };
  _starButton = iconButton(QStringLiteral("note_editor_star"), QStringLiteral("star_outline"), QStringLiteral("添加星标"),
                           off, [this] { toggleStar(); }, false);
  follow(_starButton);
  _unstarButton = iconButton(QStringLiteral("note_editor_unstar"), OvIcon::star, QStringLiteral("取消星标"),
                             scheme().primary, [this] { toggleStar(); }, true);
  _lockButton = iconButton(QStringLiteral("note_editor_lock"), QStringLiteral("lock_open"), QStringLiteral("加锁"), off,
                           [this] { toggleLock(); }, false);
  follow(_lockButton);
  _unlockButton = iconButton(QStringLiteral("note_editor_unlock"), QStringLiteral("lock"), QStringLiteral("解锁"),
                             scheme().primary, [this] { toggleLock(); }, true);
  follow(iconButton(QStringLiteral("note_editor_color"), QStringLiteral("palette_outlined"), QStringLiteral("更改笔记颜色"),
                    off, [this] { changeNoteColor(); }));
  follow(iconButton(QStringLiteral("note_editor_insert_time"), QStringLiteral("schedule"), QStringLiteral("插入时间"), off,
                    [this] { insertCurrentTime(); }));
  OvCompactHScroll* scroller = followedScroller(actions, _statusStrip);
  row->addWidget(scroller, 1);
  // It starts at its end, where the actions are.
  QTimer::singleShot(0, scroller, [scroller] {
    if (QScrollBar* bar = scroller->scrollArea()->horizontalScrollBar()) bar->setValue(bar->maximum());
  });
  column->addWidget(_statusStrip);
}

void NoteRichEditor::buildStatusBar(QVBoxLayout* column) {
  if (!_options.embedded) return buildMobileStatusBar(column);
  _statusStrip = new QWidget(this);
  _statusStrip->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(_statusStrip);
  row->setContentsMargins(14, 2, 6, 2);
  row->setSpacing(8);
  const QColor fg = textColor();
  const auto statusIcon = [this, row](const QString& name) {
    auto* icon = new QLabel(_statusStrip);
    icon->setObjectName(name);
    icon->setFixedSize(14, 14);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->hide();
    row->addWidget(icon);
    return icon;
  };
  _countIcon = statusIcon(QStringLiteral("note_editor_word_count_icon"));
  _countLabel = new QLabel(_statusStrip);
  _countLabel->setObjectName(QStringLiteral("note_editor_word_count"));
  _countLabel->setFont(noteCountFont(10));
  row->addWidget(_countLabel);
  row->addWidget(followedDivider(0.12, true));
  _saveIcon = statusIcon(QStringLiteral("note_editor_save_time_icon"));
  _saveLabel = new QLabel(_statusStrip);
  _saveLabel->setObjectName(QStringLiteral("note_editor_save_time"));
  _saveLabel->setFont(uiFont(12));
  row->addWidget(_saveLabel);

  // The note's actions, scrolling when the bar is narrow.
  auto* actions = new QWidget;
  auto* line = new QHBoxLayout(actions);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(2);
  line->addStretch(1);
  const QSize tool(kToolSize, kToolSize);
  const auto iconButton = [this, line, tool, fg](const QString& name, const QString& icon, const QString& tooltip,
                                                 const QColor& color, std::function<void()> action) {
    auto* button = new OvCompactToolbarButton(engine(), icon, tooltip, color, tool, std::move(action));
    button->setObjectName(name);
    if (color == fg) followColors([button](const Colors& c) { button->setColor(c.text); });
    line->addWidget(button);
    return button;
  };
  const auto textButton = [this, line, fg](const QString& name, NoteStatusButton::IconPainter icon,
                                           std::function<void()> action) {
    auto* button = new NoteStatusButton(engine(), std::move(icon), fg);
    button->setObjectName(name);
    followColors([button](const Colors& c) { button->setColor(c.text); });
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    line->addWidget(button);
    return button;
  };
  const auto material = [](const QString& name) {
    return [name](QPainter& p, const QRectF& r, const QColor& c) { paintOvIcon(p, OvIconSource(name), r, c); };
  };
  _saveButton = iconButton(QStringLiteral("note_editor_save"), QStringLiteral("save"), QStringLiteral("保存 (Ctrl+S)"),
                           kSaveGreen, [this] { _state->manualSave(); });
  _dateButton = textButton(QStringLiteral("note_editor_date"), material(QStringLiteral("calendar_today")),
                           [this] { showDatePicker(); });
  _dateIcon = iconButton(QStringLiteral("note_editor_date_icon"), QStringLiteral("calendar_today"),
                         QStringLiteral("设置笔记日期"), fg, [this] { showDatePicker(); });
  iconButton(QStringLiteral("note_editor_insert_time"), QStringLiteral("schedule"), QStringLiteral("插入当前时间"), fg,
             [this] { insertCurrentTime(); });
  _groupButton = textButton(QStringLiteral("note_editor_group"), paintNoteFolderIcon, [this] { moveToGroup(); });
  _tagButton = textButton(QStringLiteral("note_editor_tag"), material(QStringLiteral("label_outline")),
                          [this] { showTagPicker(); });
  _tagIcon = iconButton(QStringLiteral("note_editor_tag_icon"), QStringLiteral("label_outline"), QStringLiteral("添加标签"),
                        fg, [this] { showTagPicker(); });
  _starButton = iconButton(QStringLiteral("note_editor_star"), QStringLiteral("star_outline"), QStringLiteral("添加星标"),
                           fg, [this] { toggleStar(); });
  _starButton->setSelected(false);
  _unstarButton = new OvCompactToolbarButton(engine(), OvIcon::star, QStringLiteral("取消星标"), kStarAmber, tool,
                                             [this] { toggleStar(); }, true);
  _unstarButton->setObjectName(QStringLiteral("note_editor_unstar"));
  line->addWidget(_unstarButton);
  _lockButton = iconButton(QStringLiteral("note_editor_lock"), QStringLiteral("lock_open"), QStringLiteral("加锁"), fg,
                           [this] { toggleLock(); });
  _unlockButton = iconButton(QStringLiteral("note_editor_unlock"), QStringLiteral("lock"), QStringLiteral("解锁"), fg,
                             [this] { toggleLock(); });
  iconButton(QStringLiteral("note_editor_color"), QStringLiteral("palette_outlined"), QStringLiteral("更改笔记颜色"), fg,
             [this] { changeNoteColor(); });
  iconButton(QStringLiteral("note_editor_delete"), QStringLiteral("delete_outline"), QStringLiteral("删除笔记"), kDeleteRed,
             [this] { deleteNote(); });
  row->addWidget(followedScroller(actions, _statusStrip), 1);
  auto* more = new OvCompactToolbarButton(engine(), QStringLiteral("more_vert"), QStringLiteral("更多"), fg, tool, [this] {
    showMoreMenu(findChild<QWidget*>(QStringLiteral("note_editor_more")), false);
  });
  more->setObjectName(QStringLiteral("note_editor_more"));
  followColors([more](const Colors& c) { more->setColor(c.text); });
  row->addWidget(more);
  column->addWidget(_statusStrip);
}

QString NoteRichEditor::groupLabel() const {
  if (_options.defaultGroupName) return *_options.defaultGroupName;
  auto& groups = engine().get<NoteGroupManager>();
  const NotePtr note = _state->note();
  return note ? groups.pathFor(groups.groupFor(*note)) : groups.defaultGroupName();
}

std::optional<QColor> NoteRichEditor::groupColor() const {
  if (_options.defaultGroupColor) return _options.defaultGroupColor;
  const NotePtr note = _state->note();
  if (_options.defaultGroupName || !note) return std::nullopt;
  auto& groups = engine().get<NoteGroupManager>();
  return QColor::fromRgba(groups.colorFor(groups.groupFor(*note)));
}

void NoteRichEditor::setGroupLabel(const std::optional<QString>& name, const std::optional<QColor>& color) {
  _options.defaultGroupName = name;
  _options.defaultGroupColor = color;
  refreshStatus();
}

void NoteRichEditor::showDatePicker() {
  const NotePtr note = _state->note();
  if (!note) return;
  const QPointer<NoteRichEditor> self(this);
  NoteActions::showDatePicker(engine(), this, *note, [self] {
    if (self) self->refreshStatus();
  });
}

void NoteRichEditor::showTagPicker() {
  const NotePtr note = _state->note();
  if (!note) return;
  const QPointer<NoteRichEditor> self(this);
  NoteActions::showTagPicker(engine(), this, *note, [self] {
    if (self) self->refreshStatus();
  });
}

void NoteRichEditor::changeNoteColor() {
  const NotePtr note = _state->note();
  if (!note) return;
  const QPointer<NoteRichEditor> self(this);
  NoteActions::showColorPicker(engine(), this, *note, [self] {
    if (self) self->refreshStatus();
  });
}

void NoteRichEditor::toggleLock() {
  const NotePtr note = _state->note();
  if (!note) return;
  // A field update, as for the star: a running save keeps its text.
  NoteChanges changes;
  changes.isLock = !note->isLock;
  engine().get<NoteManager>().updateFields(note->id, changes, {});
}

void NoteRichEditor::moveToGroup(std::optional<QPoint> globalPos) {
  if (_options.onMoveToGroup) return _options.onMoveToGroup();
  const NotePtr note = _state->note();
  if (!note) return;
  if (!globalPos) return NoteGroupDialogs::moveNotesToGroup(engine(), this, {*note}, [](bool) {});
  auto& groups = engine().get<NoteGroupManager>();
  const QString current = groups.groupFor(*note);
  const QPointer<NoteRichEditor> self(this);
  const qint64 id = note->id;
  NoteGroupDialogs::showNoteGroupDropdown(
      engine(), this, *globalPos, current, [self, id, current](std::optional<NoteGroupSelection> chosen) {
        if (!self || !chosen || !chosen->uuid || *chosen->uuid == current) return;  // the same group: nothing to write
        const NotePtr stored = self->engine().get<NoteManager>().getNoteById(id);
        if (!stored) return;
        self->engine().get<NoteGroupManager>().assign({*stored}, *chosen->uuid, [self](const QString& error) {
          if (!error.isEmpty() && self)
            self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("移动未完成，请重试"));
        });
      });
}

void NoteRichEditor::refreshToolbar() {
  if (!_edit) return;
  const QTextCharFormat format = _edit->currentCharFormat();
  const Json attributes = NoteTextDocument::inlineAttributes(format);
  const auto setSelected = [this](const QString& key, bool on) {
    if (auto* button = _tools.value(key)) button->setSelected(on);
  };
  for (const char* key : {"bold", "italic", "underline", "strike"}) setSelected(QLatin1String(key), attributes.contains(key));
  const auto find = [&attributes](const char* key) -> const Json* {
    const auto it = attributes.find(key);
    return it == attributes.end() ? nullptr : &*it;
  };
  const QString size = NoteEditorLabels::fontSizeLabel(find("size"));
  _fontSize->setLabel(size);
  _fontSize->setActive(size != QLatin1String("14"));
  _textColor->setValue(NoteEditorLabels::attributeColor(find("color")));
  _backgroundColor->setValue(NoteEditorLabels::attributeColor(find("background")));
  const Json block = NoteTextDocument::blockAttributes(_edit->textCursor().block());
  setSelected(QStringLiteral("bullet"), json::getString(block, "list") == QLatin1String("bullet"));
  setSelected(QStringLiteral("ordered"), json::getString(block, "list") == QLatin1String("ordered"));
  const QString align = json::getString(block, "align");
  _alignment->setIconName(NoteEditorLabels::alignmentIcon(align));
  _alignment->setActive(!align.isEmpty() && align != QLatin1String("left"));
  if (auto* undo = _tools.value(QStringLiteral("undo"))) undo->setEnabled(_edit->document()->isUndoAvailable());
  if (auto* redo = _tools.value(QStringLiteral("redo"))) redo->setEnabled(_edit->document()->isRedoAvailable());
}

void NoteRichEditor::refreshStatus() {
  const int count = _state->wordCount();
  const bool mobile = !_options.embedded;
  _countLabel->setText(NoteEditorLabels::wordCountText(count, _options.isFullscreen, mobile));
  QColor countColor = withAlpha(textColor(), mobile ? 0.75 : 0.7);
  switch (NoteEditorLabels::wordCountTone(count)) {
    case NoteEditorLabels::CountTone::over: countColor = kOver; break;
    case NoteEditorLabels::CountTone::warning: countColor = kWarning; break;
    case NoteEditorLabels::CountTone::normal: break;
  }
  _countLabel->setStyleSheet(QStringLiteral("color: %1;").arg(countColor.name(QColor::HexArgb)));
  // Full screen marks the count and the save time with their icons.
  const QColor markColor = withAlpha(textColor(), 0.7);
  for (const auto& [icon, name] : {std::pair{_countIcon, "subject"}, std::pair{_saveIcon, "access_time"}}) {
    if (!icon) continue;
    icon->setVisible(_options.isFullscreen);
    if (_options.isFullscreen) icon->setPixmap(materialQIcon(QString::fromLatin1(name), 14, markColor).pixmap(14, 14));
  }
  const NotePtr note = _state->note();
  const bool starred = note && note->isStar;
  _starButton->setVisible(!starred);
  _unstarButton->setVisible(starred);
  const bool locked = note && note->isLock;
  _lockButton->setVisible(!locked);
  _unlockButton->setVisible(locked);
  if (_groupDropdown) {
    const QString group = groupLabel();
    OvPickerButton::Options picker;
    picker.dotColor = groupColor();
    picker.minWidth = 70;
    picker.maxWidth = std::clamp(window()->width() * 0.32, 70.0, 140.0);
    picker.height = 28;
    _groupDropdown->setOptions(picker);
    _groupDropdown->setLabel(group, {});
    _groupDropdown->setToolTip(QStringLiteral("便签分组：") + group);
  }
  refreshAppBar();
  _edit->setReadOnly(_state->isLoading() || !note);
  if (mobile) return;
  std::optional<DateTime> saved = _state->lastSavedAt();
  if (!saved && note) saved = note->updatedAt;
  _saveLabel->setText(NoteEditorLabels::saveTimeLabel(saved, DateTime::now(engine().clock())));
  _saveLabel->setStyleSheet(QStringLiteral("color: %1;").arg(withAlpha(textColor(), 0.7).name(QColor::HexArgb)));
  _saveButton->setVisible(_state->isModified());
  const bool dated = note && note->hasDate();
  _dateButton->setVisible(dated);
  _dateIcon->setVisible(!dated);
  if (dated) {
    const QString date = NoteActions::getNoteDateDisplay(engine(), *note);
    _dateButton->setLabel(date, QStringLiteral("编辑笔记日期：") + date);
  }
  const bool tagged = note && !note->tag.isEmpty();
  _tagButton->setVisible(tagged);
  _tagIcon->setVisible(!tagged);
  if (tagged) _tagButton->setLabel(note->tag, QStringLiteral("编辑笔记标签：") + note->tag);
  const QString group = groupLabel();
  _groupButton->setLabel(group, QStringLiteral("便签分组：") + group);
  _groupButton->setColor(groupColor().value_or(textColor()));
  _edit->setReadOnly(_state->isLoading() || !note);
}

void NoteRichEditor::refreshAppBar() {
  if (!_dateAction || !_tagAction) return;
  const NotePtr note = _state->note();
  const int windowWidth = window()->width();
  _title->setText(windowWidth >= 360 ? QStringLiteral("编辑笔记") : QStringLiteral("笔记"));
  _dateAction->setValue(note && note->hasDate() ? NoteActions::getNoteDateDisplay(engine(), *note) : QString());
  _tagAction->setValue(note ? note->tag : QString());
  _tagAction->setChipMaxWidth(windowWidth < 360 ? 72 : 96);
}

void NoteRichEditor::applyColors() {
  const NotePtr note = _state->note();
  const Colors colors = colorsFor(scheme(), note ? note->colorValue : 0, _options.embedded);
  // The first pass tells every follower (the cover is made after the others).
  const bool changed = colors != _colors || !_colorsApplied;
  _colorsApplied = true;
  _colors = colors;
  const auto paint = [](QWidget* widget, const QColor& background, const QColor& foreground) {
    if (!widget) return;
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, foreground);
    palette.setColor(QPalette::WindowText, foreground);
    palette.setColor(QPalette::ButtonText, foreground);
    widget->setPalette(palette);
  };
  paint(this, colors.page, colors.text);
  // The toolbar's chrome eases to a new colour over 200 ms.
  const QColor fromChrome = _toolbarChrome.isValid() ? _toolbarChrome : colors.chrome;
  paint(_toolbarStrip, fromChrome, colors.text);
  paint(_statusStrip, colors.chrome, colors.text);
  if (_chromeTween) _chromeTween->stop();
  if (fromChrome != colors.chrome && animationMs(200) > 0) {
    if (!_chromeTween) {
      _chromeTween = new QVariantAnimation(this);
      connect(_chromeTween, &QVariantAnimation::valueChanged, this,
              [this](const QVariant& value) { setToolbarChrome(value.value<QColor>()); });
      // It ends on the chrome colour itself (the steps are rounded to 8 bits a channel).
      connect(_chromeTween, &QVariantAnimation::finished, this, [this] { setToolbarChrome(_colors.chrome); });
    }
    _chromeTween->setDuration(animationMs(200));
    _chromeTween->setStartValue(fromChrome);
    _chromeTween->setEndValue(colors.chrome);
    _chromeTween->start();
  } else {
    setToolbarChrome(colors.chrome);
  }
  if (!_options.embedded) {
    // The page's card paints them inside its rounding.
    for (QWidget* strip : {_toolbarStrip, _statusStrip})
      if (strip) strip->setAutoFillBackground(false);
  }
  paint(_appBar, colors.page, colors.text);
  if (_edit) {
    paint(_edit->viewport(), colors.workspace, colors.text);
    paint(_edit, colors.workspace, colors.text);
    QFont base = uiFont(14);
    _edit->document()->setDefaultFont(base);
    _edit->setLinkColor(scheme().primary);
  }
  const QColor meta = withAlpha(colors.text, 0.8);
  if (_dateAction) _dateAction->setColors(meta, meta);
  if (_tagAction) _tagAction->setColors(meta, scheme().primary);
  if (changed) {
    for (const auto& follower : _colorFollowers) follower(colors);
    update();
  }
}

void NoteRichEditor::setToolbarChrome(const QColor& color) {
  _toolbarChrome = color;
  if (_toolbarStrip) {
    QPalette palette = _toolbarStrip->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    _toolbarStrip->setPalette(palette);
    _toolbarStrip->update();
  }
  if (_card) _card->update();
}

void NoteRichEditor::themeChanged() {
  applyColors();
  refreshStatus();
  update();
}

void NoteRichEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), _colors.page);
  if (_card) {
    p.setRenderHint(QPainter::Antialiasing);
    paintCardShadow(p, QRectF(_card->geometry()));
  }
}

void NoteRichEditor::toggleInline(const QString& key) {
  const Json attributes = NoteTextDocument::inlineAttributes(_edit->currentCharFormat());
  const bool on = !attributes.contains(key.toStdString());
  QTextCharFormat change;
  if (key == QLatin1String("bold")) change.setFontWeight(on ? NoteTextDocument::boldWeight : QFont::Normal);
  else if (key == QLatin1String("italic")) change.setFontItalic(on);
  else if (key == QLatin1String("underline")) change.setFontUnderline(on);
  else if (key == QLatin1String("strike")) change.setFontStrikeOut(on);
  _edit->mergeCurrentCharFormat(change);
  _edit->setFocus();
}

void NoteRichEditor::applyInlineAttribute(const QString& key, const Json& value) {
  QTextCursor cursor = _edit->textCursor();
  NoteTextDocument::setInlineAttribute(cursor, key, value);
  if (!cursor.hasSelection()) _edit->setCurrentCharFormat(cursor.charFormat());
  _edit->setFocus();
  refreshToolbar();
}

void NoteRichEditor::showFontSizeMenu() {
  OvMenuSection section;
  const QString current = _fontSize->text();
  // A check before the current size (room for one before the others), the
  // number, and a sample drawn at that size.
  for (const QString& size : NoteEditorLabels::fontSizes())
    section.items.append({.value = size,
                          .icon = size == current ? OvIcon::check : OvIcon::none,
                          .label = size,
                          .trailing = QStringLiteral("示例"),
                          .trailingSize = size.toDouble(),
                          .height = std::max(38.0, size.toDouble() + 16)});
  const QPointer<NoteRichEditor> self(this);
  auto* menu = new OvStyledMenu(engine(), this, {section}, {}, [self](std::optional<QVariant> chosen) {
    if (!self || !chosen) return;
    const QString size = chosen->toString();
    // The body size is no size of its own.
    self->applyInlineAttribute(QStringLiteral("size"),
                               size == QLatin1String("14") ? Json() : Json(size.toLongLong()));
  });
  menu->setObjectName(QStringLiteral("note_font_size_menu"));
  menu->popupAt(_fontSize->mapToGlobal(QPoint(0, _fontSize->height())));
}

void NoteRichEditor::showColorTool(bool background) {
  const QString key = background ? QStringLiteral("background") : QStringLiteral("color");
  const QPointer<NoteRichEditor> self(this);
  ColorPicker::show(
      engine(), this,
      [self, key](const QColor& color) {
        if (self) self->applyInlineAttribute(key, Json(NoteEditorLabels::colorAttributeText(color).toStdString()));
      },
      [self, key] {
        if (self) self->applyInlineAttribute(key, Json());
      });
}

void NoteRichEditor::showAlignmentMenu() {
  OvMenuSection section;
  const QString current = json::getString(NoteTextDocument::blockAttributes(_edit->textCursor().block()), "align");
  // Each entry is its alignment's icon alone; the name stays for screen readers.
  for (const QString& value : {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right"), QStringLiteral("justify")})
    section.items.append({.value = value,
                          .icon = OvIconSource(NoteEditorLabels::alignmentIcon(value)),
                          .checked = value == (current.isEmpty() ? QStringLiteral("left") : current)});
  const QPointer<NoteRichEditor> self(this);
  auto* menu = new OvStyledMenu(engine(), this, {section}, {.width = 96}, [self](std::optional<QVariant> chosen) {
    if (!self || !chosen) return;
    const QString value = chosen->toString();
    Qt::Alignment alignment = Qt::AlignLeft;
    if (value == QLatin1String("center")) alignment = Qt::AlignHCenter;
    else if (value == QLatin1String("right")) alignment = Qt::AlignRight;
    else if (value == QLatin1String("justify")) alignment = Qt::AlignJustify;
    self->_edit->setAlignment(alignment);
    self->refreshToolbar();
  });
  menu->setObjectName(QStringLiteral("note_alignment_menu"));
  menu->popupAt(_alignment->mapToGlobal(QPoint(0, _alignment->height())));
}

void NoteRichEditor::showMoreMenu(QWidget* anchor, bool page) {
  if (!anchor) return;
  QList<OvMenuSection> sections;
  if (page) {
    std::optional<DateTime> saved = _state->lastSavedAt();
    if (!saved && _state->note()) saved = _state->note()->updatedAt;
    OvMenuSection info;
    info.items.append({.value = {}, .label = NoteEditorLabels::lastEditedLabel(saved), .enabled = false});
    sections.append(info);
  }
  OvMenuSection actions;
  if (_state->isModified())
    actions.items.append({.value = QStringLiteral("save"), .icon = QStringLiteral("save"), .iconColor = kSaveGreen,
                          .label = QStringLiteral("保存")});
  actions.items.append({.value = QStringLiteral("export_image"), .icon = QStringLiteral("image_outlined"),
                        .label = QStringLiteral("导出图片")});
  actions.items.append({.value = QStringLiteral("export_markdown"), .icon = QStringLiteral("description_outlined"),
                        .label = QStringLiteral("导出 Markdown")});
  actions.items.append({.value = QStringLiteral("export_plain_text"), .icon = QStringLiteral("subject"),
                        .label = QStringLiteral("导出纯文本")});
  if (page)
    actions.items.append({.value = QStringLiteral("delete"), .icon = OvIcon::deleteOutline, .label = QStringLiteral("删除"),
                          .destructive = true});
  sections.append(actions);
  const QPointer<NoteRichEditor> self(this);
  auto* menu = new OvStyledMenu(engine(), this, sections, {}, [self](std::optional<QVariant> chosen) {
    if (!self || !chosen) return;
    const QString value = chosen->toString();
    if (value == QLatin1String("save")) self->_state->manualSave();
    else if (value == QLatin1String("export_image")) self->showImageExport();
    else if (value == QLatin1String("export_markdown")) self->showExportPanel(NoteExport::Format::markdown);
    else if (value == QLatin1String("export_plain_text")) self->showExportPanel(NoteExport::Format::plainText);
    else if (value == QLatin1String("delete")) self->deleteNote();
  });
  menu->setObjectName(QStringLiteral("note_editor_more_menu"));
  menu->popupAt(anchor->mapToGlobal(QPoint(anchor->width() - 200, anchor->height())));
}

void NoteRichEditor::showExportPanel(NoteExport::Format format) {
  if (auto usage = engine().get<EventStorePorts>().usage)
    usage->reportFeatureUsage(QStringLiteral("export_note"), Json{{"format", NoteExport::formatName(format)}});
  const NotePtr note = _state->note();
  const QString text =
      NoteExport::buildExportText(_state->currentHtml(), note ? note->title : QString(), format).trimmed();
  if (text.isEmpty()) {
    engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("当前内容为空，暂无可导出的内容"));
    return;
  }
  showNoteExportPanel(engine(), this, format, text);
}

void NoteRichEditor::showImageExport() {
  const NotePtr note = _state->note();
  if (!note) return;
  // The card shows the note as stored, not edits still waiting for the autosave.
  auto dialog = std::make_shared<QPointer<OvModalDialog>>();
  auto* panel = new NoteImageExportPanel(engine(), *note, [dialog] {
    if (*dialog) (*dialog)->closeWith(std::nullopt);
  });
  *dialog = showNotePanel(engine(), this, panel, 420, 660);
}

void NoteRichEditor::insertCurrentTime() {
  if (!_state->note() || _state->isLoading()) return;
  const QString stamp = NoteEditorLabels::currentTimeStamp(DateTime::now(engine().clock()));
  // At the selection's base, keeping any selected text, as one change saved at once.
  const int base = _edit->textCursor().anchor();
  _state->runImmediateMutation([this, base, &stamp] {
    QTextCursor at(_edit->document());
    at.setPosition(base);
    at.insertText(stamp, QTextCharFormat());
    _edit->setTextCursor(at);
  });
}

void NoteRichEditor::toggleStar() {
  const NotePtr note = _state->note();
  if (!note) return;
  // A field update: a save running meanwhile keeps its text, the star keeps its flag.
  NoteChanges changes;
  changes.isStar = !note->isStar;
  engine().get<NoteManager>().updateFields(note->id, changes, {});
}

void NoteRichEditor::deleteNote() {
  const NotePtr note = _state->note();
  if (!note) return;
  const QPointer<NoteRichEditor> self(this);
  const qint64 id = note->id;
  CommonDialog::confirmDelete(engine(), this, QStringLiteral("确定要删除这篇笔记吗？"), QStringLiteral("删除笔记"),
                              [self, id](bool confirmed) {
                                if (!self || !confirmed) return;
                                logLine(QStringLiteral("🗑️ 准备删除笔记: noteId=%1, isEmbedded=%2")
                                            .arg(id)
                                            .arg(self->_options.embedded ? QStringLiteral("true") : QStringLiteral("false")));
                                self->_state->releaseOwnership();
                                const bool embedded = self->_options.embedded;
                                self->engine().get<NoteManager>().deleteNote(id, true, [self, embedded](const QString& error) {
                                  if (!error.isEmpty()) {
                                    logLine(QStringLiteral("❌ 删除笔记失败: ") + error);
                                    if (self) self->engine().get<AdaptiveOperationFeedback>().error(self, QStringLiteral("删除失败: ") + error);
                                    return;
                                  }
                                  logLine(embedded ? QStringLiteral("✅ 桌面版笔记已删除") : QStringLiteral("✅ 移动版笔记已删除"));
                                  if (self && !embedded) self->closePage();
                                });
                              });
}

void NoteRichEditor::leaveEditor(std::function<void(bool)> closed) {
  if (_state->isLeaving()) return;
  _state->setLeaving(true);
  const QPointer<NoteRichEditor> self(this);
  _state->saveBeforeLeavingEditor(true, [self, closed](bool mayClose) {
    if (!self) {
      if (closed) closed(false);
      return;
    }
    self->_state->setLeaving(false);
    if (mayClose) self->closePage();
    if (closed) closed(mayClose);
  });
}

void NoteRichEditor::closePage() {
  if (_pageClosed) return;
  if (OvNavigator* navigator = OvNavigator::of(this); navigator && navigator->top() == this && navigator->canPop()) {
    _pageClosed = true;
    navigator->pop();
    return;
  }
  if (OvModalDialog* dialog = OvModalDialog::of(this)) {
    _pageClosed = true;
    dialog->closeWith(std::nullopt);
  }
}
