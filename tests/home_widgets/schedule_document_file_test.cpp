#include "calendar/event/event_store_fakes.h"
#include "calendar/event/todo_item.h"
#include "engine/method_channel.h"
#include "home_widgets/schedule_widget_snapshot.h"
#include "home_widgets/widget_manager.h"
#include "home_widgets/widget_sections.h"
#include "home_widgets/widget_sources.h"
#include "platform/widget_data_store.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <limits>

#include <sys/stat.h>

namespace schedule_document_file_test {

std::shared_ptr<CalendarEvent> windowEvent(const QString& id, const QString& title, const DateTime& start,
                                           const DateTime& end, bool allDay = false, bool weekly = false) {
  CalendarEventFields f;
  f.id = id;
  f.title = title;
  f.categoryId = "default_category_work";
  f.start = start;
  f.end = end;
  f.allDay = allDay;
  if (weekly) f.recurrence = EventRecurrence(FrequencyType::weekly);
  return std::make_shared<CalendarEvent>(std::move(f));
}

// Items of the window of 1 May 2025 (25 March to 7 July) that cross the weeks
// the window is gathered in: a bar over several weeks, a night across a week's
// end, a weekly series, and items on its first and last days.
void addWindowEvents(EventManager& events) {
  events.addEvent(windowEvent("trip", q("出差"), DateTime::local(2025, 4, 3), DateTime::local(2025, 4, 20), true));
  events.addEvent(windowEvent("night", q("夜班"), DateTime::local(2025, 3, 31, 22), DateTime::local(2025, 4, 1, 6)));
  events.addEvent(windowEvent("weekly", q("周会"), DateTime::local(2025, 3, 3, 10), DateTime::local(2025, 3, 3, 11),
                              false, true));
  events.addEvent(windowEvent("first", q("首日"), DateTime::local(2025, 3, 25, 0), DateTime::local(2025, 3, 25, 1)));
  events.addEvent(windowEvent("last", q("末日"), DateTime::local(2025, 7, 7, 23), DateTime::local(2025, 7, 8, 1)));
  events.addEvent(windowEvent("meet", q("评审"), DateTime::local(2025, 5, 2, 9), DateTime::local(2025, 5, 2, 10)));
}

// The file as it stands; an atomic write puts another file in its place.
struct FileState {
  ino_t inode = 0;
  qint64 changedNs = -1;
  QByteArray text;
  static FileState of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    QFile f(path);
    return {st.st_ino, qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec,
            f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()};
  }
  bool operator==(const FileState&) const = default;
};

// One start of the app over the fixture's folder: a fresh engine, the store
// loaded, then the widgets' first full update into the data store beside it.
void runStart(EventStoreFixture& s, const std::function<void(EventManager&)>& beforeWidgets = {}) {
  s.open();
  s.load();
  if (beforeWidgets) {
    beforeWidgets(s.manager());
    s.flush();
  }
  WidgetDataStore store(s.dir.path() + "/widgets");
  MethodChannel host(QStringLiteral("home_widget"));
  MethodChannel::link(s.engine->channel(host.name()), host);
  host.setMethodCallHandler([&store](const QString& method, const Json& args, Reply reply) {
    if (method == QLatin1String("saveWidgetData")) {
      store.saveBridgeCall(WidgetManager::appGroupId, json::getString(args, "id"), args,
                           [reply](bool ok) { reply(CallResult::success(ok)); });
    } else {
      reply(CallResult::success(true));
    }
  });
  auto& widgets = s.engine->get<WidgetManager>();
  addHomeWidgetSections(*s.engine, widgets);
  widgets.setTextStore(&store);
  widgets.eventsInRangeProvider = widgetEventsInRange(*s.engine);
  widgets.allEventsProvider = [&s] { return s.manager().getAllEvents(); };
  bool updated = false;
  widgets.updateWidgetNow(std::nullopt, true, [&](const QString&) { updated = true; });
  ASSERT_TRUE(waitUntil([&] { return updated; }, 20000));
  bool flushed = false;
  widgets._flushWidgetWrites([&](const QString&) { flushed = true; });
  ASSERT_TRUE(waitUntil([&] { return flushed; }, 20000));
  store.waitForWrites();
  widgets.setTextStore(nullptr);
}

Json documentOf(const FileState& file) {
  json::ParseLimits limits;
  limits.maxBytes = std::numeric_limits<qsizetype>::max();
  return json::parse(std::string_view(file.text.constData(), size_t(file.text.size())), nullptr, limits)
      .value_or(Json());
}

