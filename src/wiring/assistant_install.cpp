#include "wiring/assistant_install.h"

#include "ai/entry/ai_floating_button.h"
#include "ai/context/ai_chat_manager.h"
#include "ai/panel/ai_checklist_generation.h"
#include "ai/panel/ai_nav_pages.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_planner_popover.h"
#include "ai/panel/ui/cards/todo_checklist_import.h"
#include "app/app_startup.h"
#include "app/home_page_hooks.h"
#include "app/home_tabs.h"
#include "app/shell_screens.h"
#include "app/theme/theme_provider.h"
#include "app/ui/desktop_rail_button.h"
#include "app/ui/home_page.h"
#include "almanac/ui/auspicious_day_detail_page.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/ov_navigator.h"
#include "engine/engine.h"
#include "settings/ui/settings_page.h"
#include "utils/log.h"
#include "todo/todo_checklist_port.h"

#include <QTimer>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

// The panel beside the rail's assistant entry of the shown home page: 480
// wide, at least 240 and at most 76% of the window high. None without a home page.
OvAnchoredPopover* assistantOpenPanel(Engine& engine, const std::shared_ptr<QPointer<OvAnchoredPopover>>& open) {
  auto* home = qobject_cast<HomePage*>(engine.get<HomePageHooks>().homePage.data());
  if (!home) {
    logLine(QStringLiteral("showAIPopover: no context (anchor not mounted yet)"));
    return nullptr;
  }
  QWidget* anchor = home->railButton(QStringLiteral("ai"));
  if (!anchor) anchor = home;
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  OvAnchoredPopover::Options options;
  // On the page's own colour, raised over the window by a soft shadow.
  options.background = s.background;
  options.barrier = QColor(0, 0, 0, s.isDark() ? 70 : 10);
  options.radius = 16;
  options.width = 480;
  const int windowHeight = home->window() ? home->window()->height() : home->height();
  options.height = std::max(240, int(windowHeight * 0.76));
  options.border = s.outlineVariant;
  options.borderWidth = 0.8;
  QColor shadow = s.shadow.isValid() ? s.shadow : QColor(Qt::black);
  shadow.setAlphaF(s.isDark() ? 0.4 : 0.16);
  options.shadow = OvAnchoredPopover::Options::Shadow{.color = shadow, .offsetY = 4, .blur = 24};
  auto* panel = new AIPlannerPopover(engine);
  // A click beside the panel neither closes it nor ends a recording under way.
  options.staysOpen = [panel = QPointer(panel)] { return panel && panel->isRecording(); };
  options.transitionMs = 200;
  auto* popover = new OvAnchoredPopover(engine, anchor, panel, options,
                                        [&engine, open] {
                                          open->clear();  // gone before the entry hears of it
                                          engine.get<AiFloatingButton>().closePopover();
                                        });
  popover->setObjectName(QStringLiteral("ai_panel_popover"));
  popover->popup();
  return popover;
}

// The screens of the conversation's links: the tool and tab pages the other
// subsystems registered, made for the link's day, activity or tab.
QWidget* assistantNavPage(Engine& engine, const AiNavTarget& target) {
  const auto& screens = engine.get<ShellScreens>();
  const auto tool = [&screens](const char* id, const std::optional<DateTime>& date = std::nullopt) -> QWidget* {
    const ShellScreens::Tool* t = screens.tool(QString::fromLatin1(id));
    return t && t->page ? t->page(date, std::nullopt) : nullptr;
  };
  const auto tab = [&screens](int index) -> QWidget* {
    const auto it = screens.tabPages.constFind(index);
    return it != screens.tabPages.cend() && *it ? (*it)() : nullptr;
  };
  switch (target.page) {
    case AiNavPage::almanac: return tool("almanac", target.date);
    case AiNavPage::auspiciousDetail:
      return new AuspiciousDayDetailPage(engine, std::nullopt, target.activity,
                                         QStringLiteral("来自 AI 的择吉日快捷跳转"));
    case AiNavPage::auspiciousCatalogue: return tool("auspicious");
    case AiNavPage::dateCalc: return tool("date_calc");
    case AiNavPage::holiday: {
      static constexpr const char* tabs[] = {"festival", "solar_terms", "statutory_holidays"};
      return tool(tabs[std::clamp(target.tab, 0, 2)]);
    }
    case AiNavPage::weather: return tool("weather", target.date);
    case AiNavPage::todo: return tab(HomeTabs::todo);
    case AiNavPage::schedule: return tool("upcoming_events");
    case AiNavPage::note: return tab(HomeTabs::note);
    case AiNavPage::record: return tab(HomeTabs::record);
    case AiNavPage::daysMatter: {
      static constexpr const char* tabs[] = {"birthday", "anniversary", "countdown"};
      return tool(tabs[std::clamp(target.tab, 0, 2)]);
    }
  }
  return nullptr;
}

}  // namespace

