#include "home_widgets/widget_sections.h"

#include "arrange/arrange_manager.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "engine/engine.h"
#include "home_widgets/almanac_widget_day.h"
#include "home_widgets/arrange_widget_snapshot.h"
#include "home_widgets/info_summary_widget_data.h"
#include "home_widgets/month_calendar_widget_data.h"
#include "home_widgets/schedule_widget_snapshot.h"
#include "home_widgets/special_day_widget_data.h"
#include "home_widgets/todo_quadrant_payload.h"
#include "home_widgets/weather_course_user_widget_data.h"
#include "home_widgets/widget_manager.h"
#include "home_widgets/widget_range_gathering.h"
#include "home_widgets/widget_sources.h"
#include "settings/settings_manager.h"

#include <QTimer>

#include <memory>

namespace {

// What several builders of one full pass read: the calendar facts of the days
// (each day converted once per pass) and the stored special days as values.
struct WidgetPassInputs {
  qint64 pass = -1;
  WidgetDayFactsLookup days;
  std::optional<QList<CalendarEvent>> specialDays;
};

class WidgetSectionInputs {
 public:
  WidgetSectionInputs(Engine& engine, WidgetManager& widgets) : _engine(engine), _widgets(widgets) {}

  const WidgetDayFactsLookup& days() { return current().days; }
  // The stored birthdays, anniversaries and countdowns in the store's order:
  // the special-day lists read no other event, and a copy of every event would
  // cost megabytes for the whole pass.
  const QList<CalendarEvent>& specialDays() {
    WidgetPassInputs& in = current();
    if (!in.specialDays) {
      in.specialDays.emplace();
      if (_widgets.allEventsProvider)
        for (const auto& e : _widgets.allEventsProvider())
          if (e && e->specialData && e->specialData->type != SpecialEventType::none) in.specialDays->append(*e);
    }
    return *in.specialDays;
  }
  QList<std::shared_ptr<TodoItem>> todos() const {
    return _widgets.mainTodosProvider ? _widgets.mainTodosProvider() : QList<std::shared_ptr<TodoItem>>();
  }

 private:
  WidgetPassInputs& current() {
    if (_inputs.pass != _widgets.fullPassNumber()) {
      _inputs = WidgetPassInputs{_widgets.fullPassNumber(), widgetDayFactsLookup(_engine), std::nullopt};
    }
    return _inputs;
  }

  Engine& _engine;
  WidgetManager& _widgets;
  WidgetPassInputs _inputs;
};

Json widgetText(const QString& text) { return Json(json::toStd(text)); }
Json widgetText(const Json& document) { return Json(document.dump(-1, ' ', false, Json::error_handler_t::replace)); }

// A section built on the main loop from the engine's state at the time of the pass.
WidgetSection mainLoopSection(const QString& name, WidgetSection::Step step, std::function<WidgetKeyValues()> build) {
  WidgetSection s;
  s.name = name;
  s.step = step;
  s.prepare = [build = std::move(build)](WidgetManager&) -> WidgetBuild { return build; };
  return s;
}

// A section over the window's items, asked for a week per turn of the loop and
// built off it; nothing is written until the home page has set the data sources.
WidgetSection rangeSection(const QString& name,
                           std::function<void(WidgetManager&, std::function<void(WidgetBuild)> ready)> gather) {
  WidgetSection s;
  s.name = name;
  s.step = WidgetSection::Step::today;
  s.offLoop = true;
  s.gather = [gather = std::move(gather)](WidgetManager& w, std::function<void(WidgetBuild)> ready) {
    if (!w.eventsInRangeProvider) return ready({});
    gather(w, std::move(ready));
  };
  return s;
}

// The quadrants' to-dos, a turn of the loop at a time; then their payload,
// built off it. Nothing more is done once `context` is gone.
void takeQuadrantParts(Engine& engine, QObject* context, std::shared_ptr<TodoQuadrantPayloadParts> parts,
                       std::function<void(WidgetBuild)> ready) {
  constexpr qint64 kTurnMs = 6;
  QTimer::singleShot(0, context, [&engine, context, parts = std::move(parts), ready = std::move(ready)]() mutable {
    if (parts->take(engine, kTurnMs)) return takeQuadrantParts(engine, context, std::move(parts), std::move(ready));
    ready([parts = std::move(parts)] {
      return WidgetKeyValues{{QStringLiteral("todoQuadrants"), Json(std::move(*parts).text())}};
    });
  });
}

}  // namespace

