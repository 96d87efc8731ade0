#include "wiring/todo_install.h"

#include "app/home_page_hooks.h"
#include "app/home_tabs.h"
#include "app/shell_screens.h"
#include "app/main_window_messages.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "automation/calendar_server_dispatcher.h"
#include "todo/todo_automation_methods.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "todo/sync/todo_sync_processor.h"
#include "sync/engine/sync_processor.h"
#include "todo/todo_window_bridge.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/ui/create_todo_widget.h"
#include "todo/ui/popup_todo_info.h"
#include "todo/ui/todo_page.h"
#include "reminders/notifications/notification_manager.h"
#include "calendar/search/note_search_source.h"
#include "entry_editor/ui/create_schedule.h"
#include "calendar/ui/popup_event_list.h"
#include "picker/ui/calendar/picker_option_row.h"
#include "utils/log.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The creation sheet's to-do tab: the to-do editor, trading its content with the event tab.
class TodoTabEditor final : public ScheduleTabEditor {
 public:
  TodoTabEditor(Engine& engine, const CreateScheduleInputs& in, std::function<void(bool)> onCanSaveChanged) {
    CreateTodoWidgetState::Inputs inputs;
    inputs.todoManager = &engine.get<TodoManager>();
    inputs.initTodo = in.initTodo;
    // A time given to the sheet is the to-do's only when it opens on the to-do tab.
    if (!in.initTodo && CreateScheduleRules::initialTab(in) == int(CreateScheduleTab::todo)) {
      inputs.initTime = in.initTime;
      inputs.initAllDay = in.initAllDay;
    }
    inputs.initListId = in.initListId;
    inputs.initTags = in.initTags;
    if (!in.initTodo) inputs.initialTitle = in.initialTitle;
    inputs.onCanSaveChanged = std::move(onCanSaveChanged);
    inputs.onCommitted = in.onCommitted;
    _editor = new CreateTodoWidget(engine, inputs, 0);
    _scroll = pickerScrollArea(engine, _editor);
  }
  QWidget* widget() override { return _scroll; }
  bool canSave() const override { return _editor->canSave(); }
  void onSave(bool close, std::function<void(bool)> done) override { _editor->onSave(close, std::move(done)); }
  std::optional<EditorFormData> exportFormData() const override { return _editor->exportFormData(); }
  void importFormData(const EditorFormData& data) override { _editor->importFormData(data); }

 private:
  CreateTodoWidget* _editor;
  QWidget* _scroll;
};

void showTodoDetail(Engine& engine, QWidget* context, const QString& id, std::function<void()> onChanged) {
  auto& todos = engine.get<TodoManager>();
  const TodoPtr todo = todos.getTodoById(id);
  if (!todo || !context) {
    if (onChanged) onChanged();
    return;
  }
  ShowPopupTodoInfo(engine, context, engine.get<EventManager>(), *todo, todos, std::move(onChanged),
                    &engine.get<TodoTagManager>());
}

// The to-do tab as the home page holds it: the page, answering its search box.
class TodoTabPage final : public QWidget, public SearchKeywordTarget {
 public:
  explicit TodoTabPage(Engine& engine) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _page = new TodoPage(engine, engine.get<EventManager>(), engine.get<TodoManager>(), engine.get<TodoTagManager>(), this);
    layout->addWidget(_page);
  }
  void updateSearchKeyword(const QString& keyword) override { _page->updateSearchKeyword(keyword); }

 private:
  TodoPage* _page;
};

}  // namespace

void installTodoSyncProcessors(Engine& engine) {
  auto& sync = engine.get<SyncQueueManager>();
  const auto push = std::make_shared<TodoSyncProcessor>(engine);
  sync.setProcessor(SyncEntityType::todo, syncKindProcessor(push, &TodoSyncProcessor::pushTodo,
                                                            SyncOutcome::failure(QStringLiteral("待办为空"))));
  sync.setProcessor(SyncEntityType::todoList, syncKindProcessor(push, &TodoSyncProcessor::pushList,
                                                                SyncOutcome::failure(QStringLiteral("列表为空"))));
  sync.setProcessor(SyncEntityType::todoTag, syncKindProcessor(push, &TodoSyncProcessor::pushTag,
                                                               SyncOutcome::failure(QStringLiteral("标签为空"))));
}

void installTodoStorePort(Engine& engine) {
  engine.get<EventStorePorts>().todoStore = [&engine]() -> CalendarTodoStore* { return engine.find<TodoManager>(); };
}

