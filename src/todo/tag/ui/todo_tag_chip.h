#pragma once

#include "common/ui/ov_tag_chip.h"
#include "todo/tag/todo_tag.h"

// The chip of one to-do tag: its name in its colour, cut with "…" when long.
class TodoTagChip final : public OvTagChip {
  Q_OBJECT

 public:
  struct Options {
    bool compact = false;
    bool selected = false;
    std::function<void()> onTap;
  };

  TodoTagChip(Engine& engine, const TodoTag& tag, Options options, QWidget* parent = nullptr);
  [[nodiscard]] const QString& tagId() const { return _tagId; }

 private:
  QString _tagId;
};
