#include "ai/panel/ui/cards/ai_cards.h"

#include "ai/entry/ai_floating_button.h"
#include "ai/local/ai_create_fallbacks.h"
#include "ai/panel/ai_intent_answers.h"
#include "ai/panel/ai_local_data.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ai_panel_texts.h"
#include "ai/panel/ui/cards/ai_card_kit.h"
#include "ai/panel/ui/cards/ai_write_preview_card.h"
#include "ai/panel/ui/cards/event_card_list.h"
#include "ai/panel/ui/cards/event_list_delete.h"
#include "ai/panel/ui/cards/event_list_import.h"
#include "ai/panel/ui/cards/leave_plan_widget.h"
#include "ai/panel/ui/cards/record_list_import.h"
#include "ai/panel/ui/cards/special_day_chat_card.h"
#include "ai/panel/ui/cards/todo_checklist_import.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_spaced_text.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_item.h"
#include "calendar/ui/event_import_dialog.h"
#include "engine/engine.h"
#include "todo/todo_manager.h"
#include "utils/log.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString cardsText(const char* s) { return QString::fromUtf8(s); }

// The card under the message's text as a heading (none for an empty text).
QWidget* cardsWithHeading(Engine& engine, const QString& heading, QWidget* card, QWidget* parent) {
  if (heading.isEmpty()) return card;
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  // 14 points, semi-bold, at a line height of 1.5.
  QLabel* title = AiCardKit::label(engine, {}, 14, 600, engine.get<ThemeProvider>().scheme().onSurface, box);
  title->setTextFormat(Qt::RichText);
  title->setText(ovSpacedTextHtml(heading, 150, title->font()));
  title->setAccessibleName(heading);
  title->setObjectName(QStringLiteral("ai_card_heading"));
  col->addWidget(title);
  card->setParent(box);
  col->addWidget(card);
  return box;
}

QWidget* cardsLocalPlan(Engine& engine, const AiCardKit::MessageRef& ref, const Json& plan, QWidget* parent) {
  const QString domain = json::getString(plan, "domain");
  const QString title = (json::getString(plan, "operation") == QLatin1String("delete") ? cardsText("删除") : cardsText("修改")) +
                        (domain == QLatin1String("note") ? cardsText("便签") : cardsText("追踪记录"));
  const QString summary = describeLocalPlan(plan);
  auto confirm = [&engine, ref]() -> QCoro::Task<AiResult<Json>> {
    auto data = std::make_shared<AILocalData>(engine);
    QCoro::Task<AILocalData::Applied> applying = data->apply(ref.extra().value("localDataPlan", Json::object()));
    const AILocalData::Applied applied = co_await applying;
    // A plan partly written keeps what it wrote, so a second confirm writes only the rest.
    ref.write([&applied](Json& extra) {
      Json plan = applied.plan;
      if (applied.error) plan["applied"] = false;
      extra["localDataPlan"] = plan;
    });
    if (applied.error) co_return AiResult<Json>{applied.error, Json()};
    co_return AiResult<Json>{std::nullopt, applied.result};
  };
  auto onApplied = [&engine, ref, domain, summary, title](const Json& result) {
    QStringList ids;
    for (const Json& id : result.value("ids", Json::array())) ids << AIPanelTexts::textOf(id);
    engine.get<AiPanelSession>().rememberLocalResult(domain, result.value("items", Json::array()),
                                                     QStringLiteral("manage_") + domain, summary,
                                                     title + cardsText("完成"), ids, ref.memory());
  };
  return new AIWritePreviewCard(engine, ref, QStringLiteral("localDataPlan"), title, summary, confirm, onApplied,
                                parent);
}

// The imported-items memo of the conversation that holds the card.
EventListImportWidget::Imported cardsImportedMemo(const AiCardKit::MessageRef& ref) {
  return [ref](const QList<std::shared_ptr<const CalendarItem>>& items) {
    if (AIChatMemory* memory = ref.memory()) memory->addImportedEvents(items);
  };
}

