#include "wiring/note_install.h"

#include "wiring/analytics_install.h"

#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/home_tabs.h"
#include "app/main_process_tray.h"
#include "app/main_window_messages.h"
#include "app/shell_screens.h"
#include "app/ui/home_page.h"
#include "calendar/event/event_manager.h"
#include "calendar/search/note_search_source.h"
#include "automation/calendar_server_dispatcher.h"
#include "note/note_automation_methods.h"
#include "engine/engine.h"
#include "note/note_calendar_source.h"
#include "note/note_editor_window.h"
#include "note/note_group_manager.h"
#include "note/note_list_actions.h"
#include "note/note_manager.h"
#include "note/note_search_adapter.h"
#include "note/note_store_ports.h"
#include "note/sync/note_sync_processor.h"
#include "sync/engine/sync_processor.h"
#include "note/ui/note_editor_hosts.h"
#include "note/ui/note_group_dialogs.h"
#include "note/ui/note_list_page.h"
#include "todo/event_item_actions.h"
#include "todo/todo_manager.h"
#include "user/user_manager.h"
#include "wiring/calendar_accounts_install.h"
#include "wiring/todo_install.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

// The notes tab as the home page holds it: the page, answering its search box;
// choosing a group, view or tag empties that box.
class NoteTabPage final : public QWidget, public SearchKeywordTarget {
 public:
  explicit NoteTabPage(Engine& engine) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _page = new NoteListPage(engine, [&engine] {
      if (auto* home = qobject_cast<HomePage*>(engine.get<HomePageHooks>().homePage.data())) home->clearDesktopSearch();
    }, this);
    layout->addWidget(_page);
  }
  void updateSearchKeyword(const QString& keyword) override { _page->updateSearchKeyword(keyword); }
  [[nodiscard]] NoteListPage* page() const { return _page; }

 private:
  NoteListPage* _page;
};

}  // namespace

void installNoteEditorReturn(Engine& engine) {
  engine.get<NoteEditorWindow>().setRestoreHandler(
      [&engine](const Json& state, std::function<void(const QString&)> done) {
        const auto& pages = engine.get<NoteListPages>();
        if (!pages.made) return done({});
        if (!pages.current) return done(QStringLiteral("主窗口便签页面已关闭"));
        pages.current->restoreEmbeddedEditor(state, std::move(done));
      });
}

void installNoteSyncProcessors(Engine& engine) {
  auto& sync = engine.get<SyncQueueManager>();
  const auto push = std::make_shared<NoteSyncProcessor>(engine);
  sync.setProcessor(SyncEntityType::note, syncKindProcessor(push, &NoteSyncProcessor::pushNote,
                                                            SyncOutcome::failure(QStringLiteral("笔记为空"))));
  // An entry that is no group entry has nothing to send.
  sync.setProcessor(SyncEntityType::noteGroup,
                    syncKindProcessor(push, &NoteSyncProcessor::pushGroup, SyncOutcome::success()));
}

