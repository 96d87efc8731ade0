#include "note/ui/note_editor_hosts.h"

#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_navigator.h"
#include "note/ui/note_rich_editor.h"

#include <QPointer>
#include <QVBoxLayout>

void openNoteEditorDialog(Engine& engine, QWidget* context, qint64 noteId, std::function<void()> closed) {
  auto* card = new OvDialogCard(engine, 16);
  card->setObjectName(QStringLiteral("note_editor_dialog"));
  card->setFixedSize(700, 560);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 8, 0, 8);
  auto* close = OvAppBarActionButton::icon(engine, OvIcon::close, {}, QStringLiteral("关闭"), {.circle = false});
  auto* editor = new NoteRichEditor(engine, {.noteId = noteId, .embedded = true, .toolbarLeading = close}, card);
  const QPointer<NoteRichEditor> guard(editor);
  close->setOnPressed([guard] {
    if (guard) guard->leaveEditor();
  });
  editor->setMinimumSize(700, 544);  // the card's size hint, by which the dialog places it
  layout->addWidget(editor);
  auto* dialog = new OvModalDialog(engine, context, card, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  // Escape or a click beside closes it too, through the editor, which saves or
  // keeps a draft first.
  dialog->setDismissHandler([guard] {
    if (guard) guard->leaveEditor();
  });
  dialog->setObjectName(QStringLiteral("note_editor_dialog_host"));
  dialog->setCardBounds(QMargins(16, 16, 16, 16), QSize(700, 560));
  dialog->open();
}

void pushNoteEditorPage(Engine& engine, QWidget* context, qint64 noteId, std::function<void()> closed) {
  OvNavigator* navigator = OvNavigator::of(context);
  if (!navigator) return openNoteEditorDialog(engine, context, noteId, std::move(closed));
  auto* page = new NoteRichEditor(engine, {.noteId = noteId, .embedded = false});
  if (closed) QObject::connect(page, &QObject::destroyed, navigator, [closed] { closed(); });
  navigator->push(page);
}