// A plan's events in the import view: a preview calendar where the user opens, changes or drops
// them, the target calendar and "导入". After an import the panel it stands in closes.
QWidget* cardsPlanImport(Engine& engine, const AiCardKit::MessageRef& ref, const Json& extra, QWidget* parent) {
  QList<CalendarEvent> planned;
  for (const auto& item : EventListImportWidget::decodeEvents(extra.value("events", Json::array())))
    if (auto e = std::dynamic_pointer_cast<CalendarEvent>(item)) planned << *e;
  EventImportWidget::Options options;
  if (const QString category = json::getString(extra, "suggestCategoryId"); !category.isEmpty())
    options.categoryId = category;
  options.onImported = [memo = cardsImportedMemo(ref)](const QList<EventPtr>& imported) {
    QList<std::shared_ptr<const CalendarItem>> items;
    for (const EventPtr& e : imported) items << e;
    memo(items);
  };
  // Changes made in the preview go into the message, which the chat builds the card from again.
  options.onEventsChanged = [ref](const QList<EventPtr>& events) {
    Json list = Json::array();
    for (const EventPtr& e : events) list.push_back(e->toJson());
    if (!ref.write([&list](Json& extra) { extra["events"] = std::move(list); }))
      logLine(QStringLiteral("EventImport 同步消息 extra 失败: ") + QStringLiteral("the message is gone"));
  };
  auto* card = new EventImportWidget(engine, planned, std::move(options), parent);
  card->setObjectName(QStringLiteral("ai_plan_import_card"));
  card->setFixedHeight(460);
  QObject::connect(card, &EventImportWidget::closeRequested, card, [&engine] {
    // On a later turn: the close takes the panel, and this card with it, away.
    QTimer::singleShot(0, &engine.get<AiFloatingButton>(), [&engine] { engine.get<AiFloatingButton>().closePopover(); });
  });
  return card;
}

QWidget* cardsCoursePlan(Engine& engine, const AiCardKit::MessageRef& ref, const Json& plan, QWidget* parent) {
  return AICourseActionCard::make(
      engine, ref, plan,
      [ref](const Json& result) {
        if (AIChatMemory* memory = ref.memory())
          memory->rememberQueryResult(describeCourseResult(result), QStringLiteral("manage_course"),
                                      cardsText("课程操作完成"), result, {}, QStringLiteral("course"));
      },
      parent);
}

}  // namespace

