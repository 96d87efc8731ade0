#include "wiring/demo_install.h"

#include "demo/demo_data_service.h"
#include "engine/engine.h"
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
}
