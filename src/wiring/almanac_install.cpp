#include "wiring/almanac_install.h"
#include "wiring/share_install.h"

#include "app/app_startup.h"
#include "app/main_window_messages.h"
#include "app/root_app_state.h"
#include "app/shell_screens.h"
#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/auspicious_day_page.h"
#include "almanac/ui/cards/upcoming_events_page.h"
#include "calendar/event/event_manager.h"
#include "todo/todo_manager.h"
#include "almanac/almanac_card_manager.h"
#include "almanac/almanac_tool_port.h"
#include "almanac/life_progress_store.h"
#include "engine/engine.h"
#include "utils/log.h"
#include "wiring/install_subsystems.h"

namespace {

void setCardConfigMessages(Engine& engine) {
  auto& cards = engine.get<AlmanacCardManager>();
  auto& messages = engine.get<MainWindowMessages>();
  messages.sources.cardConfigs = [&cards] { return cards.exportSnapshot(); };
  // The popup's card editor sends its result here; only this window stores it.
  messages.setHandler(QStringLiteral("refreshCardConfigs"), [&cards](const Json& args, Reply reply) {
    const auto configs = args.is_object() ? args.find("configs") : args.end();
    if (args.is_object() && configs != args.end() && configs->is_array()) {
      cards.applySnapshotAndSave(*configs, [reply](const std::optional<QString>& error) {
        reply(error ? CallResult::failure(*error) : CallResult::success(true));
      });
      return;
    }
    cards.init([reply] { reply(CallResult::success(true)); });
  });
  // The date card popup's lifetime and birthday, stored here for every window.
  messages.setHandler(QStringLiteral("saveLifeProgress"), [&engine](const Json& args, Reply reply) {
    const bool read = LifeProgressStore::applyArgs(engine, args, [reply](bool ok) {
      reply(ok ? CallResult::success(true) : CallResult::failure(QStringLiteral("保存失败")));
    });
    if (!read) reply(CallResult::failure(QStringLiteral("invalid arguments")));
  });
  auto& root = engine.get<RootAppState>();
  QObject::connect(&cards.changeCounter, &ChangeCounter::changed, &root, [&root] { root.schedulePopupRefresh(); });
}

DateTriple almanacDateOf(const DateTime& d) { return {d.year(), d.month(), d.day()}; }

// The full almanac and the finder as tool pages of the main window.
void setAlmanacTools(Engine& engine) {
  auto& screens = engine.get<ShellScreens>();
  screens.tools.append({.id = QStringLiteral("almanac"),
                        .icon = QStringLiteral("book_outlined"),
                        .label = QStringLiteral("老黄历"),
                        .accent = QColor(0xFFAD1457u),
                        .title = QStringLiteral("老黄历"),
                        .dialogSize = QSize(520, 620),
                        .page = [&engine](const std::optional<DateTime>& date, std::optional<int>) -> QWidget* {
                          return new AlmanacDetailPage(engine, almanacDateOf(date.value_or(DateTime::now(engine.clock()))));
                        }});
  // "auspicious" opens the finder as the popover does; "auspicious_day" with the request's date.
  for (const char* id : {"auspicious", "auspicious_day"}) {
    const bool withDate = QLatin1String(id) == QLatin1String("auspicious_day");
    screens.tools.append({.id = QString::fromLatin1(id),
                          .icon = QStringLiteral("calendar_month_filled"),
                          .label = QStringLiteral("择吉日"),
                          .accent = QColor(0xFFFF9800u),
                          .title = QStringLiteral("择吉日"),
                          .dialogSize = QSize(520, 560),
                          .listed = !withDate,
                          .page = [&engine, withDate](const std::optional<DateTime>& date, std::optional<int>) -> QWidget* {
                            return new AuspiciousDayPage(engine, withDate && date ? std::optional(almanacDateOf(*date)) : std::nullopt);
                          }});
  }
  screens.tools.append({.id = QStringLiteral("upcoming_events"),
                        .icon = QStringLiteral("event_note_outlined"),
                        .label = QStringLiteral("近期事件"),
                        .accent = QColor(0xFF3F51B5u),
                        .title = QStringLiteral("近期事件"),
                        .dialogSize = QSize(480, 580),
                        .page = [&engine](const std::optional<DateTime>&, std::optional<int>) -> QWidget* {
                          return new UpcomingEventsPage(engine, engine.get<EventManager>(), engine.get<TodoManager>());
                        }});
}

}  // namespace

void installAlmanac(Engine& engine) {
  if (!engine.isMain()) return;
  auto& cards = engine.get<AlmanacCardManager>();
  engine.get<AppStartup>().setStep(QStringLiteral("AlmanacCardManager"),
                                   [&cards](StartupDone done) { cards.init([done] { done(QString()); }); });
  setCardConfigMessages(engine);
  setAlmanacTools(engine);
  auto& screens = engine.get<ShellScreens>();
  engine.get<AlmanacToolPort>().isInstalled = [&screens](const QString& key) { return screens.tool(key) != nullptr; };
}

void installAlmanacPopupProxies(Engine& popup, std::function<QString()> mainWindowId) {
  Engine* engine = &popup;
  // The tools card hands tools to the main window: only those it installs.
  popup.get<AlmanacToolPort>().isInstalled = [](const QString& key) { return !toolWaiting(key) && shareToolAvailable(key); };
  popup.get<LifeProgressStore>().saveProxy = [engine, mainWindowId](const Json& args, std::function<void(bool)> done) {
    const QString to = mainWindowId ? mainWindowId() : QString();
    if (to.isEmpty()) return done(false);
    engine->sendWindowMessage(to, QStringLiteral("saveLifeProgress"), args, [done](const CallResult& result) {
      if (!result.ok()) logLine(QStringLiteral("saveLifeProgress error: ") + result.error);
      done(result.ok());
    });
  };
  popup.get<AlmanacCardManager>().saveProxy = [engine, mainWindowId](const Json& configs,
                                                                      std::function<void(const QString&)> done) {
    const QString to = mainWindowId ? mainWindowId() : QString();
    if (to.isEmpty()) return done(QStringLiteral("no main window"));
    engine->sendWindowMessage(to, QStringLiteral("refreshCardConfigs"), Json{{"configs", configs}},
                              [done](const CallResult& result) {
                                if (!result.ok()) logLine(QStringLiteral("notifyMainRefresh error: ") + result.error);
                                done(result.ok() ? QString() : result.error);
                              });
  };
}
