#pragma once

#include "ai/panel/ui/cards/ai_card_kit.h"
#include "calendar/event/calendar_category.h"
#include "calendar/event/calendar_item.h"
#include "calendar/event/event_reminder.h"
#include "calendar/event/todo_item.h"
#include "todo/list/todo_list_item.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class EventManager;
class OvButton;
class OvModalDialog;
class QVBoxLayout;
class TodoManager;

// The review card through which what the assistant extracted becomes events or
// to-dos: one row per item with a round check box, each row opened in the event
// or to-do editor on two temporary stores (nothing is stored before the
// import), the target calendar or list, the switch between the two kinds, and
// "确认". Edits, the kind and what was imported go back into the card's own
// message, so a card built again shows them; a card of imported items starts
// imported. The temporary stores go with the card.
class EventListImportWidget final : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QList<std::shared_ptr<CalendarItem>> events;  // the rows, in order
    QList<TodoItem> todoDrafts;
    int importType = 0;  // 1: to-dos
    QString suggestCategoryId;
    bool showTypeSwitch = true;
    bool groupByDate = true;
    bool showTimeColumn = true;
    bool scrollable = false;  // the rows scroll inside the card's height
  };
  using Imported = std::function<void(const QList<std::shared_ptr<const CalendarItem>>& items)>;

  EventListImportWidget(Engine& engine, AiCardKit::MessageRef message, Config config, Imported onImported,
                        QWidget* parent = nullptr);
  ~EventListImportWidget() override;

  // The rows of a message: its "events" maps, and its "todoDrafts".
  [[nodiscard]] static QList<std::shared_ptr<CalendarItem>> decodeEvents(const Json& list);
  [[nodiscard]] static QList<TodoItem> decodeTodos(const Json& list);
  // The reminder an imported event without one gets, from the form settings.
  [[nodiscard]] static std::optional<EventReminder> buildDefaultReminder(Engine& engine, bool allDay);
  // The calendar imported events go to (the suggestion only within the default account).
  [[nodiscard]] static CalendarCategory chooseCategory(Engine& engine, const QString& suggestCategoryId);
  [[nodiscard]] static TodoListItem chooseTodoList(Engine& engine);
  // The card of a note's to-dos: one row per draft (an undated one shown on
  // today), scrolling inside the card, without the kind switch, day headings or
  // time column. Outside the conversation it keeps what it imported itself.
  [[nodiscard]] static Config noteTodosConfig(Engine& engine, const QList<TodoItem>& drafts);

  [[nodiscard]] bool isReady() const { return _ready; }
  [[nodiscard]] bool isImported() const;
  [[nodiscard]] bool isImporting() const { return _importing; }
  [[nodiscard]] int importType() const { return _importType; }
  void setImportType(int type);
  [[nodiscard]] bool isChecked(const QString& id) const { return _checkedMap.value(id, true); }
  void setChecked(const QString& id, bool checked);
  void toggleSelectAll();
  void confirm();
  [[nodiscard]] const CalendarCategory& selectedCategory() const { return _selectedCategory; }
  void setSelectedCategory(const CalendarCategory& category) { _selectedCategory = category; }
  [[nodiscard]] const TodoListItem& selectedTodoList() const { return _selectedTodoList; }
  void setSelectedTodoList(const TodoListItem& list) { _selectedTodoList = list; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] EventManager& tempEvents() const { return *_eventManager; }
  [[nodiscard]] TodoManager& tempTodos() const { return *_todoManager; }
  // Opens the row's editor on the temporary stores (the dialog, for tests).
  OvModalDialog* openRow(const QString& id);
  // The row as it shows now: in to-do mode the preview of its draft, if any.
  [[nodiscard]] Event displayEvent(int row) const;

 private:
  void start();
  void rebuild();
  void onEventUpdated();
  void syncToMessage();
  [[nodiscard]] QWidget* buildTodoRow(const Event& base, const Event& shown, QWidget* parent);
  [[nodiscard]] QStringList importedIds() const;
  [[nodiscard]] TodoItem ensureTodoDraft(const Event& row);

  Engine& _engine;
  AiCardKit::MessageRef _message;
  Config _config;
  Imported _onImported;
  QList<Event> _events;
  std::unique_ptr<TodoManager> _todoManager;
  std::unique_ptr<EventManager> _eventManager;
  QHash<QString, bool> _checkedMap;
  CalendarCategory _selectedCategory;
  TodoListItem _selectedTodoList;
  int _importType = 0;
  bool _ready = false;
  bool _importing = false;
  bool _importedAtStart = false;
  bool _importedHere = false;  // for a card without a message
  QStringList _writtenHere;
  int _rowsScroll = 0;  // the scrolling rows' place, kept across rebuilds
  QVBoxLayout* _rows = nullptr;
  QWidget* _body = nullptr;
  QWidget* _spinner = nullptr;
  QWidget* _pickerSlot = nullptr;
  OvButton* _confirm = nullptr;
  AiCardKit::RoundCheck* _allCheck = nullptr;
};
