// The AI tidy-up of recognised courses: which courses are sent, and how a reply
// is checked against the cell text before anything of it is applied.

#include "course/import/course_ai_recognition.h"

#include "ai/service/ai_service.h"
#include "engine/engine.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

namespace {

CourseOcrDraft draft(const QString& source, const QString& name, const QString& teacher = {},
                     const QString& location = {}, const QString& notes = {}) {
  CourseOcrDraft d;
  d.source = source;
  d.name = name;
  d.teacher = teacher;
  d.location = location;
  d.notes = notes;
  d.meetings = {CourseOcrMeetingDraft{1, 1, 2, "1111", location}, CourseOcrMeetingDraft{3, 3, 3, "1111", "B2"}};
  return d;
}

}  // namespace

TEST(CourseAIRecognition, OnlyCellsWithLeftoversAreSent) {
  EXPECT_FALSE(CourseAIRecognition::needsCleanup(draft("高等数学\n张三老师\nA101\n1-16周", "高等数学", "张三", "A101")));
  EXPECT_TRUE(CourseAIRecognition::needsCleanup(draft("数学 实验", "数学", {}, {}, "实验")));
  EXPECT_TRUE(CourseAIRecognition::needsCleanup(draft("数学 (A) 101", "数学 (A)")));
  EXPECT_TRUE(CourseAIRecognition::needsCleanup(draft("英语 王 二楼东", "英语")));
  EXPECT_FALSE(CourseAIRecognition::needsCleanup(draft({}, "英语 王")));
  CourseOcrImportResult result;
  for (int i = 0; i < 62; ++i)
    result.drafts << (i == 1 ? draft("体育", "体育") : draft(QStringLiteral("课%1 备注").arg(i), QStringLiteral("课%1").arg(i), {}, {}, "备注"));
  const auto [payload, ids] = CourseAIRecognition::requestFor(result);
  EXPECT_EQ(payload["mode"], "text");
  EXPECT_EQ(payload["cleanupBudgetMs"], 5000);
  ASSERT_EQ(payload["courses"].size(), 60u);
  EXPECT_EQ(payload["courses"][1]["id"], "c2");  // c1 needed nothing
  EXPECT_FALSE(ids.contains(QStringLiteral("c61")));
}

TEST(CourseAIRecognition, NotesLoseTheCoursesOwnTexts) {
  const auto c = draft("", "高等数学", "张三", "教学楼A101");
  EXPECT_EQ(CourseAIRecognition::cleanAssignedNotes("教师：张三 · 实验课", c), QStringLiteral("实验课"));
  EXPECT_EQ(CourseAIRecognition::cleanAssignedNotes("高 等 数 学，教室：教学楼 A101", c), QString());
  EXPECT_EQ(CourseAIRecognition::cleanAssignedNotes("教学楼A 单独", c, "教学楼A"), QStringLiteral("单独"));
  EXPECT_EQ(CourseAIRecognition::cleanAssignedNotes("张三丰", c), QStringLiteral("张三丰"));
}

