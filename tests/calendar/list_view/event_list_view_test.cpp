// The agenda list over a real engine and event store: loading around the
// shown day, sticky day headers, the visible day, and screenshots.

#include "app/theme/theme_provider.h"
#include "calendar/calendar_view_notifiers.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/list_view/event_list_item.h"
#include "calendar/ui/list_view/event_list_view.h"
#include "sharing/calendar_share_basket.h"
#include "sharing/calendar_share_entry.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/text.h"
#include "todo/todo_calendar_source.h"
#include "todo/todo_manager.h"
#include "todo/todo_test_support.h"

#include "calendar/calendar_world.h"
#include "todo/todo_completion_sound.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

namespace event_list_view_test {

// The agenda list on 11 June 2025 at 09:30 over the calendar test world.
struct AgendaFixture : calendar_test::CalendarWorld {
  explicit AgendaFixture(bool dark = false) : CalendarWorld(DateTime::local(2025, 6, 11, 9, 30), dark) {}
  EventManager& manager() { return events(); }
  // An entry of the event list that `show` loads into the store.
  EventPtr add(const QString& id, const QString& title, const DateTime& start, int minutes = 60,
               const QString& location = {}, const QString& category = "default_category_work") {
    auto e = std::make_shared<CalendarEvent>();
    e->id = id;
    e->title = title;
    e->categoryId = category;
    e->start = start;
    e->end = start.addMinutes(minutes);
    if (!location.isEmpty()) e->location = location;
    planned << e;
    return e;
  }
  void addAllDay(const QString& id, const QString& title, const DateTime& day) {
    auto e = add(id, title, day);
    e->allDay = true;
    e->end = day;
  }
  QList<EventPtr> planned;
  std::unique_ptr<EventListView> show(const DateTime& initial, QSize size = {420, 640},
                                      EventListView::Options options = {}) {
    manager().loadFromList(planned);
    auto view = std::make_unique<EventListView>(*engine, initial, options);
    view->resize(size);
    view->show();
    EXPECT_TRUE(waitUntil([&] { return view->controller().windowReady(); }));
    drainEvents(10);
    return view;
  }
};

// Dated to-dos in the store's range queries, as start-up wires them, over a
// real todos.db in the world's data directory; the store refreshes the list.
struct TodoAgendaFixture : AgendaFixture {
  explicit TodoAgendaFixture(bool dark = false) : AgendaFixture(dark) {
    (void)todos();
    CalendarViewNotifiers::of(manager()).setCalendarView(CalendarView::list);
    engine->get<TodoCompletionSound>().setAssetPlayer([](const QString&, std::function<void(const QString&)> done) {
      done({});
    });
  }
};

TodoItem agendaTodo(const QString& id, const QString& title, const DateTime& start) {
  return calendar_test::todoAt(id, title, start, start.addMinutes(30));
}

QDialog* openDialogNamed(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return d;
  return nullptr;
}

// A change in the store empties the list until its reload's next turn: a tap
// waits for the rectangle `rectOf` gives while the row is shown.
QRectF shownRect(const std::function<std::optional<QRectF>()>& rectOf) {
  std::optional<QRectF> rect;
  EXPECT_TRUE(waitUntil([&] { return (rect = rectOf()).has_value(); }));
  return rect.value_or(QRectF());
}

void addWeek(AgendaFixture& f) {
  f.add("standup", q("项目站会"), DateTime::local(2025, 6, 9, 9, 30), 15, q("三楼会议室"));
  f.add("review", q("季度评审"), DateTime::local(2025, 6, 9, 14), 90);
  f.addAllDay("trip", q("出差 上海"), DateTime::local(2025, 6, 10));
  f.add("lunch", q("和小王吃饭"), DateTime::local(2025, 6, 11, 12), 60, q("公司楼下"));
  f.add("gym", q("健身"), DateTime::local(2025, 6, 11, 19), 60);
  f.add("late", q("夜间发布"), DateTime::local(2025, 6, 11, 23), 120);
  f.add("dentist", q("看牙"), DateTime::local(2025, 6, 13, 10, 30), 30, q("口腔医院"));
  for (int i = 0; i < 6; ++i) f.add(QStringLiteral("plan%1").arg(i), QStringLiteral("计划 %1").arg(i + 1), DateTime::local(2025, 6, 16 + i, 8 + i));
}

TEST(EventListView, OpensOnTheInitialDayWithItsGroupAtTheTop) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 11));
  EXPECT_EQ(view->shownDate(), DateTime::local(2025, 6, 11));
  const auto header = view->headerRect("2025-06-11");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->top(), 0);
  // The entry that runs past midnight is listed once, under its first day.
  EXPECT_TRUE(view->rowRect("late"));
  EXPECT_FALSE(view->controller().groups().sortedKeys().contains("2025-06-12"));
  saveScreenshot(view.get(), "agenda_light", f.engine->get<ThemeProvider>().scheme().surface);
}

