#include "wiring/record_install.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "record/sync/record_sync_processor.h"
#include "sync/engine/sync_processor.h"
#include "ai/service/ai_service.h"
#include "ai/service/ai_stream.h"
#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/home_tabs.h"
#include "app/ui/home_page.h"
#include "app/shell_screens.h"
#include "entry_editor/ui/create_schedule.h"
#include "common/ui/common_dialog.h"
#include "calendar/event/event_manager.h"
#include "automation/calendar_server_dispatcher.h"
#include "record/record_automation_methods.h"
#include "engine/engine.h"
#include "calendar/record_icon_port.h"
#include "record/record_calendar_source.h"
#include "record/record_icon.h"
#include "record/record_manager.h"
#include "record/record_store_ports.h"
#include "record/ui/record_form.h"
#include "record/ui/record_list_page.h"
#include "todo/event_item_actions.h"

#include <QScrollArea>

namespace {

// The record form in the creation sheet's "追踪" tab, with its own "创建" button,
// which closes the sheet; the sheet's header save (the bottom sheet's) stores it
// without closing and closes the sheet itself.
class RecordTabEditor final : public ScheduleTabEditor {
 public:
  RecordTabEditor(Engine& engine, const CreateScheduleInputs& in, std::function<void(bool)> onCanSaveChanged) {
    RecordFormPresets presets;
    if (in.initTime) {
      presets.date = *in.initTime;
      presets.time = std::pair{in.initTime->hour(), in.initTime->minute()};
    }
    _form = new CreateRecordWidget(engine, std::nullopt, presets, /*showActions=*/true);
    _form->onCanSaveChanged = std::move(onCanSaveChanged);
    _form->onSaved = in.onCommitted;
    _form->closeRoute = [form = _form] {
      if (auto* dialog = OvModalDialog::of(form)) dialog->closeWith(QVariant(true));
    };
    _scroll = new QScrollArea;
    styleOvScrollBars(engine, _scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_form);
  }
  QWidget* widget() override { return _scroll; }
  bool canSave() const override { return _form->canSave(); }
  void onSave(bool close, std::function<void(bool)> done) override { _form->onSave(close, std::move(done)); }
  [[nodiscard]] CreateRecordWidget* form() const { return _form; }

 private:
  CreateRecordWidget* _form;
  QScrollArea* _scroll;
};

// The records page as the home page's "record" tab, taking its search box.
class RecordTabPage final : public RecordListPage, public SearchKeywordTarget {
 public:
  explicit RecordTabPage(Engine& engine, QWidget* parent = nullptr) : RecordListPage(engine, parent) {
    onSearchCleared = [&engine] {
      if (auto* home = qobject_cast<HomePage*>(engine.get<HomePageHooks>().homePage.data())) home->clearDesktopSearch();
    };
  }
  void updateSearchKeyword(const QString& keyword) override { RecordListPage::updateSearchKeyword(keyword); }
};

}  // namespace

void installRecordIcons(Engine& engine) {
  engine.get<RecordIconPort>().resolve = [&engine](const QString& entryId, const std::optional<QColor>& color,
                                                   const QColor& onSurface) {
    // A window that never made the store (the popup's) reads none rather than opening one.
    return recordIconLook(engine.find<RecordManager>(), entryId, color, onSurface);
  };
}

void installRecordSyncProcessors(Engine& engine) {
  auto& sync = engine.get<SyncQueueManager>();
  const auto push = std::make_shared<RecordSyncProcessor>(engine);
  sync.setProcessor(SyncEntityType::record, syncKindProcessor(push, &RecordSyncProcessor::pushRecord,
                                                              SyncOutcome::failure(QStringLiteral("记录为空"))));
  sync.setBatchProcessor(SyncEntityType::record,
                         syncBatchProcessor(push, &RecordSyncProcessor::joinsCreateBatch,
                                            &RecordSyncProcessor::pushCreateBatch, RecordSyncProcessor::batchSize));
  sync.setProcessor(SyncEntityType::recordCategory, syncKindProcessor(push, &RecordSyncProcessor::pushCategory,
                                                                      SyncOutcome::failure(QStringLiteral("分类为空"))));
}

