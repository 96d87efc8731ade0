#pragma once

#include "ai/ai_service.h"
#include "common/ui/ov_widget.h"
#include "todo/todo_item.h"

#include <QList>

#include <functional>

class OvButton;
class OvPickerButton;
class QLabel;
class QVBoxLayout;

// The to-dos the assistant found in a note, as drafts: every row starts ticked
// (a tap unticks it), the target list is the remembered one or the inbox, and
// "导入" adds the ticked drafts through the to-do store. A draft without a date
// shows under today and is imported without one. Rows do not open the to-do
// editor: drafts are edited after import.
class NoteTodoImportPanel final : public OvWidget {
  Q_OBJECT

 public:
  // Drafts of the extracted items: trimmed titles (empty ones skipped) and
  // descriptions, no list and no date.
  [[nodiscard]] static QList<TodoItem> draftsFrom(const QList<AiTodoDraft>& items);

  NoteTodoImportPanel(Engine& engine, QList<TodoItem> drafts, std::function<void()> close, QWidget* parent = nullptr);

  [[nodiscard]] const QList<TodoItem>& drafts() const { return _drafts; }
  [[nodiscard]] bool isTicked(int index) const { return _ticked.value(index); }
  void setTicked(int index, bool ticked);
  [[nodiscard]] const QString& targetListId() const { return _listId; }  // empty: the inbox
  void setTargetList(const QString& listId);
  [[nodiscard]] bool allImported() const { return _imported; }
  // Adds the ticked drafts, one after another; stops at the first failure.
  void importTicked();

 protected:
  void themeChanged() override;

 private:
  void refreshButton();

  QList<TodoItem> _drafts;
  QList<bool> _ticked;
  QList<QWidget*> _rows;
  QString _listId;
  bool _importing = false;
  bool _imported = false;
  std::function<void()> _close;
  OvButton* _importButton = nullptr;
  OvPickerButton* _listPicker = nullptr;
};
