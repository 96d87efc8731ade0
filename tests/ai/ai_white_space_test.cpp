// The assistant's texts count as white space what the service's rules do:
// the ECMAScript set (the ideographic space, no-break and em spaces too), not
// only the ASCII blanks.

#include "ai/context/ai_recent_entity.h"
#include "ai/panel/ai_intent_answers.h"
#include "ai/panel/ai_life_answers.h"
#include "ai/panel/ai_panel_texts.h"
#include "ai/service/ai_service.h"
#include "note/note_item.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QString wsText(const char* s) { return QString::fromUtf8(s); }

TEST(AIWhiteSpace, EveryTextTakesTheWholeWhiteSpaceSet) {
  struct Case {
    const char* name;
    std::function<QString(const QString&)> apply;
    const char* in;
    const char* out;
  };
  const auto notePreview = [](const QString& plain) {
    NoteItem note(QStringLiteral("<p>") + plain + QStringLiteral("</p>"), wsText("周记"), DateTime::local(2025, 3, 1));
    note.id = 1;
    return AIRecentEntity::noteItem(note, "create_note", DateTime::local(2025, 3, 1)).preview;
  };
  const Case cases[] = {
      {"a note's preview", notePreview, "第一章\u3000\u3000读完\u00a0了", "第一章 读完 了"},
      {"a note's preview, ASCII blanks", notePreview, "第一章   读完", "第一章 读完"},
      {"a to-do text from the service", [](const QString& t) { return AIService::sanitizeTodoText(Json(t)); },
       "-\u3000写周报\u2003和\u3000\u3000总结", "写周报 和 总结"},
      {"a city name", [](const QString& t) { return AILifeAnswers::normalizeWeatherCityToken(t); }, "北\u3000京\u00a0市",
       "北京"},
      {"a memory preview", [](const QString& t) { return AIPanelTexts::memoryPreview(t); }, "早上\u3000\u3000开会", "早上 开会"},
      {"a record name", [](const QString& t) { return AIIntentAnswers::normalizeToken(t); }, "体\u3000重", "体重"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.apply(wsText(c.in)), wsText(c.out)) << c.name;
}

}  // namespace