namespace AiCards {

std::optional<Body> build(Engine& engine, const AIChatMessagePtr& message, int width, QWidget* parent) {
  Q_UNUSED(width);
  AIChatMemory& memory = engine.get<AiPanelSession>().memory();
  const AiCardKit::MessageRef ref(&memory, message->id);
  const Json extra = message->extra.is_object() ? message->extra : Json::object();
  auto& events = engine.get<EventManager>();
  auto& todos = engine.get<TodoManager>();
  switch (message->type) {
    case MessageType::deleteConfirm: {
      auto* card = new EventListDeleteConfirmWidget(
          engine, ref, EventListDeleteConfirmWidget::decodeItems(extra.value("events", Json::array())), events, todos,
          [ref, &todos](const QStringList& deleted) {
            // A new message beside the card: it never takes another submission's place.
            if (AIChatMemory* memory = ref.memory())
              memory->appendMessage(memory->makeMessage(
                  MessageType::text, cardsText("已成功删除") + QString::number(deleted.size()) + cardsText("个日程/待办。")));
            todos.refresh();
          },
          parent);
      return Body{card, true};
    }
    case MessageType::markdown: {
      if (extra.contains("localDataPlan") && extra["localDataPlan"].is_object())
        return Body{cardsLocalPlan(engine, ref, extra["localDataPlan"], parent), false};
      if (extra.contains("coursePlan") && extra["coursePlan"].is_object())
        return Body{cardsCoursePlan(engine, ref, extra["coursePlan"], parent), false};
      if (extra.contains("leavePlanData"))
        if (std::optional<LeavePlanData> plan = LeavePlanCard::decode(extra["leavePlanData"]))
          return Body{new LeavePlanCard(engine, std::move(*plan), parent), true};
      return std::nullopt;
    }
    case MessageType::recordListImport: {
      auto* card = new RecordListImportWidget(
          engine, ref, RecordListImportWidget::decodeRecords(extra.value("records", Json::array())),
          [ref](const QList<RecordItem>&) {
            // Beside whatever runs now: a new message, the busy state untouched.
            if (AIChatMemory* memory = ref.memory())
              memory->appendMessage(memory->makeMessage(MessageType::navLink, cardsText("去看看追踪"), false, false,
                                                        Json{{"destination", "record"}}));
          },
          parent);
      return Body{cardsWithHeading(engine, message->text, card, parent), true};
    }
    case MessageType::eventListImport: {
      EventListImportWidget::Config config;
      config.events = EventListImportWidget::decodeEvents(extra.value("events", Json::array()));
      config.todoDrafts = EventListImportWidget::decodeTodos(extra.value("todoDrafts", Json::array()));
      config.importType = extra.value("importType", Json(0)) == Json(1) ? 1 : 0;
      config.suggestCategoryId = json::getString(extra, "suggestCategoryId");
      auto* card = new EventListImportWidget(engine, ref, std::move(config), cardsImportedMemo(ref), parent);
      return Body{cardsWithHeading(engine, message->text, card, parent), true};
    }
    case MessageType::specialEventCard: {
      auto* card = new SpecialDayChatCard(engine, extra.value("event", Json()), parent);
      return Body{cardsWithHeading(engine, message->text, card, parent), true};
    }
    case MessageType::eventCalendarImport: return Body{cardsPlanImport(engine, ref, extra, parent), true};
    case MessageType::todoList: {
      // Once the card wrote its drafts back they are the rows; before, the message's to-dos.
      const bool edited = extra.contains("todoDrafts");
      QList<TodoItem> todos;
      if (edited) {
        todos = EventListImportWidget::decodeTodos(extra["todoDrafts"]);
      } else {
        todos = EventListImportWidget::decodeTodos(extra.value("todos", Json::array()));
      }
      EventListImportWidget::Config config;
      for (const TodoItem& preview : buildTodoPreviewItems(todos, DateTime::now(engine.clock())))
        config.events << std::make_shared<TodoItem>(preview);
      config.todoDrafts = todos;
      config.importType = 1;
      config.showTypeSwitch = false;
      const bool dated = std::any_of(todos.begin(), todos.end(), [](const TodoItem& t) { return bool(t.start); });
      config.groupByDate = dated;
      config.showTimeColumn = dated;
      auto* card = new EventListImportWidget(engine, ref, std::move(config), cardsImportedMemo(ref), parent);
      return Body{cardsWithHeading(engine, message->text, card, parent), true};
    }
    case MessageType::eventCardList: {
      QList<std::shared_ptr<CalendarEvent>> list;
      for (const auto& item : EventListImportWidget::decodeEvents(extra.value("events", Json::array())))
        if (auto e = std::dynamic_pointer_cast<CalendarEvent>(item)) list << e;
      return Body{new EventCardListWidget(engine, list, events, todos, message->text, parent), true};
    }
    case MessageType::todoChecklist: {
      const QList<TodoItem> decoded = extra.contains("todoItem") && extra["todoItem"].is_object()
                                          ? EventListImportWidget::decodeTodos(Json::array({extra["todoItem"]}))
                                          : QList<TodoItem>{};
      if (decoded.isEmpty())
        return Body{AiCardKit::label(engine, cardsText("未识别到有效的分解任务"), 13, 400,
                                     engine.get<ThemeProvider>().scheme().onSurface, parent),
                    true};
      auto* card = new TodoChecklistImportWidget(engine, ref, decoded.first(), false,
                                                 [ref](const TodoItem& todo) {
                                                   if (AIChatMemory* memory = ref.memory())
                                                     memory->addImportedEvents({std::make_shared<TodoItem>(todo)});
                                                 },
                                                 parent);
      return Body{card, true};
    }
    default: return std::nullopt;
  }
}

}  // namespace AiCards
