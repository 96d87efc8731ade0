#include "wiring/arrange_install.h"

#include "app/app_startup.h"
#include "app/main_window_messages.h"
#include "arrange/arrange_manager.h"
#include "calendar/month_view/arrange_quick_edit.h"
#include "calendar/month_view/calendar_arrange_badge.h"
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
