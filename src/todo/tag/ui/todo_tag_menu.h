#pragma once

#include <QStringList>

#include <functional>

class Engine;
class QWidget;
class TodoManager;
class TodoTagManager;

// The to-do tag chooser ("选择标签"): several tags, confirmed at the end; a typed
// name that no tag has becomes a new blue tag (an existing name chooses that
// tag). `onSelected` receives the chosen ids on confirmation; `onTagsChanged`
// runs after a tag was created or edited. A long press on a tag opens the tag
// dialog (with `todos`, which a deleted tag is taken off).
void showTagOverlayMenu(Engine& engine, QWidget* context, std::function<void(QStringList)> onSelected,
                        const QStringList& selected, TodoManager* todos, TodoTagManager& tags,
                        std::function<void()> onTagsChanged = {});
