#include "todo/tag/ui/todo_tag_chip.h"

TodoTagChip::TodoTagChip(Engine& engine, const TodoTag& tag, Options options, QWidget* parent)
    : OvTagChip(engine, tag.name, QColor::fromRgba(tag.color),
                {.compact = options.compact, .selected = options.selected, .ellipsis = true, .onTap = std::move(options.onTap)},
                parent),
      _tagId(tag.id) {}
