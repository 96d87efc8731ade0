#include "ai/context/ai_chat_manager.h"
#include "ai/context/ai_recent_entity.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/todo_item.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "note/note_item.h"
#include "record/record_item.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString memText(const char* s) { return QString::fromUtf8(s); }

struct ChatBench {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2025, 3, 10, 2).microsecondsSinceEpoch());
  Engine engine{Engine::Options{.clock = clock}};
  AIChatMemory& chat = engine.get<AIChatManager>().currentSession();

  AIChatMessagePtr say(const char* text, bool user = true) {
    auto m = chat.makeMessage(MessageType::text, QString::fromUtf8(text), user);
    chat.addMessage(m);
    return m;
  }
};

std::shared_ptr<const CalendarItem> memEvent(const QString& id, const QString& title) {
  CalendarEventFields fields;
  fields.id = id;
  fields.title = title;
  return std::make_shared<CalendarEvent>(CalendarEvent(fields));
}

}  // namespace

TEST(AIChatMemory, TheStatusSlotAndSignals) {
  ChatBench b;
  QSignalSpy changed(&b.chat, &AIChatMemory::messagesChanged);
  QSignalSpy busy(&b.chat, &AIChatMemory::busyChanged);
  b.say("明天有什么安排");
  auto status = b.chat.makeMessage(MessageType::text, memText("已识别到需求，开始处理..."), false, true);
  b.chat.updateAiStatusMessage(status, true);
  EXPECT_EQ(b.chat.lastAiMessageIndex, 1);
  EXPECT_TRUE(b.chat.busy());
  auto answer = b.chat.makeMessage(MessageType::text, memText("明天10点周会"));
  b.chat.updateAiStatusMessage(answer, true);  // overwrites the status line
  EXPECT_EQ(b.chat.messages().size(), 2);
  EXPECT_EQ(b.chat.messages()[1], answer);
  EXPECT_FALSE(b.chat.busy());
  EXPECT_EQ(busy.count(), 2);  // on and off, once each
  EXPECT_EQ(changed.count(), 3);

  // A stale index (past the end) appends and moves to the new message; a user message there is not overwritten.
  b.chat.lastAiMessageIndex = 9;
  b.chat.updateAiStatusMessage(b.chat.makeMessage(MessageType::text, memText("a")), true);
  EXPECT_EQ(b.chat.lastAiMessageIndex, 2);
  b.chat.lastAiMessageIndex = 0;
  b.chat.updateAiStatusMessage(b.chat.makeMessage(MessageType::text, memText("b")), true);
  EXPECT_EQ(b.chat.messages().size(), 4);
  EXPECT_EQ(b.chat.messages()[0]->text, memText("明天有什么安排"));

  // A card edits its message's extra in place and finds it again by its id.
  auto card = b.chat.makeMessage(MessageType::todoList, memText("待办"), false, false, Json{{"todos", Json::array()}});
  b.chat.addMessage(card);
  const quint64 id = card->id;
  b.chat.messageById(id)->extra["todos"].push_back(Json{{"id", "t1"}, {"title", "写周报"}});
  const int before = int(changed.count());
  b.chat.notifyMessageChanged(b.chat.messageById(id));
  EXPECT_EQ(changed.count(), before + 1);
  b.chat.notifyMessageChanged(b.chat.makeMessage(MessageType::text, memText("不在列表里")));
  EXPECT_EQ(changed.count(), before + 1);
}