void installRecords(Engine& engine) {
  installRecordIcons(engine);
  // Only the main window's engine pushes to the cloud.
  if (engine.isMain()) installRecordSyncProcessors(engine);
  // The tracker analysis streams through the app's one AI client; the request
  // carries the local time of when it is sent.
  engine.get<RecordAiPort>().analyze = [&engine](QObject* context, const RecordAiPort::Request& request,
                                                 RecordAiPort::Handlers handlers) -> std::function<void()> {
    CancelToken token;
    AIStream* stream = AIService(engine).analyzeRecord(request.action, token, request.hasNumeric, request.isCheckIn,
                                                       request.recordName, request.statsPayload, request.unit);
    stream->listen(context, {.onChunk = std::move(handlers.onChunk),
                             .onError = [onError = std::move(handlers.onError)](const AiError& error) {
                               // Only "not configured" has words of its own; the rest is a plain failure.
                               if (onError) onError(error.kind == AiError::Kind::notConfigured ? error.message : QString());
                             },
                             .onDone = std::move(handlers.onDone)});
    return [token]() mutable { token.cancel(); };
  };

  engine.get<AppStartup>().setStep(QStringLiteral("RecordManager"),
                                   [&engine](StartupDone done) { loadRecords(engine, std::move(done)); });

  engine.get<CalendarServerDispatcher>().addMethodSet(std::make_shared<RecordAutomationMethods>(engine));

  engine.get<ShellScreens>().tabPages.insert(HomeTabs::record,
                                             [&engine]() -> QWidget* { return new RecordTabPage(engine); });
  engine.get<CreateScheduleEditors>().setTab(
      CreateScheduleTab::record, [](Engine& e, const CreateScheduleInputs& in, CreateScheduleTab,
                                    std::function<void(bool)> onCanSaveChanged) -> std::unique_ptr<ScheduleTabEditor> {
        return std::make_unique<RecordTabEditor>(e, in, std::move(onCanSaveChanged));
      });

  auto& records = engine.get<RecordManager>();
  auto& entries = engine.get<CalendarVirtualEntries>();
  entries.editRecord = [&engine, &records](QWidget* context, qint64 id, std::function<void(bool saved)> done) {
    const RecordPtr r = records.getRecord(id);
    if (!r || r->isDeleted || !context) {
      if (done) done(false);
      return;
    }
    showRecordForm(engine, context, *r, {}, std::move(done));
  };
  entries.recordExists = [&records](qint64 id) {
    const RecordPtr r = records.getRecord(id);
    return r && !r->isDeleted;
  };
  entries.isRecordLocked = [&records](qint64 id) {
    const RecordPtr r = records.getRecord(id);
    return r && records.getCategoryMeta(r->name).isLock;
  };
  entries.deleteRecord = [&records](qint64 id, CalendarVirtualEntries::Done done) {
    records.remove(id, [done](const QString& error) {
      if (done) done(error.isEmpty());
    });
  };
  entries.setRecordDate = [&records](qint64 id, const DateTime& day, CalendarVirtualEntries::Done done) {
    const RecordPtr r = records.getRecord(id);
    if (!r) {
      if (done) done(false);
      return;
    }
    RecordItem moved = *r;
    moved.year = day.year();
    moved.month = day.month();
    moved.day = day.day();
    records.update(moved, [done](std::optional<RecordItem>, const QString& error) {
      if (done) done(error.isEmpty());
    });
  };
}

void loadRecords(Engine& engine, std::function<void(const QString& error)> done) {
  auto& records = engine.get<RecordManager>();
  auto& events = engine.get<EventManager>();
  auto source = std::make_shared<RecordCalendarSource>(engine, records);
  source->connectTo(events);
  events.addItemSource(source);
  records.init([done](const QString& error) {
    if (done) done(error);
  });
}