TEST(CourseAIRecognition, RepliesAreGroundedInTheCellText) {
  CourseOcrImportResult result;
  result.drafts = {draft("高等 数学（101） 王老师 小班", "高等 数学（101）", {}, "101", "小班"),
                   draft("英语 李四 二楼", "英语 李四", {}, {}, "二楼")};
  const QSet<QString> sent{"c0", "c1"};
  const Json reply = Json::parse(R"({"courses": [
      {"id": "c0", "name": "高等数学", "teacher": "王", "location": "101", "notes": "小班"},
      {"id": "c1", "name": "英语", "teacher": "赵六", "location": "", "notes": ""}]})");
  const auto applied = CourseAIRecognition::applyCleanup(result, reply, sent);
  ASSERT_TRUE(applied.result) << applied.error.toStdString();
  const auto& math = applied.result->drafts[0];
  EXPECT_EQ(math.name, QStringLiteral("高等数学"));
  EXPECT_EQ(math.teacher, QStringLiteral("王"));
  EXPECT_EQ(math.notes, QStringLiteral("小班"));
  const auto& english = applied.result->drafts[1];
  EXPECT_EQ(english.name, QStringLiteral("英语"));
  EXPECT_EQ(english.teacher, QString());  // 赵六 is not in the cell
  EXPECT_EQ(applied.result->warnings, QStringList{CourseAIRecognition::unsureWarning});
  // The original result is untouched.
  EXPECT_EQ(result.drafts[0].name, QStringLiteral("高等 数学（101）"));

  // A room made longer: meetings in the old room (or none) follow, others keep theirs.
  CourseOcrImportResult room;
  room.drafts = {draft("物理 教学楼A101 教学楼A", "物理", {}, "101", "教学楼A")};
  const auto moved = CourseAIRecognition::applyCleanup(
      room, Json::parse(R"({"courses": [{"id": "c0", "name": "物理", "teacher": "", "location": "教学楼A101", "notes": ""}]})"),
      {"c0"});
  ASSERT_TRUE(moved.result);
  EXPECT_EQ(moved.result->drafts[0].location, QStringLiteral("教学楼A101"));
  EXPECT_EQ(moved.result->drafts[0].meetings[0].location, QStringLiteral("教学楼A101"));
  EXPECT_EQ(moved.result->drafts[0].meetings[1].location, QStringLiteral("B2"));
  EXPECT_EQ(moved.result->drafts[0].notes, QString());
  EXPECT_TRUE(moved.result->warnings.isEmpty());

  // Refused replies.
  const std::pair<const char*, const char*> bad[] = {
      {R"({"courses": {}})", "课程整理结果无效"},
      {R"({"courses": [{"id": "c0", "name": "a"}, {"id": "c0", "name": "b"}]})", "课程整理对象不一致"},
      {R"({"courses": [{"id": "c9", "name": "a"}]})", "课程整理对象不一致"},
      {R"({"courses": ["c0"]})", "课程整理对象不一致"}};
  for (const auto& [text, error] : bad)
    EXPECT_EQ(CourseAIRecognition::applyCleanup(result, Json::parse(text), sent).error, QString::fromUtf8(error)) << text;
  // A reply that leaves out a course that was sent is unsure too.
  const auto partial = CourseAIRecognition::applyCleanup(
      result, Json::parse(R"({"courses": [{"id": "c0", "name": "高等数学", "teacher": "", "location": "", "notes": ""}]})"),
      sent);
  ASSERT_TRUE(partial.result);
  EXPECT_EQ(partial.result->warnings, QStringList{CourseAIRecognition::unsureWarning});
}

TEST(CourseAIRecognition, ReplyText) {
  EXPECT_TRUE(CourseAIRecognition::replyObject("```json\n{\"courses\": []}\n```"));
  EXPECT_TRUE(CourseAIRecognition::replyObject("  {\"courses\": []} "));
  QString error;
  EXPECT_FALSE(CourseAIRecognition::replyObject("{\"error\": \"额度已用完\"}", &error));
  EXPECT_EQ(error, QStringLiteral("额度已用完"));
  EXPECT_FALSE(CourseAIRecognition::replyObject("[1, 2]"));
  EXPECT_FALSE(CourseAIRecognition::replyObject("not json"));
}

// Without an AI address the clean-up keeps the recognised table and says the
// tidy-up was not available; nothing waits on a server.
TEST(CourseAIRecognition, WithoutAnAddressTheTableIsKept) {
  Engine engine(Engine::Options{});
  const AIService service(engine, {});
  CourseOcrImportResult result;
  result.drafts = {draft("高等 数学（101） 王老师 小班", "高等 数学（101）", {}, "101", "小班")};
  std::optional<CourseOcrImportResult> done;
  QObject context;
  CourseAIRecognition(service).enhance(result, {}, &context, [&done](CourseOcrImportResult r) { done = std::move(r); });
  ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
  ASSERT_EQ(done->drafts.size(), 1);
  EXPECT_EQ(done->drafts[0].name, QStringLiteral("高等 数学（101）"));
  EXPECT_EQ(done->warnings.last(), CourseAIRecognition::unavailableWarning);
}
