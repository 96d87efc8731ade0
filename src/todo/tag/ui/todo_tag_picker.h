#pragma once

#include "common/ui/ov_widget.h"
#include "picker/tag_item.h"
#include "todo/tag/todo_tag.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

class TodoTagChip;

// A wrap of selectable tag chips. Tags of one name are one chip standing for
// all their ids; the tags are read once, when the picker is made.
class TodoTagPicker final : public OvWidget {
  Q_OBJECT

 public:
  TodoTagPicker(Engine& engine, const QList<TodoTag>& tags, const QStringList& selectedIds,
                std::function<void(QStringList)> onChanged, QWidget* parent = nullptr);

  [[nodiscard]] const QStringList& selectedIds() const { return _selected; }
  [[nodiscard]] const QList<TodoTagChip*>& chips() const { return _chips; }
  // A tap on the chip of item `index`: a selected item gives up all its ids, another adds its own.
  void _toggleTag(int index);
  QSize sizeHint() const override;

 private:
  [[nodiscard]] bool isSelected(const TagItem& item) const;
  void showSelection();

  QStringList _selected;
  std::vector<TagItemPtr> _tags;
  QList<TodoTagChip*> _chips;
  QWidget* _wrap = nullptr;
  std::function<void(QStringList)> _onChanged;
};
