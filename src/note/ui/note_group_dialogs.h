#pragma once

#include "note/note_group_entry.h"
#include "note/note_item.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class QWidget;

// A group choice: none = all notes, "" = the default group, else a group's uuid.
struct NoteGroupSelection {
  std::optional<QString> uuid;
};

// The note groups' dialogs and menus. Each takes the calling screen as its
// context; results after that screen has gone are dropped, and every failure
// is reported where it happens (an error notice ending "未完成，请重试", or a
// line under the dialog's field).
namespace NoteGroupDialogs {

void showNoteGroupPicker(Engine& engine, QWidget* context, const std::optional<QString>& selected, const QString& title,
                         bool allowAll, std::function<void(std::optional<NoteGroupSelection>)> done);
void moveNotesToGroup(Engine& engine, QWidget* context, const QList<NoteItem>& notes, std::function<void(bool moved)> done);

struct NameEditorOptions {
  bool defaultGroup = false;
  std::optional<NoteGroupEntry> item;
  // Used instead of NoteGroupManager::createGroup: (name, ARGB, answer uuid or error).
  std::function<void(const QString& name, qint64 color, std::function<void(QString uuid, QString error)>)> onCreate;
};
// The uuid of the created or edited group, "" after editing the default group, none when cancelled.
void showNoteGroupNameEditor(Engine& engine, QWidget* context, NameEditorOptions options,
                             std::function<void(std::optional<QString>)> done);

void showNoteGroupContextMenu(Engine& engine, QWidget* context, const NoteGroupEntry& group, const QPoint& globalPos,
                              std::function<void(const QString& parentUuid)> onDeleted = {});
void showDefaultNoteGroupMenu(Engine& engine, QWidget* context, const QPoint& globalPos);
void showNoteGroupDropdown(Engine& engine, QWidget* context, const QPoint& globalPos, const QString& selectedUuid,
                           std::function<void(std::optional<NoteGroupSelection>)> done);

// The manager's validation texts, shown as they are; anything else is "保存未完成，请重试".
[[nodiscard]] QString nameEditorError(const QString& managerError);

}  // namespace NoteGroupDialogs
