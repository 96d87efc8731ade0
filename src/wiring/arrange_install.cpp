#include "wiring/arrange_install.h"

#include "arrange/sync/arrange_sync_processor.h"
#include "sync/engine/sync_processor.h"

#include "app/app_startup.h"
#include "app/main_window_messages.h"
#include "app/shell_screens.h"
#include "arrange/arrange_manager.h"
#include "arrange/arrange_quick_edit.h"
#include "arrange/calendar_arrange_badge.h"
#include "arrange/ui/arrange_widget_page.h"
#include "engine/engine.h"

namespace {

// The day cells' plan port over the engine's shift plan manager.
class ArrangeManagerPlans final : public ArrangePlanPort {
 public:
  explicit ArrangeManagerPlans(ArrangeManager& manager) : _manager(manager) {}
  std::optional<ArrangeItem> getEnableItem() const override {
    const ArrangeItem* plan = _manager.getEnableItem();
    return plan ? std::optional<ArrangeItem>(*plan) : std::nullopt;
  }
  void setCustomDate(qint64 planId, const QString& dayKey, std::optional<qint64> workId,
                     std::function<void(bool)> done) override {
    _manager.setCustomDate(planId, dayKey, workId, [done = std::move(done)](const QString& error) {
      if (done) done(error.isEmpty());
    });
  }

 private:
  ArrangeManager& _manager;
};

}  // namespace

void installArrangeSyncProcessors(Engine& engine) {
  const auto push = std::make_shared<ArrangeSyncProcessor>(engine);
  engine.get<SyncQueueManager>().setProcessor(
      SyncEntityType::arrange,
      syncKindProcessor(push, &ArrangeSyncProcessor::pushPlan, SyncOutcome::failure(QStringLiteral("排班为空"))));
}

void installArrange(Engine& engine) {
  auto& manager = engine.get<ArrangeManager>();
  auto& source = engine.get<CalendarArrangeSource>();
  source.provider = [&manager](const DateTime& day) -> std::optional<WorkItem> {
    const WorkItem* work = manager.getWorkForDate(day.year(), day.month(), day.day());
    return work ? std::optional<WorkItem>(*work) : std::nullopt;
  };
  source.plans = std::make_shared<ArrangeManagerPlans>(manager);
  QObject::connect(&manager, &ArrangeManager::changed, &source, [&source] { source.notifyArrangeUpdated(); });
  if (!engine.isMain()) return;
  installArrangeSyncProcessors(engine);

  // The shift tool: its entry page, and the shift calendar on a plan and a date.
  auto& screens = engine.get<ShellScreens>();
  screens.tools.append({.id = QStringLiteral("arrange"),
                        .icon = QStringLiteral("work_history_outlined"),
                        .label = QStringLiteral("排班日历"),
                        .accent = QColor(0xFF9C27B0u),
                        .title = QStringLiteral("排班日历"),
                        .dialogSize = QSize(640, 720),
                        .page = [&engine](const std::optional<DateTime>&, std::optional<int>) -> QWidget* {
                          return new ArrangePage(engine);
                        }});
  screens.tools.append({.id = QStringLiteral("arrange_calendar"),
                        .icon = QStringLiteral("work_history_outlined"),
                        .label = QStringLiteral("排班日历"),
                        .accent = QColor(0xFF9C27B0u),
                        .title = QStringLiteral("排班日历"),
                        .dialogSize = QSize(640, 720),
                        .listed = false,
                        .page = [&engine](const std::optional<DateTime>& date, std::optional<int> planId) -> QWidget* {
                          std::optional<QDate> day;
                          if (date) day = QDate(date->year(), date->month(), date->day());
                          return new ArrangeWidgetPage(engine, planId ? std::optional<qint64>(*planId) : std::nullopt,
                                                       day, true);
                        }});

  engine.get<AppStartup>().setStep(QStringLiteral("ArrangeManager"), [&manager](StartupDone done) {
    manager.init([done = std::move(done)](const QString& error) {
      if (done) done(error);
    });
  });
  auto& messages = engine.get<MainWindowMessages>();
  messages.sources.arranges = [&manager] { return manager.exportPopupSnapshot(); };
  messages.sources.setArrangeCustomDate = [&manager](qint64 arrangeId, const QString& dayKey,
                                                     std::optional<qint64> workId, std::function<void(bool)> done) {
    manager.setCustomDate(arrangeId, dayKey, workId, [done = std::move(done)](const QString& error) {
      if (done) done(error.isEmpty());
    });
  };
}
