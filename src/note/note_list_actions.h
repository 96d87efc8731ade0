#pragma once

#include "note/note_group_entry.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class QWidget;

// The note list's group dialogs and menus, as the group navigator opens them.
// The note list fills them in; while one is empty its button stays hidden.
struct NoteListActions {
  explicit NoteListActions(Engine&) {}

  // The name-and-colour form for a new group; answers the new uuid, or none when cancelled.
  std::function<void(QWidget* context, std::function<void(std::optional<QString> uuid)> created)> createGroup;
  // The menu of a group, opened at `globalPos`; `deleted` gets the deleted group's parent uuid.
  std::function<void(QWidget* context, const NoteGroupEntry& group, const QPoint& globalPos,
                     std::function<void(const QString& parentUuid)> deleted)>
      showGroupMenu;
  // The default group's menu.
  std::function<void(QWidget* context, const QPoint& globalPos)> showDefaultGroupMenu;
};