// The list keeps its own form of its window's items: the queries' copies (of
// a large store's series, tens of megabytes) are not kept in the range cache
// too, so leaving the list leaves none of them behind.
TEST(EventListView, ItsWindowLeavesNoCopyOfItsItemsInTheRangeCache) {
  AgendaFixture f;
  addWeek(f);
  auto weekly = f.add("weekly", q("周会"), DateTime::local(2025, 5, 5, 10));
  weekly->recurrence = EventRecurrence(FrequencyType::weekly);
  f.manager().clearDayCache();
  auto view = f.show(DateTime::local(2025, 6, 11));
  ASSERT_TRUE(view->rowRect("lunch"));
  EXPECT_GT(view->controller().storeQueries(), 0);
  EXPECT_EQ(f.manager().rangeCache().size(), 0);
}

TEST(EventListView, HeaderStaysPinnedUntilItsGroupEndsAndTheTopDayIsReported) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 9));
  QList<QDate> reported;
  QObject::connect(view.get(), &EventListView::showDateChanged,
                   [&](int y, int m, int d) { reported << QDate(y, m, d); });
  const int groupTop = view->verticalScrollBar()->value();
  // Scroll 100 px into the 9 June group (header 44 + two rows 136).
  view->verticalScrollBar()->setValue(groupTop + 100);
  drainEvents(10);
  EXPECT_EQ(view->headerRect("2025-06-09")->top(), 0);
  // 170 px in: the group's bottom (180) pushes its header up.
  view->verticalScrollBar()->setValue(groupTop + 170);
  EXPECT_EQ(view->headerRect("2025-06-09")->top(), -34);
  ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
  EXPECT_EQ(reported.last(), QDate(2025, 6, 9));
  view->verticalScrollBar()->setValue(groupTop + 181);
  ASSERT_TRUE(waitUntil([&] { return reported.last() == QDate(2025, 6, 10); }));
  saveScreenshot(view.get(), "agenda_sticky_light", f.engine->get<ThemeProvider>().scheme().surface);
}

TEST(EventListView, JumpingToAnEmptyDayShowsItsEmptyGroup) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 11));
  view->jumpToDate(DateTime::local(2025, 6, 12, 15));
  ASSERT_TRUE(waitUntil([&] { return view->shownDate() == DateTime::local(2025, 6, 12); }));
  EXPECT_EQ(view->headerRect("2025-06-12")->top(), 0);
  EXPECT_TRUE(view->controller().groups().group("2025-06-12").isEmpty());
}

TEST(EventListView, ARefreshKeepsTheOffsetAndAddsNoEmptyGroup) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 12));  // an empty day: its group is added
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 50);
  const int before = view->scrollOffset();
  view->updateUI();
  ASSERT_TRUE(waitUntil([&] { return view->controller().windowReady(); }));
  drainEvents(10);
  EXPECT_EQ(view->scrollOffset(), std::min(before, view->verticalScrollBar()->maximum()));
  EXPECT_FALSE(view->controller().groups().sortedKeys().contains("2025-06-12"));
}

TEST(EventListView, StoreRefreshReachesTheListThroughItsHook) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 11));
  ASSERT_TRUE(bool(CalendarViewNotifiers::of(f.manager()).listViewUpdate));
  CalendarViewNotifiers::of(f.manager()).listViewUpdate(true, DateTime::local(2025, 6, 16), true);
  ASSERT_TRUE(waitUntil([&] { return view->shownDate() == DateTime::local(2025, 6, 16); }));
  view.reset();
  EXPECT_FALSE(bool(CalendarViewNotifiers::of(f.manager()).listViewUpdate));
}