void addHomeWidgetSections(Engine& engine, WidgetManager& widgets) {
  using Step = WidgetSection::Step;
  auto inputs = std::make_shared<WidgetSectionInputs>(engine, widgets);
  auto now = [&widgets] { return widgets.now(); };

  // Beside "config" and "widgetTheme": the month grids and their day records.
  widgets.addSection(mainLoopSection("_updateCalendarMonthDataForWidget", Step::grid, [&engine, inputs, now] {
    return buildMonthCalendarWidgetData(engine, now(), inputs->days());
  }));

  // In this order, their writes not waited for one by one.
  widgets.addSection(mainLoopSection("updateTodayInfo", Step::today, [&engine, inputs, now] {
    return WidgetKeyValues{buildTodayWidgetDateInfo(engine, now(), inputs->days())};
  }));
  // Tens of thousands of open to-dos: taken a few milliseconds' worth per
  // turn of the loop, then sorted and joined off it.
  WidgetSection quadrants;
  quadrants.name = QStringLiteral("todo quadrants");
  quadrants.step = Step::today;
  quadrants.offLoop = true;
  quadrants.gather = [&engine, inputs](WidgetManager& w, std::function<void(WidgetBuild)> ready) {
    auto parts = std::make_shared<TodoQuadrantPayloadParts>(
        inputs->todos(), w.now(), engine.get<SettingsManager>().get(Setting::todoCustomSortEnabled));
    takeQuadrantParts(engine, &w, std::move(parts), std::move(ready));
  };
  widgets.addSection(quadrants);
  widgets.addSection(mainLoopSection("updateUserInfoForWidget", Step::today, [&engine] {
    return WidgetKeyValues{{QStringLiteral("userInfo"), widgetText(buildUserInfoWidgetData(engine))}};
  }));
  widgets.addSection(rangeSection("upcoming events", [&engine](WidgetManager& w, std::function<void(WidgetBuild)> ready) {
    const DateTime at = w.now();
    const int days = engine.get<SettingsManager>().get(Setting::upcomingWidgetDays);
    const WidgetDateRange range = upcomingEventsRange(at, days);
    auto gathering = std::make_shared<UpcomingEventsGathering>(at, days);
    gatherWidgetDisplayItems(
        engine, w.eventsInRangeProvider, range.from, range.to, &w, [gathering](const Event& item) { gathering->add(item); },
        [ready, gathering] { ready([gathering] { return std::move(*gathering).keyValues(); }); });
  }));
  // The special days come from the home page's all-events source: until it is
  // set their keys keep what they hold, rather than being written empty.
  const auto specialDaySection = [&engine, &widgets, inputs](const char* name,
                                                             WidgetKeyValues (*build)(Engine&, const QList<CalendarEvent>&)) {
    return mainLoopSection(QString::fromLatin1(name), Step::today, [&engine, &widgets, inputs, build] {
      if (!widgets.allEventsProvider) return WidgetKeyValues{};
      return build(engine, inputs->specialDays());
    });
  };
  widgets.addSection(specialDaySection("_updateBirthdayForWidget", &buildBirthdayWidgetData));
  widgets.addSection(specialDaySection("_updateAnniversaryForWidget", &buildRememberWidgetData));
  widgets.addSection(specialDaySection("_updateCountdownForWidget", &buildCountdownWidgetData));
  widgets.addSection(mainLoopSection("_updateHolidayForWidget", Step::today, [&engine] { return buildHolidayWidgetData(engine); }));
  widgets.addSection(mainLoopSection("_updateTermForWidget", Step::today, [&engine] { return buildTermWidgetData(engine); }));
  // "weather" also serves the weather-only pass and the weather listener.
  widgets.addSection(mainLoopSection("weather", Step::today, [&engine, now] {
    return WidgetKeyValues{{QStringLiteral("weatherData"), widgetText(buildWeatherWidgetData(engine, now()))}};
  }));
  widgets.addSection(rangeSection("_updateInfoSummaryForWidget", [&engine](WidgetManager& w, std::function<void(WidgetBuild)> ready) {
    const DateTime at = w.now();
    const WidgetDateRange range = infoSummaryRange(at);
    auto gathering = std::make_shared<InfoSummaryGathering>(at);
    gatherWidgetDisplayItems(
        engine, w.eventsInRangeProvider, range.from, range.to, &w, [gathering](const Event& item) { gathering->add(item); },
        [ready, gathering] { ready([gathering] { return std::move(*gathering).keyValues(); }); });
  }));

  // Started together and waited for. "course" also serves the course-only pass.
  widgets.addSection(mainLoopSection("course", Step::late, [&engine, now] {
    const auto course = buildCourseWidgetData(engine, now());
    return course ? WidgetKeyValues{{QStringLiteral("courseWidgetData"), widgetText(*course), nullptr, "generated_at_ms"}}
                  : WidgetKeyValues();
  }));
  // Written only once the home page has registered the data sources.
  WidgetSection schedule;
  schedule.name = QStringLiteral("schedule snapshot");
  schedule.step = Step::late;
  // Its items are gathered a week per turn of the loop, and its megabytes made
  // off the loop, in parts where they are stored, never whole.
  schedule.offLoop = true;
  schedule.gather = [&engine, inputs](WidgetManager& w, std::function<void(WidgetBuild)> ready) {
    if (!w.eventsInRangeProvider) return ready({});
    gatherScheduleWidgetDocument(
        engine, w.eventsInRangeProvider, w.now(), inputs->specialDays(), inputs->todos(), inputs->days(), &w,
        [ready](std::shared_ptr<ScheduleWidgetDocumentInputs> in) {
          ready([in] {
            WidgetKeyValue document{QStringLiteral("scheduleWidgetData")};
            document.parts = std::make_shared<const JsonTextParts>(std::move(*in).parts());
            document.stampMember = "generated";
            return WidgetKeyValues{std::move(document)};
          });
        });
  };
  widgets.addSection(schedule);

  // The shift plan: rebuilt when the account, the plan, the week start or the
  // month changed, or after a failed write; the sign-out forgets what it wrote.
  WidgetSection arrange;
  arrange.name = QStringLiteral("arrange");
  arrange.step = Step::late;
  arrange.userData = true;
  auto arrangePlan = [&engine](WidgetManager& w) -> std::optional<ArrangeItem> {
    if (w.isLoggingOut && w.isLoggingOut()) return std::nullopt;
    return ArrangeWidgetSelection::activePlan(engine);
  };
  arrange.signature = [&engine, arrangePlan](WidgetManager& w) {
    const auto plan = arrangePlan(w);
    const DateTime now = w.now();
    return json::dump(Json{{"account", json::toStd(ArrangeWidgetSelection::account(engine))},
                           {"plan", plan ? plan->toQueueJson() : Json(nullptr)},
                           {"weekStart", engine.get<SettingsManager>().get(Setting::weekStart)},
                           {"month", json::toStd(QString::number(now.year()) + u'-' + QString::number(now.month()))}});
  };
  arrange.prepare = [&engine, arrangePlan](WidgetManager& w) -> WidgetBuild {
    if (!engine.get<ArrangeManager>().isInitialized()) return {};
    return [account = ArrangeWidgetSelection::account(engine), now = w.now(), plan = arrangePlan(w),
            weekStart = engine.get<SettingsManager>().get(Setting::weekStart)] {
      return WidgetKeyValues{
          {QStringLiteral("arrangeWidgetData"), widgetText(buildArrangeWidgetSnapshot(account, now, plan, weekStart)),
           nullptr, "generated_at_ms"}};
    };
  };
  widgets.addSection(arrange);

  // The almanac days around today: at most once a day, built off the main loop
  // (a pure computation over the date).
  WidgetSection almanac;
  almanac.name = QStringLiteral("almanac");
  almanac.step = Step::late;
  almanac.offLoop = true;
  almanac.signature = [](WidgetManager& w) { return AlmanacWidgetDay::dateKey(w.now()); };
  almanac.prepare = [](WidgetManager& w) -> WidgetBuild {
    return [today = w.now().startOfDay()] {
      return WidgetKeyValues{{QStringLiteral("almanacWidgetData"), Json(almanacWidgetSnapshotText(today))}};
    };
  };
  widgets.addSection(almanac);
}