void installNotes(Engine& engine) {
  installNoteEditorReturn(engine);
  // Only the main window's engine pushes to the cloud.
  if (engine.isMain()) installNoteSyncProcessors(engine);
  // The notes tab, and the group dialogs the note editor and the group navigator open.
  engine.get<ShellScreens>().tabPages.insert(HomeTabs::note, [&engine]() -> QWidget* { return new NoteTabPage(engine); });
  auto& actions = engine.get<NoteListActions>();
  actions.createGroup = [&engine](QWidget* context, std::function<void(std::optional<QString>)> created) {
    NoteGroupDialogs::showNoteGroupNameEditor(engine, context, {}, std::move(created));
  };
  actions.showGroupMenu = [&engine](QWidget* context, const NoteGroupEntry& group, const QPoint& pos,
                                    std::function<void(const QString&)> deleted) {
    NoteGroupDialogs::showNoteGroupContextMenu(engine, context, group, pos, std::move(deleted));
  };
  actions.showDefaultGroupMenu = [&engine](QWidget* context, const QPoint& pos) {
    NoteGroupDialogs::showDefaultNoteGroupMenu(engine, context, pos);
  };
  // The note-editor window's calls, and how a note coming back shows the notes tab.
  engine.get<MainWindowMessages>().setHandler(QStringLiteral("noteEditor"), [&engine](const Json& args, Reply reply) {
    engine.get<NoteEditorWindow>().handle(args, std::move(reply));
  });
  engine.get<NoteEditorWindow>().showMainHandler = [&engine](NoteEditorWindow::Done done) {
    if (auto& hooks = engine.get<HomePageHooks>(); hooks.switchTabCallback) hooks.switchTabCallback(QStringLiteral("note"));
    const QString error = engine.get<MainProcessTray>().showMainWindow(/*propagateFailure=*/true);
    if (!error.isEmpty()) return done(error);
    // The notes tab has shown its page by the next turn.
    QTimer::singleShot(0, &engine.get<NoteEditorWindow>(), [done] { done({}); });
  };
  // The start-up load: the notes, then their groups; dated notes join the calendar.
  engine.get<AppStartup>().setStep(QStringLiteral("NoteManager"),
                                   [&engine](StartupDone done) { loadNotes(engine, std::move(done)); });
  auto& ports = engine.get<NoteStorePorts>();
  ports.isDemoSession = [&engine] { return engine.get<UserManager>().isDemoSession; };
  ports.currentUserId = [&engine]() -> std::optional<qint64> {
    const auto& user = engine.get<UserManager>().currentUser;
    return user ? std::optional<qint64>(user->id) : std::nullopt;
  };

  auto& notes = engine.get<NoteManager>();
  auto& groups = engine.get<NoteGroupManager>();
  notes.serverSupportsGroups = [&groups] { return groups.serverSupported; };
  notes.effectiveGroupFor = [&groups](const NoteItem& note) { return groups.groupFor(note); };
  auto search = std::make_shared<NoteSearchAdapter>(engine, notes);
  search->openPage = [&engine](qint64 id, QWidget* context, std::function<void()> closed) {
    pushNoteEditorPage(engine, context, id, std::move(closed));
  };
  engine.get<EventSearchPorts>().notes = search;

  engine.get<CalendarServerDispatcher>().addMethodSet(std::make_shared<NoteAutomationMethods>(engine));

  auto& entries = engine.get<CalendarVirtualEntries>();
  entries.noteExists = [&notes](qint64 id) { return notes.getNoteById(id) != nullptr; };
  entries.isNoteLocked = [&notes](qint64 id) {
    const NotePtr note = notes.getNoteById(id);
    return note && note->isLock;
  };
  entries.editNote = [&engine](QWidget* context, qint64 id, std::function<void()> closed) {
    openNoteEditorDialog(engine, context, id, std::move(closed));
  };
  entries.deleteNote = [&notes](qint64 id, CalendarVirtualEntries::Done done) {
    notes.deleteNote(id, true, [done](const QString& error) {
      if (done) done(error.isEmpty());
    });
  };
  entries.setNoteDate = [&notes](qint64 id, const DateTime& day, CalendarVirtualEntries::Done done) {
    NoteChanges changes;
    changes.year = day.year();
    changes.month = day.month();
    changes.day = day.day();
    notes.updateFields(id, changes, {}, [done](std::optional<NoteItem>, const QString& error) {
      if (done) done(error.isEmpty());
    });
  };
}

void installNoteEditorWindowSide(Engine& window) {
  const QString parent = json::optString(window.launchArgs(), "parent").value_or(QString());
  installCalendarAccountPorts(window);
  installTodoPopupProxies(window, window.get<TodoManager>(), [parent] { return parent; }, {});
  installAnalytics(window);
}

void loadNotes(Engine& engine, std::function<void(const QString& error)> done) {
  auto& notes = engine.get<NoteManager>();
  auto& events = engine.get<EventManager>();
  auto source = std::make_shared<NoteCalendarSource>(engine, notes);
  source->connectTo(events);
  events.addItemSource(source);
  notes.init([&engine, done](const QString& error) {
    if (!error.isEmpty()) {
      if (done) done(error);
      return;
    }
    engine.get<NoteGroupManager>().init([done](const QString& groupError) {
      if (done) done(groupError);
    });
  });
}
