#include "todo/tag/ui/todo_tag_picker.h"

#include "common/ui/ov_flow_layout.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "todo/tag/todo_tag_items.h"
#include "todo/tag/ui/todo_tag_chip.h"

#include <QScrollArea>

#include <algorithm>
#include <QVBoxLayout>

TodoTagPicker::TodoTagPicker(Engine& engine, const QList<TodoTag>& tags, const QStringList& selectedIds,
                             std::function<void(QStringList)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _selected(selectedIds), _tags(buildGroupedTodoTagItems(tags)),
      _onChanged(std::move(onChanged)) {
  setMinimumWidth(220);
  setMaximumWidth(320);
  setMaximumHeight(280);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine, scroll);
  _wrap = new QWidget;
  auto* wrap = _wrap;
  auto* flow = new OvFlowLayout(wrap, 6, 4);
  flow->setContentsMargins(8, 8, 8, 8);
  for (int i = 0; i < int(_tags.size()); ++i) {
    const TagItem& item = *_tags[size_t(i)];
    TodoTag tag(TodoTagFields{.id = item.id(), .name = item.name, .color = item.color ? item.color->rgba() : 0xFF9E9E9E});
    auto* chip = new TodoTagChip(engine, tag, {.selected = isSelected(item), .onTap = [this, i] { _toggleTag(i); }}, wrap);
    chip->setObjectName(QStringLiteral("todo_tag_picker_chip"));
    chip->setAccessibleName(QStringLiteral("标签 ") + item.name);
    flow->addWidget(chip);
    _chips << chip;
  }
  scroll->setWidget(wrap);
  column->addWidget(scroll);
}

// As wide as it may be, as high as its chips need up to the limit (then it scrolls).
QSize TodoTagPicker::sizeHint() const {
  const int width = maximumWidth();
  return {width, std::min(maximumHeight(), _wrap->layout()->heightForWidth(width))};
}

bool TodoTagPicker::isSelected(const TagItem& item) const {
  for (const QString& id : item.selectionIds())
    if (_selected.contains(id)) return true;
  return false;
}

void TodoTagPicker::_toggleTag(int index) {
  if (index < 0 || index >= int(_tags.size())) return;
  const TagItem& item = *_tags[size_t(index)];
  if (isSelected(item)) {
    for (const QString& id : item.selectionIds()) _selected.removeAll(id);
  } else {
    _selected << item.id();
  }
  showSelection();
  if (_onChanged) _onChanged(_selected);
}

void TodoTagPicker::showSelection() {
  for (int i = 0; i < _chips.size(); ++i) _chips[i]->setSelected(isSelected(*_tags[size_t(i)]));
}
