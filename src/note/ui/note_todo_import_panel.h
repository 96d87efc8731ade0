#pragma once

#include "ai/service/ai_service.h"
#include "calendar/event/todo_item.h"
#include "common/ui/ov_widget.h"

#include <QList>

#include <functional>

class EventListImportWidget;
class QFrame;

// The to-dos the assistant found in a note, under a heading with a close
// control, on the assistant's import card in its note form: every row starts
// ticked, a tap opens the to-do editor on the draft (in the card's temporary
// store), the target list is the remembered one or the inbox, and "确认" adds
// the ticked drafts, as edited, through the to-do store.
class NoteTodoImportPanel final : public OvWidget {
  Q_OBJECT

 public:
  // Drafts of the extracted items: trimmed titles (empty ones skipped) and
  // descriptions, no list and no date.
  [[nodiscard]] static QList<TodoItem> draftsFrom(const QList<AiTodoDraft>& items);

  NoteTodoImportPanel(Engine& engine, QList<TodoItem> drafts, std::function<void()> close, QWidget* parent = nullptr);

  [[nodiscard]] const QList<TodoItem>& drafts() const { return _drafts; }
  [[nodiscard]] EventListImportWidget* card() const { return _card; }

 protected:
  void themeChanged() override;

 private:
  QList<TodoItem> _drafts;
  std::function<void()> _close;
  QFrame* _divider = nullptr;
  EventListImportWidget* _card = nullptr;
};