TEST(AIChatMemory, HistoryLeavesOutWhatIsNoConversation) {
  ChatBench b;
  b.say("你好");
  b.chat.addMessage(b.chat.makeMessage(MessageType::text, memText("已识别到需求，开始处理..."), false));
  b.chat.addMessage(b.chat.makeMessage(MessageType::text, memText("发现了 2个独立需求，帮你依次处理..."), false));
  b.chat.addMessage(b.chat.makeMessage(MessageType::markdown, memText("有文字"), false, false, Json{{"markdownData", ""}}));
  b.chat.addMessage(b.chat.makeMessage(MessageType::markdown, memText("x"), false, false, Json{{"markdownData", "**周会**  在\n10点"}}));
  b.chat.addMessage(b.chat.makeMessage(MessageType::text, memText("出错了"), false, false, Json{{"isError", true}}));
  b.chat.addMessage(b.chat.makeMessage(MessageType::navLink, memText("去看看"), false));
  b.chat.addMessage(b.chat.makeMessage(MessageType::text, QString(), false));
  b.chat.addMessage(b.chat.makeMessage(MessageType::image, QString(), true, false, Json{{"imagePath", "/x.png"}}));
  b.chat.addMessage(b.chat.makeMessage(MessageType::todoList, memText("找到待办"), false, false,
                                       Json{{"todos", Json::array({Json{{"id", "t1"}, {"title", "写周报"}}})}}));
  b.chat.addMessage(b.chat.makeMessage(MessageType::eventCardList, memText("找到日程"), false, false,
                                       Json{{"events", Json::array({Json{{"id", "e1"}, {"title", "周会"}}, Json{{"id", 7}, {"title", "复盘"}}})}}));
  b.say("再来一次");
  b.chat.addMessage(b.chat.makeMessage(MessageType::text, memText("生成中"), false, true));
  const Json history = b.chat.getChatHistory(memText("再来一次"), 10, 240);
  EXPECT_EQ(history, Json::parse(R"x([
    {"role":"user","content":"你好"},
    {"role":"assistant","content":"**周会** 在 10点"},
    {"role":"assistant","content":"找到待办 1. 写周报 (id=t1)"},
    {"role":"assistant","content":"找到日程 1. 周会 (id=e1); 2. 复盘 (id=7)"}])x"));
  // The input sent twice: only what came before the later copy; an unknown input takes the whole list.
  EXPECT_EQ(b.chat.getChatHistory(memText("你好"), 10, 240).size(), 0u);
  EXPECT_EQ(b.chat.getChatHistory(memText("新问题"), 10, 240).size(), 5u);
  EXPECT_EQ(b.chat.getChatHistory(memText("新问题"), 2, 240).size(), 2u);
  // The cut: exactly the limit stays whole, one more gets "...".
  ChatBench c;
  c.say("12345");
  c.say("123456");
  const Json cut = c.chat.getChatHistory(memText("新"), 10, 5);
  EXPECT_EQ(json::getString(cut[0], "content"), memText("12345"));
  EXPECT_EQ(json::getString(cut[1], "content"), memText("12345..."));
}

TEST(AIChatMemory, EntitiesAndTheSnapshot) {
  ChatBench b;
  for (int i = 0; i < 60; ++i) b.chat.rememberEntity(AIRecentEntity::calendarItem(*memEvent(QString::number(i), "e"), "create", DateTime::now(b.engine.clock())));
  EXPECT_EQ(b.chat.recentEntities().size(), 48);
  EXPECT_EQ(b.chat.recentEntities().first().id, memText("59"));
  b.chat.rememberEntity(AIRecentEntity::calendarItem(*memEvent("30", "again"), "update", DateTime::now(b.engine.clock())));
  EXPECT_EQ(b.chat.recentEntities().size(), 48);
  EXPECT_EQ(b.chat.recentEntities().first().title, memText("again"));

  ChatBench s;
  s.say("明天开会吗");
  s.chat.addMessage(s.chat.makeMessage(MessageType::text, memText("明天10点周会"), false));
  TodoItemFields todo;
  todo.id = "t1";
  todo.title = "  写周报 ";
  todo.location = QStringLiteral("会议室");
  todo.description = QStringLiteral("  ");
  todo.start = DateTime::local(2025, 3, 11, 9);
  s.chat.rememberCalendarItems({std::make_shared<TodoItem>(TodoItem(todo))}, "create");
  const QList<AIRecentEntity> recent = s.chat.getRecentEntities(10, 45);
  ASSERT_EQ(recent.size(), 2);
  EXPECT_EQ(recent[0].entityType, memText("query_result"));
  EXPECT_EQ(recent[0].relatedIds, QStringList{"t1"});
  EXPECT_EQ(recent[1].entityType, memText("todo"));
  EXPECT_EQ(recent[1].preview, memText("地点:会议室 | 2025-03-11T09:00:00.000"));
  const AISessionContextSnapshot snapshot = s.chat.buildSessionContextSnapshot(45, memText("新问题"));
  EXPECT_EQ(snapshot.sessionSummary,
            memText("用户:明天开会吗 | AI:明天10点周会\nrecent_entities:query_result:最近操作的事项(  写周报 ) | "
                    "todo:写周报(地点:会议室 | 2025-03-11T09:00:00.000)"));
  EXPECT_EQ(snapshot.toJsonMap()["recent_entities"][0]["payload"]["target_entity_type"], "");
  EXPECT_FALSE(snapshot.toJsonMap()["recent_entities"][1].contains("related_ids"));
  // An hour later a 45-minute window holds nothing.
  s.clock->advanceMillis(60 * 60 * 1000);
  EXPECT_TRUE(s.chat.getRecentEntities(10, 45).isEmpty());

  // Notes and records as entities.
  NoteItem note(memText("<p>第一章\n  读完</p>"), memText("   "), DateTime::local(2025, 3, 1));
  note.id = 12;
  const AIRecentEntity n = AIRecentEntity::noteItem(note, "create_note", DateTime::local(2025, 3, 1));
  EXPECT_EQ(n.title, memText("未命名便签"));
  EXPECT_EQ(n.id, memText("12"));
  RecordItem run;
  run.id = 3;
  run.name = memText("跑步");
  run.value = memText("5");
  run.unit = memText("km");
  EXPECT_EQ(AIRecentEntity::recordItem(run, "create_record", DateTime::local(2025, 3, 1)).preview, memText("5km"));
  run.value.clear();
  EXPECT_EQ(AIRecentEntity::recordItem(run, "create_record", DateTime::local(2025, 3, 1)).preview, QString());
}

