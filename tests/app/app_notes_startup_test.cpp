// The real start-up loads the notes; dated notes join the calendar and the
// event search finds notes through the store.

#include "app/app_startup.h"
#include "calendar/event/event_manager.h"
#include "calendar/search/note_search_source.h"
#include "note/note_database.h"
#include "note/note_group_manager.h"
#include "note/note_manager.h"
#include "shell_test_support.h"
#include "todo/event_item_actions.h"
#include "wiring/note_install.h"

#include <gtest/gtest.h>

namespace {

QStringList noteIdsOn(EventManager& events, const DateTime& day) {
  QStringList out;
  for (const auto& item : events.getEventsInRange(day, day.addDays(1)))
    if (item->id.startsWith(QLatin1String("note_"))) out << item->id + ":" + item->title;
  return out;
}

TEST(AppNotesStartup, LoadsTheNotesAndShowsDatedOnesInTheCalendar) {
  ShellFixture f;
  // Notes written before the start-up, as a previous run left them.
  {
    NoteDatabase db(f.dir.path());
    bool opened = false;
    db.init([&](bool ok) { opened = ok; });
    ASSERT_TRUE(waitUntil([&] { return opened; }));
    NoteItem dated(QStringLiteral("<p>交房租</p>"), QString(), DateTime::local(2026, 3, 1, 8));
    dated.year = 2026;
    dated.month = 3;
    dated.day = 12;
    NoteItem undated(QStringLiteral("<p>随手记 关键词</p>"), QStringLiteral("随手记"), DateTime::local(2026, 3, 2, 8));
    std::optional<QList<qint64>> ids;
    db.createAll({dated, undated}, [&](QList<qint64> i, const QString&) { ids = i; });
    ASSERT_TRUE(waitUntil([&] { return ids.has_value(); }));
  }
  installNotes(f.engine);  // as the composition root does
  std::optional<QString> outcome;
  testing::internal::CaptureStdout();
  f.engine.get<AppStartup>().appInit([&](const QString& e) { outcome = e; });
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 15000));
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(*outcome, QString());
  EXPECT_NE(log.find("[_safeInit] NoteManager 初始化成功"), std::string::npos) << log;

  auto& notes = f.engine.get<NoteManager>();
  ASSERT_TRUE(notes.isLoaded());
  // The groups load after the notes, in the same step.
  EXPECT_TRUE(f.engine.get<NoteGroupManager>().isLoaded());
  EXPECT_EQ(notes.serverSupportsGroups ? notes.serverSupportsGroups() : true, false);
  ASSERT_EQ(notes.notes().size(), 2);
  const NotePtr dated = notes.notes().last();
  const NotePtr undated = notes.notes().first();
  auto& events = f.engine.get<EventManager>();
  EXPECT_EQ(noteIdsOn(events, DateTime::local(2026, 3, 12)),
            QStringList{"note_" + QString::number(dated->id) + ":便签"});

  // The search finds the undated note through the store.
  auto search = f.engine.get<EventSearchPorts>().notes;
  ASSERT_TRUE(search);
  bool ready = false;
  search->whenLoaded([&] { ready = true; });
  EXPECT_TRUE(ready);
  const auto snapshot = search->notesSnapshot();
  ASSERT_EQ(snapshot.size(), 2);
  EXPECT_TRUE(std::any_of(snapshot.begin(), snapshot.end(),
                          [](const NoteSearchRecord& r) { return r.plainText.contains("关键词"); }));

  // An undated edit leaves the calendar alone; a dated one refreshes it.
  const auto settle = [] { drainEvents(400); };
  settle();
  const int before = events.changeCounter();
  NoteChanges text;
  text.content = QStringLiteral("<p>新的内容</p>");
  bool saved = false;
  notes.updateFields(undated->id, text, {}, [&](std::optional<NoteItem> n, const QString&) { saved = n.has_value(); });
  ASSERT_TRUE(waitUntil([&] { return saved; }));
  settle();
  EXPECT_EQ(events.changeCounter(), before);

  auto& entries = f.engine.get<CalendarVirtualEntries>();
  ASSERT_TRUE(entries.setNoteDate);
  std::optional<bool> moved;
  entries.setNoteDate(undated->id, DateTime::local(2026, 3, 20), [&](bool ok) { moved = ok; });
  ASSERT_TRUE(waitUntil([&] { return moved.has_value(); }));
  EXPECT_TRUE(*moved);
  ASSERT_TRUE(waitUntil([&] { return events.changeCounter() > before; }, 3000));
  EXPECT_EQ(noteIdsOn(events, DateTime::local(2026, 3, 20)),
            QStringList{"note_" + QString::number(undated->id) + ":随手记"});
  EXPECT_TRUE(entries.noteExists(undated->id));
  EXPECT_FALSE(entries.isNoteLocked(undated->id));
  std::optional<bool> deleted;
  entries.deleteNote(dated->id, [&](bool ok) { deleted = ok; });
  ASSERT_TRUE(waitUntil([&] { return deleted.has_value(); }));
  EXPECT_FALSE(entries.noteExists(dated->id));
  EXPECT_TRUE(noteIdsOn(events, DateTime::local(2026, 3, 12)).isEmpty());
}

}  // namespace
