#include "wiring/install_subsystems.h"

#include "engine/import_journal.h"

#include "wiring/shell_install.h"
#include "wiring/assistant_install.h"
#include "wiring/analytics_install.h"
#include "wiring/remote_config_install.h"
#include "wiring/calendar_install.h"
#include "wiring/calendar_accounts_install.h"
#include "wiring/event_transfer_install.h"
#include "wiring/external_calendars_install.h"
#include "wiring/course_install.h"
#include "wiring/cycle_install.h"
#include "wiring/sync_install.h"
#include "wiring/settings_install.h"
#include "wiring/todo_install.h"
#include "wiring/note_install.h"
#include "wiring/popup_install.h"
#include "wiring/reminder_follower_install.h"
#include "wiring/special_install.h"
#include "wiring/sync_queue_install.h"
#include "wiring/record_install.h"
#include "wiring/weather_install.h"
#include "wiring/work_state_install.h"
#include "wiring/arrange_install.h"
#include "wiring/almanac_install.h"
#include "wiring/date_tools_install.h"
#include "wiring/share_install.h"
#include "wiring/overview_install.h"
#include "wiring/home_widgets_install.h"
#include "wiring/user_install.h"
#include "wiring/demo_install.h"
#include "engine/engine.h"

#include <QString>

namespace {

// Marks the subsystems installed on an engine, so that each installs once.
struct InstalledSubsystems final {
  explicit InstalledSubsystems(Engine&) {}
  bool done = false;
};

}  // namespace

void installSubsystems(Engine& engine) {
  auto& installed = engine.get<InstalledSubsystems>();
  if (installed.done) return;
  installed.done = true;
  // An import an earlier run did not live to finish stored nothing: say so.
  if (engine.kind() == EngineKind::main) engine.get<ImportJournal>().reportCutShort();
  installShell(engine);
  installSyncQueueFollower(engine);
  installReminderFollower(engine);
  installAnalytics(engine);
  installRemoteConfig(engine);
  installCalendar(engine);
  installCalendarAccounts(engine);
  installExternalCalendars(engine);
  installTodos(engine);
  installCourses(engine);
  installCloudSync(engine);
  installCycle(engine);
  installNotes(engine);
  installRecords(engine);
  installArrange(engine);
  installSettings(engine);
  installSpecialDays(engine);
  installWeather(engine);
  installAlmanac(engine);
  installPopupWindow(engine);
  installEventTransfer(engine);
  installDateTools(engine);
  installSharing(engine);
  installOverview(engine);
  installHomeWidgets(engine);
  installWorkStateFollowers(engine);
  installUsers(engine);
  installDemoData(engine);
  installAssistant(engine);
}

const std::vector<WaitingPort>& waitingPorts() {
  static const std::vector<WaitingPort> ports = {
      // Tools, not offered until installed.
      // Screens and hooks of other subsystems.
      {"BuiltInEventReminderManager::onRemindersChanged", "built-in reminder screens"},
      // Proxies through which a further window writes via the main one.
      {"EventManager::saveProxy", "note editor window"},
      {"EventManager::deleteProxy", "note editor window"},
      {"EventManager::transferProxy", "note editor window"},
      {"TodoManager::saveProxy", "note editor window"},
      {"TodoManager::deleteProxy", "note editor window"},
  };
  return ports;
}

bool toolWaiting(const QString& id) {
  const QString port = QStringLiteral("ShellScreens::tools[%1]").arg(id);
  for (const WaitingPort& p : waitingPorts())
    if (port == QLatin1String(p.port)) return true;
  return false;
}
