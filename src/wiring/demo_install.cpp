#include "wiring/demo_install.h"

#include "app/app_startup.h"
#include "demo/demo_data_service.h"
#include "engine/engine.h"
#include "migration/legacy_local_data_importer.h"
#include "user/user_session_ports.h"

namespace {

using DemoFlow = QCoro::Task<QString> (DemoDataService::*)();

std::function<void(SessionStepDone)> demoPort(DemoDataService& service, DemoFlow flow) {
  return [&service, flow](SessionStepDone done) {
    (service.*flow)().then([done](const QString& error) { done({.error = error}); });
  };
}

}  // namespace

void installDemoData(Engine& engine) {
  if (engine.kind() != EngineKind::main) return;
  auto& service = engine.get<DemoDataService>();
  auto& demo = engine.get<UserSessionPorts>().demoData;
  demo.activateDemoAccount = demoPort(service, &DemoDataService::activateDemoAccount);
  demo.clearDemoLocalData = demoPort(service, &DemoDataService::clearDemoLocalData);
  demo.ensureDemoCourseTables = demoPort(service, &DemoDataService::ensureDemoCourseTables);
  // The earlier generation's files, imported before the stores load them.
  engine.get<AppStartup>().setStep(AppStartup::legacyImport, [&engine](StartupDone done) {
    auto importer = std::make_shared<LegacyLocalDataImporter>(engine);
    importer->importIfNeeded().then([importer, done](const QString& error) { done(error); });
  });
}