void installAssistant(Engine& engine) {
  auto& navPages = engine.get<AiNavPages>();
  navPages.screenFor = [&engine](const AiNavTarget& target) { return assistantNavPage(engine, target); };
  navPages.openAssistantSettings = [&engine] {
    engine.get<AiFloatingButton>().closePopover();
    // On the next turn, once the panel has gone, when the home page still shows.
    QTimer::singleShot(0, &engine.get<AiFloatingButton>(), [&engine] {
      if (auto* home = qobject_cast<HomePage*>(engine.get<HomePageHooks>().homePage.data()))
        home->openSettingsDialog(SettingsPage::sectionNames(true).indexOf(QStringLiteral("智能设置")));
    });
  };
  navPages.pushFullPage = [&engine](QWidget* page) {
    QObject* home = engine.get<HomePageHooks>().homePage;
    if (auto* navigator = home ? home->findChild<OvNavigator*>() : nullptr) navigator->push(page);
    else delete page;
  };
  // The to-do screens' split into steps: the generation and its steps dialog.
  auto& checklists = engine.get<TodoChecklistPort>();
  checklists.generateAndShow = [&engine](QWidget* context, const TodoItem& todo, TodoManager& todos,
                                         TodoChecklistPort::Flow flow) {
    QCoro::Task<> shown = generateChecklistAndShowDialog(engine, context, todo, todos, flow.onStart, flow.onEnd,
                                                         flow.onFailed, flow.onImported, flow.importToMain);
    Q_UNUSED(shown);
  };
  checklists.generate = [&engine](const TodoItem& todo, std::function<void(std::optional<TodoItem>)> done) {
    auto run = [](Engine& engine, TodoItem todo, std::function<void(std::optional<TodoItem>)> done) -> QCoro::Task<> {
      QCoro::Task<std::optional<TodoItem>> asking = generateChecklistByAI(engine, todo);
      const std::optional<TodoItem> made = co_await asking;
      done(made);
    };
    QCoro::Task<> flow = run(engine, todo, std::move(done));
    Q_UNUSED(flow);
  };
  engine.get<AppStartup>().clearAiSessionFiles = [&engine](StartupDone done) {
    engine.get<AIChatManager>().clearAllSessionFiles();  // nothing in it waits
    done({});
  };
  // The panel's entry points feed the one conversation of the engine.
  auto& button = engine.get<AiFloatingButton>();
  button.anchorShown = [&engine] { return qobject_cast<HomePage*>(engine.get<HomePageHooks>().homePage.data()) != nullptr; };
  auto& session = engine.get<AiPanelSession>();
  QObject::connect(&button, &AiFloatingButton::payloadHandedIn, &session,
                   [&session](const QList<Json>& images, const QString& text) {
                     session.applyInitialPayload(images, text);
                   });
  QObject::connect(&button, &AiFloatingButton::voiceInputStarted, &session, [&session] { session.handleVoiceInput(); });
  // One panel on screen per window, following the entry's open state.
  auto panel = std::make_shared<QPointer<OvAnchoredPopover>>();
  QObject::connect(&button, &AiFloatingButton::popoverChanged, &button, [&engine, &button, panel] {
    if (button.isPopoverOpen() && !*panel) {
      *panel = assistantOpenPanel(engine, panel);  // none while no home page shows: the next call opens it
    } else if (!button.isPopoverOpen() && *panel) {
      auto popover = *panel;
      panel->clear();
      popover->close();
    }
  });
}