TEST(EventListView, ClicksOpenEntriesAndRightClicksAskForTheMenu) {
  AgendaFixture f;
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 11));
  QSignalSpy opened(view.get(), &EventListView::entryActivated);
  const auto row = view->rowRect("gym");
  ASSERT_TRUE(row);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row->center().toPoint());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().first().value<Event>().id, "gym");
  // A click on the header opens nothing.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_EQ(opened.size(), 1);
}

// The circle of a to-do row ticks the to-do off through the store (on disk),
// strikes the row through at once and opens nothing; a second tap reopens it.
// The to-do keeps its own colour: the row's colour is its calendar's.
TEST(EventListViewRows, TodoCircleCompletesThroughTheStore) {
  TodoAgendaFixture f;
  addWeek(f);
  f.addTodo(agendaTodo("report", q("写周报"), DateTime::local(2025, 6, 11, 10)));
  auto view = f.show(DateTime::local(2025, 6, 11));
  QSignalSpy opened(view.get(), &EventListView::entryActivated);
  const auto circle = view->completionCircleRect("report");
  ASSERT_TRUE(circle);
  EXPECT_FALSE(view->completionCircleRect("gym"));  // events carry no circle
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, circle->center().toPoint());
  // The row flips once the store has written the change.
  ASSERT_TRUE(waitUntil([&] { return view->rowShowsCompleted("report"); }));
  EXPECT_TRUE(opened.isEmpty());
  const auto stored = storedTodo(f.dir.path(), "report");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->isCompleted);
  EXPECT_FALSE(stored->color.has_value());
  EXPECT_EQ(stored->start, DateTime::local(2025, 6, 11, 10));
  saveScreenshot(view.get(), "agenda_todo_completed_light", f.engine->get<ThemeProvider>().scheme().surface);
  // The store's refresh brings the stored value; the row stays struck through.
  ASSERT_TRUE(waitUntil([&] {
    const auto place = view->controller().groups().find("report");
    return place && view->controller().groups().group("2025-06-11").at(place->row).isCompleted;
  }));
  EXPECT_TRUE(view->rowShowsCompleted("report"));

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->completionCircleRect("report")->center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return !f.todos().getTodoById("report")->isCompleted; }));
  EXPECT_FALSE(view->rowShowsCompleted("report"));
  // The title beside the circle opens the entry.
  const QRectF row = shownRect([&] { return view->rowRect("report"); });
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(int(row.right()) - 40, int(row.center().y())));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().first().value<Event>().id, "report");
}

// Completing today's occurrence of a daily to-do whose earlier days are open
// asks how to treat them; cancelling changes nothing, completing them all
// ticks off the earlier days too.
TEST(EventListViewRows, SeriesOccurrenceAsksAboutEarlierOpenDays) {
  TodoAgendaFixture f;
  TodoItem daily = agendaTodo("daily", q("背单词"), DateTime::local(2025, 6, 9, 8));
  daily.recurrence = EventRecurrence(FrequencyType::daily);
  f.addTodo(daily);
  auto view = f.show(DateTime::local(2025, 6, 11));
  const QString today = QStringLiteral("daily__2025-06-11");
  ASSERT_TRUE(view->completionCircleRect(today));
  const auto tap = [&] {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      shownRect([&] { return view->completionCircleRect(today); }).center().toPoint());
  };
  const auto answer = [&](const QString& text) {
    QDialog* dialog = nullptr;
    // The earlier days are read from the store first: a loaded machine takes its time.
    ASSERT_TRUE(
        waitUntil([&] { return (dialog = openDialogNamed("earlier_open_occurrences_dialog")) != nullptr; }, 30000));
    // The app's own card over the window, not a window of the toolkit's controls.
    ASSERT_TRUE(qobject_cast<OvModalDialog*>(dialog));
    bool titled = false;
    for (auto* label : dialog->findChildren<QLabel*>()) titled = titled || label->text() == q("存在之前未完成的待办，如何处理？");
    EXPECT_TRUE(titled);
    if (text == q("Escape")) {
      saveScreenshot(dialog->grab(), QStringLiteral("earlier_open_occurrences_light"));
      QTest::keyClick(dialog, Qt::Key_Escape);
      return;
    }
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->text() == text) return b->click();
    ADD_FAILURE() << "no answer " << text.toStdString();
  };
  // Escape and 取消 each leave the day open.
  for (const char* cancel : {"Escape", "取消"}) {
    tap();
    answer(q(cancel));
    drainEvents(20);
    EXPECT_FALSE(openDialogNamed("earlier_open_occurrences_dialog")) << cancel;
    EXPECT_FALSE(f.todos().getTodoById(today)->isCompleted) << cancel;
    EXPECT_FALSE(view->rowShowsCompleted(today)) << cancel;
  }

  tap();
  answer(q("将之前未完成的全部设置为完成"));
  ASSERT_TRUE(waitUntil([&] { return f.todos().getTodoById(today)->isCompleted; }, 30000));
  EXPECT_TRUE(f.todos().getTodoById(QStringLiteral("daily__2025-06-10"))->isCompleted);
  EXPECT_FALSE(f.todos().getTodoById(QStringLiteral("daily__2025-06-12"))->isCompleted);
  // The store holds it first; the row follows on the completion's answer.
  EXPECT_TRUE(waitUntil([&] { return view->rowShowsCompleted(today); }, 30000));
}