TEST(AIChatMemory, ClearingDeletesOnlyWhatTheAppWrote) {
  QTemporaryDir dir;
  const auto touch = [&dir](const char* name) {
    QFile f(dir.filePath(QString::fromUtf8(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return f.fileName();
  };
  ChatBench b;
  const QString pasted = touch("pasted.png"), picked = touch("picked.png"), voice = touch("voice.m4a");
  AIChatMemory& other = b.engine.get<AIChatManager>().getSession(memText("second"));
  const QString otherPasted = touch("other.png");
  b.chat.addMessage(b.chat.makeMessage(MessageType::image, {}, true, false, Json{{"imagePath", pasted}, {"isTemp", true}}));
  b.chat.addMessage(b.chat.makeMessage(MessageType::image, {}, true, false, Json{{"imagePath", picked}, {"isTemp", false}}));
  b.chat.addMessage(b.chat.makeMessage(MessageType::voice, {}, true, false, Json{{"voicePath", voice}, {"duration", 3}}));
  b.chat.addMessage(b.chat.makeMessage(MessageType::voice, {}, true, false, Json{{"voicePath", dir.filePath("gone.m4a")}}));
  b.chat.rememberQueryResult("p", "query", "t");
  b.chat.addImportedEvents({memEvent("e1", "周会")});
  other.addMessage(other.makeMessage(MessageType::image, {}, true, true, Json{{"imagePath", otherPasted}, {"isTemp", true}}));
  EXPECT_TRUE(other.busy());
  EXPECT_EQ(b.engine.get<AIChatManager>().allSessionIds(), (QStringList{"default", "second"}));

  b.engine.get<AIChatManager>().clearAllSessionFiles();
  EXPECT_FALSE(QFile::exists(pasted));
  EXPECT_TRUE(QFile::exists(picked));
  EXPECT_FALSE(QFile::exists(voice));
  EXPECT_FALSE(QFile::exists(otherPasted));
  EXPECT_TRUE(b.chat.messages().isEmpty());
  EXPECT_TRUE(b.chat.recentEntities().isEmpty());
  EXPECT_TRUE(b.chat.getImportedEventsByTime(60).isEmpty());
  EXPECT_FALSE(b.chat.lastAiMessageIndex);
  EXPECT_FALSE(other.busy());
}

TEST(AIChatMemory, ImportedItemsByTime) {
  ChatBench b;
  b.chat.addImportedEvents({memEvent("e1", "周会"), memEvent("e2", "复盘")});
  b.clock->advanceMillis(20 * 60 * 1000);
  b.chat.addImportedEvents({memEvent("e3", "午饭")});
  EXPECT_EQ(b.chat.getImportedEventsByTime(10).size(), 1);
  EXPECT_EQ(b.chat.getImportedEventsByTime(30).size(), 3);
  b.chat.updateImportedEvent(memEvent("e1", "周会（改）"));
  EXPECT_EQ(b.chat.getImportedEventsByTime(30).first()->title, memText("周会（改）"));
  b.chat.removeImportedEventsByIds({"e1", "e3"});
  EXPECT_EQ(b.chat.getImportedEventsByTime(30).size(), 1);
  for (const AIRecentEntity& e : b.chat.recentEntities()) EXPECT_NE(e.id, memText("e1"));
}