// The schedule document is a file of its own, written at a start only when
// what it says changed: a second start of an unchanged profile (later the same
// day) leaves it as it was, stamp and all; one renamed event rewrites it.
TEST(ScheduleDocumentFile, ASecondStartLeavesItAndOneChangedEventRewritesIt) {
  EventStoreFixture s;
  const QString path =
      WidgetDataStore(s.dir.path() + "/widgets").textFilePath(WidgetManager::appGroupId, "scheduleWidgetData");
  runStart(s, addWindowEvents);
  const FileState first = FileState::of(path);
  const Json firstDocument = documentOf(first);
  ASSERT_TRUE(firstDocument.is_object());
  EXPECT_TRUE(firstDocument["events"].contains("meet@2025-05-02T09:00:00.000"));

  s.clock->advanceMillis(40 * 60 * 1000);
  runStart(s);
  EXPECT_EQ(FileState::of(path), first);

  runStart(s, [](EventManager& events) {
    auto meet = std::make_shared<CalendarEvent>(*events.getEvent("meet"));
    meet->title = q("改期评审");
    events.updateEvent(meet);
  });
  const FileState changed = FileState::of(path);
  EXPECT_NE(changed.inode, first.inode);
  const Json document = documentOf(changed);
  ASSERT_TRUE(document.is_object());
  EXPECT_EQ(document["events"]["meet@2025-05-02T09:00:00.000"]["title"], "改期评审");
  EXPECT_NE(document["generated"], firstDocument["generated"]);
  // Everything else is as before.
  Json before = firstDocument, after = document;
  before["events"]["meet@2025-05-02T09:00:00.000"]["title"] = "改期评审";
  before.erase("generated");
  after.erase("generated");
  EXPECT_EQ(after, before);
}

// A start over a store with more items on a day than a widget shows writes the
// day's first items and the number of the others; the file holds no other item.
TEST(ScheduleDocumentFile, ADenseDayIsWrittenAsItsFirstItemsAndACount) {
  EventStoreFixture s;
  const QString path =
      WidgetDataStore(s.dir.path() + "/widgets").textFilePath(WidgetManager::appGroupId, "scheduleWidgetData");
  runStart(s, [](EventManager& events) {
    for (int i = 11; i >= 0; --i) {
      const DateTime start = DateTime::local(2025, 5, 2, 7).addMinutes(30 * i);
      events.addEvent(windowEvent(QString("busy%1").arg(i, 2, 10, QChar(u'0')), q("会议"), start, start.addMinutes(30)));
    }
  });
  const Json document = documentOf(FileState::of(path));
  ASSERT_TRUE(document.is_object());
  Json shown = Json::array();
  for (int i = 0; i < kScheduleWidgetDayItems; ++i)
    shown.push_back(QString("busy%1@2025-05-02T%2:%3:00.000")
                        .arg(i, 2, 10, QChar(u'0'))
                        .arg(7 + i / 2, 2, 10, QChar(u'0'))
                        .arg(i % 2 * 30, 2, 10, QChar(u'0'))
                        .toStdString());
  EXPECT_EQ(document["days"]["20250502"]["events"], shown);
  EXPECT_EQ(document["days"]["20250502"].value("more", -1), 12 - kScheduleWidgetDayItems);
  EXPECT_EQ(document["events"].size(), size_t(kScheduleWidgetDayItems));
}

// Gathered a week per turn of the loop (from a day, doubled while quick), or a
// day per turn while a query takes longer than a turn should (a large
// calendar), the document is the one a single query of the whole window gives.
TEST(ScheduleDocumentFile, TheDocumentGatheredInSlicesIsTheWholeWindowsDocument) {
  EventStoreFixture s;
  s.load();
  addWindowEvents(s.manager());
  const DateTime now = DateTime::local(2025, 5, 1, 9);  // the fixture's clock
  const auto loader = widgetEventsInRange(*s.engine);
  // And a long list of open to-dos, their dates read a few hundred per turn.
  QList<std::shared_ptr<TodoItem>> todos;
  for (int i = 0; i < 2000; ++i) {
    TodoItemFields f;
    f.id = QStringLiteral("todo-%1").arg(i);
    f.title = f.id;
    f.priority = TodoPriority(i % 4);
    f.star = i % 5 == 0;
    f.isCompleted = i % 7 == 0;
    if (i % 3 != 0) {
      f.start = DateTime::local(2025, 1 + i % 12, 1 + i % 28, i % 24);
      f.startTimezone = i % 2 ? QStringLiteral("America/New_York") : QStringLiteral("Asia/Shanghai");
    }
    todos << std::make_shared<TodoItem>(f);
  }
  const std::string whole = scheduleWidgetDocumentText(*s.engine, loader, now, {}, todos);
  ASSERT_NE(whole.find("\"identity\":\"todo-"), std::string::npos);
  const struct {
    const char* name;
    int queryMs;  // what each query takes at least
    int queries;  // at least
  } cases[] = {
      {"a quick store", 0, 17},   // 105 days: one, two, four, then a week at a time
      {"a slow store", 20, 105},  // one at a time throughout
  };
  for (const auto& c : cases) {
    std::shared_ptr<ScheduleWidgetDocumentInputs> gathered;
    int queries = 0;
    gatherScheduleWidgetDocument(
        *s.engine,
        [&](const DateTime& from, const DateTime& to) {
          ++queries;
          // Slept rather than spun: the gathering times its queries by the clock.
          if (c.queryMs > 0) QThread::msleep(c.queryMs);
          return loader(from, to);
        },
        now, {}, todos, {}, s.engine.get(), [&](std::shared_ptr<ScheduleWidgetDocumentInputs> in) { gathered = std::move(in); });
    ASSERT_TRUE(waitUntil([&] { return gathered != nullptr; })) << c.name;
    // A busy machine may make the quick store's queries slow too.
    EXPECT_GE(queries, c.queries) << c.name;
    if (c.queryMs > 0) EXPECT_EQ(queries, c.queries) << c.name;
    std::string text;
    std::move(*gathered).parts()([&](std::string_view part) {
      text.append(part);
      return true;
    });
    EXPECT_EQ(text, whole) << c.name;
  }
}

}  // namespace schedule_document_file_test