// Usage reports with their parameters.
struct ParamUsage final : UsageReports {
  // The share feature's named actions: (action, parameters with "action" first).
  QList<std::pair<QString, Json>> events;
  void reportFeatureUsage(const QString& feature, const Json& p) override {
    if (feature == u"calendar_share" && p.begin().key() == "action") events.append({json::getString(p, "action"), p});
  }
  void reportEvent(const QString&, const Json&) override {}
  void reportClientAction(const QString&, const Json&) override {}
};

// In share-selection mode a row that can be shared carries a checkbox; a tap
// anywhere on it puts its item in the share basket or takes it out, and the
// basket's changes made elsewhere show at once. A row without a title cannot
// be shared: it has no checkbox and a tap opens it.
TEST(EventListViewRows, ShareSelectionTicksRowsIntoTheBasket) {
  TodoAgendaFixture f;
  auto usage = std::make_shared<ParamUsage>();
  f.engine->get<EventStorePorts>().usage = usage;
  addWeek(f);
  f.add("untitled", QString(), DateTime::local(2025, 6, 11, 16));
  f.addTodo(agendaTodo("report", q("写周报"), DateTime::local(2025, 6, 11, 10)));
  auto view = f.show(DateTime::local(2025, 6, 11), {420, 640}, {.shareSelectionMode = true});
  auto& basket = f.engine->get<CalendarShareBasket>();
  QSignalSpy opened(view.get(), &EventListView::entryActivated);
  ASSERT_TRUE(view->shareCheckboxRect("gym"));
  EXPECT_FALSE(view->shareCheckboxRect("untitled"));

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->shareCheckboxRect("gym")->center().toPoint());
  ASSERT_EQ(basket.count(), 1);
  EXPECT_EQ(basket.items().first()->id, "gym");
  // The rest of the row toggles too: the to-do goes in as a to-do.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect("report")->center().toPoint() + QPoint(80, 0));
  ASSERT_EQ(basket.count(), 2);
  // By start: the to-do at 10:00 comes first.
  EXPECT_NE(dynamic_cast<const TodoItem*>(basket.items().first().get()), nullptr);
  ASSERT_EQ(usage->events.size(), 2);
  EXPECT_EQ(usage->events[1].first, "action_share_add_to_basket");
  EXPECT_EQ(usage->events[1].second["source"], "list_selection");
  EXPECT_EQ(usage->events[1].second["item_type"], "todo");
  EXPECT_EQ(usage->events[1].second["basket_count"], 2);
  EXPECT_EQ(usage->events[1].second["item_count"], 1);
  EXPECT_TRUE(opened.isEmpty());
  saveScreenshot(view.get(), "agenda_share_selection_light", f.engine->get<ThemeProvider>().scheme().surface);

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->shareCheckboxRect("gym")->center().toPoint());
  EXPECT_EQ(basket.count(), 1);
  EXPECT_EQ(usage->events.last().first, "action_share_remove_from_basket");
  EXPECT_EQ(usage->events.last().second["item_type"], "event");
  EXPECT_EQ(usage->events.last().second["basket_count"], 1);

  // A row that cannot be shared opens as usual.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect("untitled")->center().toPoint());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(basket.count(), 1);
  // The circle keeps its own tap in this mode.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->completionCircleRect("report")->center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return f.todos().getTodoById("report")->isCompleted; }));
  EXPECT_EQ(basket.count(), 1);
  // A clear elsewhere (the share sent) unticks every row.
  basket.clear();
  EXPECT_EQ(basket.count(), 0);
}