void installTodos(Engine& engine) {
  installTodoStorePort(engine);
  // Only the main window's engine pushes to the cloud.
  if (engine.isMain()) installTodoSyncProcessors(engine);
  // The to-do tab.
  engine.get<ShellScreens>().tabPages.insert(HomeTabs::todo, [&engine]() -> QWidget* {
    return new TodoTabPage(engine);
  });
  engine.get<CreateScheduleEditors>().setTab(
      CreateScheduleTab::todo, [](Engine& e, const CreateScheduleInputs& in, CreateScheduleTab,
                                  std::function<void(bool)> onCanSaveChanged) -> std::unique_ptr<ScheduleTabEditor> {
        return std::make_unique<TodoTabEditor>(e, in, std::move(onCanSaveChanged));
      });
  engine.get<CalendarEntryOpener>().showPopupTodoInfo = [&engine](QWidget* context, const QString& id,
                                                                  std::function<void()> onChanged) {
    showTodoDetail(engine, context, id, std::move(onChanged));
  };
  // The home page (another window's request, a link, a tapped notification)
  // shows a to-do's details over itself.
  auto showOnHome = [&engine](const QString& id) {
    auto* home = qobject_cast<QWidget*>(engine.get<HomePageHooks>().homePage.data());
    if (home) showTodoDetail(engine, home, id, {});
  };
  engine.get<HomePageHooks>().showTodoDetailCallback = showOnHome;
  engine.get<NotificationManager>().routing.showTodo = [showOnHome](const std::shared_ptr<TodoItem>& todo) {
    if (todo) showOnHome(todo->id);
  };
  engine.get<EventSearchPorts>().openTodo = [&engine](QWidget* context, const QString& id, std::function<void()> closed) {
    // The search result stays: the search runs again when the popup changed something.
    showTodoDetail(engine, context, id, std::move(closed));
  };
  // Repeats that skip work days or holidays read the engine's statutory table, as events do.
  engine.get<TodoManager>().workStateProvider = [&engine]() -> WorkStateLookup {
    const auto& events = engine.get<EventManager>();
    return events.workStateProvider ? events.workStateProvider() : WorkStateLookup{};
  };
  // A new work-day table moves the next open day of those repeats: their cached
  // occurrence fields are worked out again.
  if (engine.isMain())
    QObject::connect(&engine.get<CalendarManager>(), &CalendarManager::workStateChanged, &engine.get<TodoManager>(),
                     [&engine] { engine.get<TodoManager>().refreshForWorkStateChange(); });
  engine.get<CalendarServerDispatcher>().addMethodSet(std::make_shared<TodoAutomationMethods>(engine));
  auto& messages = engine.get<MainWindowMessages>();
  messages.setHandler(QStringLiteral("showTodoDetail"), [&engine, &messages](const Json& args, Reply reply) {
    if (const auto id = json::optString(args, "todoId"))
      messages.later(MainWindowMessages::detailDelayMs, [&engine, id = *id] {
        auto& hooks = engine.get<HomePageHooks>();
        if (hooks.showTodoDetailCallback) hooks.showTodoDetailCallback(id);
      });
    reply(CallResult::success(true));
  });
  // Only the main window writes to-dos: the popup window sends its changes here.
  auto& todos = engine.get<TodoManager>();
  for (const char* method : {"createTodoFromPopup", "updateTodoFromPopup", "deleteTodoFromPopup"})
    messages.setHandler(QString::fromLatin1(method), [&todos, method = QString::fromLatin1(method)](const Json& args, Reply reply) {
      handleTodoWindowMessage(todos, method, args, reply);
    });
}

void installTodoPopupProxies(Engine& popup, TodoManager& manager, std::function<QString()> mainWindowId,
                             std::function<void()> afterSend) {
  Engine* engine = &popup;
  manager.saveProxy = [engine, mainWindowId, afterSend](const TodoItem& todo, bool isUpdate, TodoManager::Done done) {
    const QString to = mainWindowId ? mainWindowId() : QString();
    if (to.isEmpty()) return done(QStringLiteral("no main window"));
    engine->sendWindowMessage(to, isUpdate ? QStringLiteral("updateTodoFromPopup") : QStringLiteral("createTodoFromPopup"),
                              Json{{"todo", todo.toJson()}}, [afterSend, done](const CallResult& result) {
                                if (!result.ok()) logLine(QStringLiteral("sendTodoToMain error: ") + result.error);
                                done(result.ok() ? QString() : result.error);
                                if (afterSend) afterSend();
                              });
  };
  manager.deleteProxy = [engine, mainWindowId, afterSend](const QString& id, TodoManager::Done done) {
    const QString to = mainWindowId ? mainWindowId() : QString();
    if (to.isEmpty()) return done(QStringLiteral("no main window"));
    engine->sendWindowMessage(to, QStringLiteral("deleteTodoFromPopup"), Json{{"id", id.toStdString()}},
                              [afterSend, done](const CallResult& result) {
                                if (!result.ok()) logLine(QStringLiteral("sendTodoDeleteToMain error: ") + result.error);
                                done(result.ok() ? QString() : result.error);
                                if (afterSend) afterSend();
                              });
  };
}