// Rows with their circles, open and done, and the share checkboxes, in both themes.
// The texts a paint draws, as the painter hands them on (no pixels).
class TextRecorder final : public QPaintDevice {
 public:
  explicit TextRecorder(QSize size) : _size(size) {}
  QStringList drawn;
  QList<qreal> rights;  // where each run ends, in the device's pixels
  QPaintEngine* paintEngine() const override { return &_engine; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return _size.width();
      case PdmHeight: return _size.height();
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      default: return 0;
    }
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    explicit Engine(TextRecorder& owner) : QPaintEngine(QPaintEngine::AllFeatures), _owner(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Lines (a mark's underline) and shapes leave no record; the defaults call each other for ever.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      _owner.drawn << item.text();
      _owner.rights << at.x() + item.width();
    }
    Type type() const override { return QPaintEngine::User; }

   private:
    TextRecorder& _owner;
  };
  QSize _size;
  mutable Engine _engine{*this};
};

// A searched row's title or detail too wide for the row ends in "…" inside it and
// keeps its marks before the cut. It was elided before the marks were set bold,
// so the bold text ran past the row and its "…" was cut off.
TEST(EventListViewRows, ASearchedLineTooWideEndsInAnEllipsisInsideTheRow) {
  AgendaFixture f;
  QFont font = QApplication::font();
  font.setPixelSize(15);
  // Latin letters: their bold face is wider (a Chinese fallback face's often is not).
  const QString title = q("Review of the quarterly release plan with the whole design team before launch");
  // `mark`: a run drawn on its own, as a marked stretch is (or, with `markShown`
  // false, never drawn so).
  const struct {
    const char* name;
    QString search;
    QString mark;
    bool markShown;
  } cases[] = {
      {"marks before the cut", q("Review quarterly release"), q("Review"), true},
      {"the whole line marked", title, QString(), true},
      {"a mark past the cut", q("launch"), q("launch"), false},
      {"no search", QString(), q("Review"), false},
  };
  const QRectF row(10, 0, 200, 22);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextRecorder recorder(QSize(400, 40));
    {
      QPainter painter(&recorder);
      paintHighlightedLine(painter, row, title, c.search, font, Qt::black);
    }
    const QString shown = recorder.drawn.join(QString());
    ASSERT_FALSE(recorder.drawn.isEmpty());
    EXPECT_TRUE(shown.endsWith(q("…"))) << shown.toStdString();
    for (qreal right : recorder.rights) EXPECT_LE(right, row.right() + 0.5) << shown.toStdString();
    if (!c.mark.isEmpty()) EXPECT_EQ(recorder.drawn.contains(c.mark), c.markShown) << recorder.drawn.join(u'|').toStdString();
  }
}

// A row draws its detail line from a bounded start of the text, however long
// the text is (an imported event's description of 20 MB): past that start
// nothing is measured for the ellipsis, so a text that only shows after it
// (here behind 2 048 zero-width spaces) is not drawn.
TEST(EventListViewRows, ARowDrawsItsDetailFromABoundedStartOfTheText) {
  AgendaFixture f;
  const QChar hidden(0x200B);
  ASSERT_EQ(QFontMetricsF(QApplication::font()).horizontalAdvance(QString(64, hidden)), 0.0)
      << "zero-width spaces take no room in this font";
  const QString description = QString(2048, hidden) + q("尾声") + QString(20 * 1024 * 1024, u'x');
  auto e = f.add("long", q("导入的长会议"), DateTime::local(2025, 6, 11, 10));
  e->description = description;
  e->location = q("会议室");
  const auto view = f.show(DateTime::local(2025, 6, 11));
  TextRecorder recorder(view->size());
  view->render(&recorder);
  ASSERT_TRUE(recorder.drawn.join(u'|').contains(q("导入的长会议"))) << recorder.drawn.join(u'|').left(200).toStdString();
  for (const QString& text : recorder.drawn) {
    EXPECT_LE(text.size(), 1024) << "a line drawn from the whole text";
    EXPECT_FALSE(text.contains(q("尾声"))) << "the text past the row's bounded start was measured";
  }
}

TEST(EventListViewRows, Screenshots) {
  for (bool dark : {false, true}) {
    for (bool selecting : {false, true}) {
      TodoAgendaFixture f(dark);
      addWeek(f);
      TodoItem done = agendaTodo("done", q("交电费"), DateTime::local(2025, 6, 11, 9));
      done.isCompleted = true;
      f.addTodo(done);
      f.addTodo(agendaTodo("report", q("写周报"), DateTime::local(2025, 6, 11, 10)));
      auto view = f.show(DateTime::local(2025, 6, 11), {420, 640}, {.shareSelectionMode = selecting});
      if (selecting) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect("gym")->center().toPoint());
        ASSERT_EQ(f.engine->get<CalendarShareBasket>().count(), 1);
      }
      // A refresh of the store that reaches the list after it opened loads the rows again.
      EXPECT_TRUE(waitUntil([&] { return view->rowShowsCompleted("done"); }));
      saveScreenshot(view.get(),
                     QStringLiteral("agenda_rows%1_%2").arg(selecting ? "_selecting" : "", dark ? "dark" : "light"),
                     f.engine->get<ThemeProvider>().scheme().surface);
    }
  }
}

// An event kept in its own zone is listed at its local time, under its local
// day: 09:00 in Tokyo is 08:00 in Shanghai, 20:00 the day before in New York.
TEST(EventListView, ZonedEventsShowAtTheirLocalTime) {
  AgendaFixture f;
  auto e = f.add("tokyo", q("东京电话"), DateTime::local(2025, 6, 11, 9), 60);
  e->startTimezone = QStringLiteral("Asia/Tokyo");
  e->endTimezone = QStringLiteral("Asia/Tokyo");
  const DateTime local = DateTime::utc(2025, 6, 11, 0, 0).toLocal();
  auto view = f.show(local);
  const auto place = view->controller().groups().find("tokyo");
  ASSERT_TRUE(place);
  EXPECT_EQ(view->controller().groups().sortedKeys().at(place->group), agendaDayKey(local));
  const Event shown = view->controller().groups().group(agendaDayKey(local)).at(place->row);
  EXPECT_EQ(shown.start.hour(), local.hour());
  // Not a whole hour in a zone half an hour off (Lord Howe, India, Adelaide).
  const QString hhmm =
      QStringLiteral("%1:%2").arg(local.hour(), 2, 10, QChar(u'0')).arg(local.minute(), 2, 10, QChar(u'0'));
  EXPECT_TRUE(agendaRowTimeText(shown).startsWith(hhmm)) << agendaRowTimeText(shown).toStdString();
}

TEST(EventListView, EmptyStoreShowsTheEmptyState) {
  AgendaFixture f;
  f.fakes.calendars->categories["default_category_solar_term"].isEnabled = false;  // nothing built in either
  auto& m = f.manager();
  m.loadFromList({});
  EventListView view(*f.engine, DateTime::local(2025, 6, 11));
  view.resize(420, 400);
  view.show();
  ASSERT_TRUE(waitUntil([&] { return view.controller().windowReady(); }));
  // The requested day keeps an empty group on first display; a refresh
  // without a jump searches, finds nothing and shows "暂无日程".
  view.updateUI(std::nullopt, false, true);
  ASSERT_TRUE(waitUntil([&] { return view.controller().windowReady(); }));
  EXPECT_TRUE(view.controller().groups().isEmpty());
  saveScreenshot(&view, "agenda_empty_light", f.engine->get<ThemeProvider>().scheme().surface);
  f.engine->get<ThemeProvider>().setChoice(2, "default");
  drainEvents(10);
  saveScreenshot(&view, "agenda_empty_dark", f.engine->get<ThemeProvider>().scheme().surface);
}

TEST(EventListView, DarkScreenshot) {
  AgendaFixture f(true);
  addWeek(f);
  auto view = f.show(DateTime::local(2025, 6, 9));
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 100);
  drainEvents(10);
  saveScreenshot(view.get(), "agenda_sticky_dark", f.engine->get<ThemeProvider>().scheme().surface);
}

}  // namespace event_list_view_test
