// The panel's handlers over the user's other data: special days, notes and
// records (asked about, created, or changed through checked plans), the date
// and work-day tools, checklists and the timetable; and the dispatch to them.
#include "ai/service/ai_context_policy.h"
#include "ai/panel/ai_course_coordinator.h"
#include "ai/panel/ai_intent_answers.h"
#include "ai/panel/ai_local_data.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ai_panel_texts.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "note/note_item.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "utils/log.h"

#include <QPointer>

namespace {

QString dataText(const char* text) { return QString::fromUtf8(text); }

QString dataDomainLabel(const QString& domain) {
  return domain == QLatin1String("note") ? dataText("便签") : dataText("追踪记录");
}

}  // namespace

// ---- Dispatch

QCoro::Task<> AiPanelSession::_handleOtherHalf(const AiPanelTurn& turnIn, const QString& domain) {
  const AiPanelTurn turn = turnIn;
  const QString& action = turn.action;
  QCoro::Task<> handled = [&]() -> QCoro::Task<> {
    if (domain == QLatin1String("note") || domain == QLatin1String("record"))
      return _handleLocalData(turn, domain, true, turn.context.recentEntities);
    if (domain == QLatin1String("course") || action == QLatin1String("manage_course")) return _handleCourse(turn, true);
    if (action == QLatin1String("query_course")) return _handleCourse(turn, false);
    if (action == QLatin1String("update") || action == QLatin1String("pending_update")) return _handleUpdateEvent(turn);
    if (action == QLatin1String("delete")) return _handleDeleteEvent(turn);
    if (action == QLatin1String("batch_delete")) return _handleBatchDeleteEvent(turn);
    if (action == QLatin1String("plan")) return _handlePlanEvent(turn);
    if (action == QLatin1String("summarize")) return _handleSummarizeEvent(turn);
    if (action == QLatin1String("conflict")) return _handleConflictEvent(turn);
    if (action == QLatin1String("query")) return _handleQueryEvent(turn);
    if (action == QLatin1String("generate_checklist") || action == QLatin1String("split_todo"))
      return _handleGenerateChecklist(turn);
    if (action == QLatin1String("create_record")) return _handleCreateRecord(turn);
    if (action == QLatin1String("query_record")) return _handleQueryRecord(turn);
    if (action == QLatin1String("create_note")) return _handleCreateNote(turn);
    if (action == QLatin1String("query_note")) return _handleQueryNote(turn);
    if (action == QLatin1String("query_birthday") || action == QLatin1String("query_anniversary") ||
        action == QLatin1String("query_countdown"))
      return _handleQuerySpecialEvents(turn);
    return _handleDateTool(turn);
  }();
  co_await handled;
}

// ---- Special days

QCoro::Task<> AiPanelSession::_handleQuerySpecialEvents(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(dataText("我来查查相关的特殊日期..."), true, false);
  const Json items = AIIntentAnswers::specialDayItems(_engine.get<EventManager>().getAllEvents(), turn.action,
                                                      _engine.get<CalendarManager>(),
                                                      DateTime::now(_engine.clock()).year());
  QCoro::Task<AiStreamedAnswer> streamed =
      _streamIntoStatus(turn.run, turn.run->service.querySpecialEvents(turn.text, items, turn.run->token, turn.conversation()));
  const AiStreamedAnswer answer = co_await streamed;
  if (!self) co_return;
  // Stopped by the user: this answer's own stop words replace the stop control's.
  if (answer.stopped) {
    if (_mayAnswerAfterStop(turn.run)) _finishAiLoadingWith(dataText("这次先停到这里"));
    co_return;
  }
  if (answer.error) {
    _finishAiLoadingWith(answer.error->isCancellation() ? dataText("这次先停到这里")
                                                         : dataText("查询失败：") + answer.error->text());
    co_return;
  }
  _finalizeStatusMarkdown(answer.text);
  static const QHash<QString, QPair<const char*, int>> links = {{QStringLiteral("query_birthday"), {"去看看全部生日", 0}},
                                                               {QStringLiteral("query_anniversary"), {"去看看全部纪念日", 1}},
                                                               {QStringLiteral("query_countdown"), {"去看看全部倒数日", 2}}};
  const auto link = links.value(turn.action, {"去看看全部倒数日", 2});
  _addFeatureNavLink(dataText(link.first), QStringLiteral("days_matter"), AIPanelTexts::extra({{"tab", link.second}}));
  _addLifeQueryActionHint(turn.nextActions());
}

// ---- Notes

QCoro::Task<> AiPanelSession::_handleCreateNote(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(dataText("我来帮你把这条便签整理一下..."), true, false);
  net::Await<AiResult<Json>> asked([&](std::function<void(AiResult<Json>)> answer) {
    turn.run->service.extractNoteParams(turn.text, turn.run->token, turn.conversation(), turn.context.noteData, this,
                                        std::move(answer));
  });
  const AiResult<Json> reply = co_await asked;
  if (!self || turn.run->stopped()) co_return;
  if (reply.error) {
    _finishAiLoadingWith(reply.error->isCancellation() ? AIPanelTexts::stopText()
                                                       : dataText("保存便签失败：") + reply.error->text());
    co_return;
  }
  if (!reply.value.is_object()) {
    _finishAiLoadingWith(dataText("便签解析失败，请重试。"));
    co_return;
  }
  const auto field = [&reply](const char* key) { return AIPanelTexts::textOf(reply.value.value(key, Json())).trimmed(); };
  QString title = field("title");
  const QString content = field("content");
  if (title.isEmpty() && content.isEmpty()) {
    _finishAiLoadingWith(dataText("没有识别到可保存的便签内容。"));
    co_return;
  }
  const QString body = content.isEmpty() ? title : content;
  const std::optional<DateTime> related = AIPanelTexts::parseYmd(field("related_date"));
  if (title.isEmpty()) title = body.section(u'\n', 0, 0).trimmed();
  NoteItem note(AIIntentAnswers::plainTextToNoteHtml(body), title, DateTime::now(_engine.clock()));
  note.tag = field("tag");
  if (related) {
    note.year = related->year();
    note.month = related->month();
    note.day = related->day();
  }
  AILocalData stores(_engine);
  QCoro::Task<QString> opened = stores.init();
  QString error = co_await opened;
  if (!self) co_return;
  std::optional<NoteItem> stored;
  if (error.isEmpty()) {
    net::Await<QPair<std::optional<NoteItem>, QString>> created(
        [this, note](std::function<void(QPair<std::optional<NoteItem>, QString>)> answer) {
          _engine.get<NoteManager>().create(note, [answer](std::optional<NoteItem> n, QString e) { answer({n, e}); });
        });
    const auto result = co_await created;
    if (!self) co_return;
    stored = result.first;
    error = result.second;
  }
  if (!error.isEmpty() || !stored) {
    _finishAiLoadingWith(dataText("保存便签失败：") + (error.isEmpty() ? dataText("便签未能保存") : error));
    co_return;
  }
  memory().rememberNoteItems({*stored}, QStringLiteral("create_note"));
  QString summary = stored->getPlainText().replace(u'\n', u' ').trimmed();
  if (summary.size() > 60) summary = summary.left(60) + QStringLiteral("...");
  QString markdown = dataText("### 已保存到便签\n- 标题：") + stored->title + u'\n';
  if (!stored->tag.isEmpty()) markdown += dataText("- 标签：") + stored->tag + u'\n';
  if (related) markdown += dataText("- 关联日期：") + AIPanelTexts::formatYmd(*related) + u'\n';
  if (!summary.isEmpty()) markdown += dataText("- 摘要：") + summary + u'\n';
  _finalizeStatusMarkdown(markdown.trimmed());
  _addFeatureNavLink(dataText("去看看便签"), QStringLiteral("note"));
}

QCoro::Task<> AiPanelSession::_handleQueryNote(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  QCoro::Task<> asked = _handleLocalData(turn, QStringLiteral("note"), false, Json::array());
  co_await asked;
  // The follow-up hint comes whatever the lookup showed, after the user's stop too.
  if (!self || (turn.run->stopped() && !_mayAnswerAfterStop(turn.run))) co_return;
  _addLifeQueryActionHint(turn.nextActions());
}

// ---- Records

QCoro::Task<> AiPanelSession::_handleCreateRecord(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(dataText("我来帮你把这条记录整理好..."), true, false);
  AILocalData stores(_engine);
  QCoro::Task<QString> opened = stores.init();
  const QString openError = co_await opened;
  if (!self || turn.run->stopped()) co_return;
  if (!openError.isEmpty()) {
    _finishAiLoadingWith(dataText("记录追踪失败：") + openError);
    co_return;
  }
  const QStringList names = _engine.get<RecordManager>().getAllCategoryNames();
  net::Await<AiResult<Json>> asked([&](std::function<void(AiResult<Json>)> answer) {
    turn.run->service.extractRecordParams(turn.text, turn.run->token, turn.conversation(), names,
                                          turn.context.recordData, this, std::move(answer));
  });
  const AiResult<Json> reply = co_await asked;
  if (!self || turn.run->stopped()) co_return;
  if (reply.error) {
    _finishAiLoadingWith(reply.error->isCancellation() ? AIPanelTexts::stopText()
                                                       : dataText("记录追踪失败：") + reply.error->text());
    co_return;
  }
  if (!reply.value.is_object()) {
    _finishAiLoadingWith(dataText("追踪记录解析失败，请换一种说法再试。"));
    co_return;
  }
  const AIIntentAnswers::RecordDrafts drafts =
      AIIntentAnswers::buildRecordDrafts(reply.value, names, DateTime::now(_engine.clock()));
  if (drafts.drafts.isEmpty()) {
    _finishAiLoadingWith(drafts.refusal);
    co_return;
  }
  _addAiMessage(dataText("记录已整理好，请确认后导入"), false, true, MessageType::text,
                AIPanelTexts::extra({{"isStatus", true}}));
  Json records = Json::array();
  for (const RecordItem& r : drafts.drafts) records.push_back(r.toJson());
  _addAiMessage(dataText("我整理出了") + QString::number(drafts.drafts.size()) + dataText("条追踪记录"), false, false,
                MessageType::recordListImport, AIPanelTexts::extra({{"records", records}}));
}

QCoro::Task<> AiPanelSession::_handleQueryRecord(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  QCoro::Task<> asked = _handleLocalData(turn, QStringLiteral("record"), false, Json::array());
  co_await asked;
  // The follow-up hint comes whatever the lookup showed, after the user's stop too.
  if (!self || (turn.run->stopped() && !_mayAnswerAfterStop(turn.run))) co_return;
  _addLifeQueryActionHint(turn.nextActions());
}

// ---- Notes and records through checked plans

QCoro::Task<> AiPanelSession::_handleLocalData(const AiPanelTurn& turnIn, const QString& domainIn, bool write,
                                               const Json& recentIn) {
  const AiPanelTurn turn = turnIn;
  const QString domain = domainIn;
  const Json recent = recentIn;
  const QPointer<AiPanelSession> self(this);
  const QString label = dataDomainLabel(domain);
  _addAiMessage(dataText("正在查看") + label + dataText("…"), true, true);
  AILocalDataCoordinator coordinator(_engine, turn.run->service);
  AILocalDataCoordinator::Input input;
  input.text = turn.text;
  input.token = turn.run->token;
  input.domain = domain;
  input.history = turn.context.chatHistory;
  input.mutate = write;
  input.contextItems = domain == QLatin1String("note") ? turn.context.noteData : turn.context.recordData;
  input.recentEntities = recent.is_array() ? recent : Json::array();
  input.contextSummary = turn.context.contextSummary;
  QCoro::Task<AiResult<Json>> prepared = coordinator.prepare(input);
  const AiResult<Json> result = co_await prepared;
  if (!self || turn.run->stopped()) co_return;
  if (result.error) {
    if (result.error->isCancellation()) _finishAiLoadingWith(AIPanelTexts::stopText());
    else if (result.error->kind == AiError::Kind::format) _finishAiLoadingWith(result.error->message);
    else _finishAiLoadingWith(label + dataText("处理失败，请稍后重试。"));
    co_return;
  }
  const Json& value = result.value;
  if (value.contains("clarification")) {
    _finishAiLoadingWith(AIPanelTexts::textOf(value["clarification"]));
    co_return;
  }
  if (value.contains("plan") && value["plan"].is_object()) {
    _addAiMessage({}, false, true, MessageType::markdown,
                  AIPanelTexts::extra({{"markdownData", dataText("待确认：") + describeLocalPlan(value["plan"])},
                                       {"localDataPlan", value["plan"]}}));
    co_return;
  }
  const Json items = value.value("items", Json::array());
  const QString answer = AIPanelTexts::textOf(value.value("answer", Json())).trimmed();
  QString markdown = answer.isEmpty() ? QString() : answer + QStringLiteral("\n\n");
  markdown += describeLocalItems(domain, items);
  if (json::optInt(value, "omitted_count").value_or(0) >= 1)
    markdown += dataText("\n\n当前仅检索了部分数据，可补充日期或关键词缩小范围。");
  _finalizeStatusMarkdown(markdown);
  rememberLocalResult(domain, items, QStringLiteral("query_") + domain, dataText("问题：") + turn.text + u'\n' + markdown,
                      label + dataText("查询"));
  _addFeatureNavLink(dataText("去看看") + label, domain);
}

void AiPanelSession::rememberLocalResult(const QString& domain, const Json& items, const QString& sourceAction,
                                         const QString& summary, const QString& title,
                                         const std::optional<QStringList>& idsIn, AIChatMemory* sourceMemory) {
  AIChatMemory& chat = sourceMemory ? *sourceMemory : memory();
  QStringList ids;
  if (idsIn) {
    ids = *idsIn;
  } else if (items.is_array()) {
    for (const Json& item : items)
      if (item.is_object() && item.contains("id")) ids << AIPanelTexts::textOf(item["id"]);
  }
  ids.removeDuplicates();
  const QSet<QString> wanted(ids.begin(), ids.end());
  if (domain == QLatin1String("note")) {
    QList<NoteItem> notes;
    for (const auto& n : _engine.get<NoteManager>().notes())
      if (n && !n->isDeleted && !n->isLock && wanted.contains(QString::number(n->id))) notes << *n;
    chat.rememberNoteItems(notes, sourceAction);
  } else {
    QList<RecordItem> records;
    for (const auto& r : _engine.get<RecordManager>().allRecords())
      if (r && !r->isDeleted && wanted.contains(QString::number(r->id))) records << *r;
    chat.rememberRecordItems(records, sourceAction);
  }
  chat.rememberQueryResult(summary, sourceAction, title, Json::object(), ids, domain);
}

// ---- Date and work-day tools

QCoro::Task<> AiPanelSession::_handleDateTool(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  const auto& run = turn.run;
  const QString& action = turn.action;
  static const QHash<QString, const char*> statuses = {{QStringLiteral("calculate_date"), "我来替你推一推日期..."},
                                                       {QStringLiteral("get_local_time"), "我来看看现在的本地时间..."},
                                                       {QStringLiteral("days_between"), "我来算算这两个日子隔了多久..."},
                                                       {QStringLiteral("solar_to_lunar"), "我来帮你把公历换成农历..."},
                                                       {QStringLiteral("lunar_to_solar"), "我来帮你把农历换成公历..."},
                                                       {QStringLiteral("list_special_workdays"), "我来查查这段时间的放假和调休..."},
                                                       {QStringLiteral("count_workdays"), "我来数一数这段时间的工作日..."}};
  if (!statuses.contains(action)) {
    _addAiMessage(dataText("未识别的操作类型：") + action, false, false);
    co_return;
  }
  _addAiMessage(dataText(statuses.value(action)), true, false);
  if (action == QLatin1String("get_local_time")) {
    _finishAiLoadingWith(dataText("当前时间：\n") + run->service.getLocalTime());
    co_return;
  }
  net::Await<AiResult<Json>> asked([&](std::function<void(AiResult<Json>)> answer) {
    const AIService& s = run->service;
    if (action == QLatin1String("calculate_date")) s.calculateDate(turn.text, run->token, this, std::move(answer));
    else if (action == QLatin1String("days_between")) s.daysBetweenNL(turn.text, run->token, this, std::move(answer));
    else if (action == QLatin1String("solar_to_lunar")) s.solarToLunarNL(turn.text, run->token, this, std::move(answer));
    else if (action == QLatin1String("lunar_to_solar")) s.lunarToSolarNL(turn.text, run->token, this, std::move(answer));
    else if (action == QLatin1String("list_special_workdays"))
      s.listSpecialWorkdaysNL(turn.text, run->token, this, std::move(answer));
    else s.countWorkdaysNL(turn.text, this, std::move(answer));
  });
  const AiResult<Json> result = co_await asked;
  // The count runs without the token, but a stop still ends the turn here.
  if (!self || run->stopped()) co_return;
  if (action == QLatin1String("calculate_date")) {
    if (result.error) {
      _finishAiLoadingWith(dataText("日期推算失败：") + result.error->text());
      co_return;
    }
  } else if (result.error) {
    _showFailure(run, *result.error);
    co_return;
  }
  const AIIntentAnswers::ToolAnswer answer =
      action == QLatin1String("calculate_date")          ? AIIntentAnswers::calculateDateAnswer(result.value)
      : action == QLatin1String("days_between")          ? AIIntentAnswers::daysBetweenAnswer(result.value)
      : action == QLatin1String("solar_to_lunar")        ? AIIntentAnswers::solarToLunarAnswer(result.value)
      : action == QLatin1String("lunar_to_solar")        ? AIIntentAnswers::lunarToSolarAnswer(result.value)
      : action == QLatin1String("list_special_workdays") ? AIIntentAnswers::specialWorkdaysAnswer(result.value)
                                                         : AIIntentAnswers::countWorkdaysAnswer(result.value);
  _finishAiLoadingWith(answer.text);
  if (answer.destination.isEmpty()) co_return;
  _addFeatureNavLink(answer.destination == QLatin1String("holiday") ? dataText("去看看节假日") : dataText("去看看日期计算"),
                     answer.destination, answer.linkExtra);
}

// ---- Checklists

QCoro::Task<> AiPanelSession::_handleGenerateChecklist(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(dataText("我来把这件事整理成更好执行的清单..."), true, false);
  QString text = turn.text;
  if (!AIPanelTexts::extractInlineAiTextContent(turn.text) && AIContextPolicy::_containsExplicitReference(turn.text))
    if (const auto last = AIPanelTexts::findLastAiResponseContent(memory().messages()); last && !last->isEmpty())
      text += QStringLiteral("\n\n") + *last;
  const Json& calendar = turn.context.calendarData;
  const std::optional<Json> calendarData =
      calendar.is_array() && !calendar.empty() ? std::optional<Json>(calendar) : std::nullopt;
  const auto show = [this](const TodoItem& todo, bool loading) {
    Json steps = Json::array();
    for (const ChecklistItem& step : todo.checklist) steps.push_back(step.content);
    _addAiMessage({}, loading, true, MessageType::todoChecklist,
                  AIPanelTexts::extra({{"title", todo.title}, {"checklist", steps}, {"todoItem", todo.toJson()}}));
  };
  QString reply;
  std::optional<TodoItem> latest;
  QCoro::Task<AiStreamEnd> read = _readStream(
      turn.run, turn.run->service.generateChecklist(text, calendarData, turn.run->token, turn.conversation()),
      [&](const QString& piece) {
        reply += piece;
        if (auto parsed = AIIntentAnswers::parseChecklistReply(reply)) {
          latest = std::move(parsed);
          show(*latest, true);
        }
      });
  const AiStreamEnd end = co_await read;
  if (!self) co_return;
  // Stopped by the user: the card the stop control replaced stays gone, and this answer's own
  // stop words take the control's place.
  if (end.stopped) {
    if (_mayAnswerAfterStop(turn.run)) _finishAiLoadingWith(dataText("这次先停到这里"));
    co_return;
  }
  if (end.error) {
    if (end.error->isCancellation()) _finishAiLoadingWith(dataText("这次先停到这里"));
    else _showFailure(turn.run, *end.error);
    co_return;
  }
  if (latest && !latest->title.isEmpty()) show(*latest, false);
  else _finishAiLoadingWith(dataText("未识别到有效的分解任务。"));
}

// ---- The timetable

QCoro::Task<> AiPanelSession::_handleCourse(const AiPanelTurn& turnIn, bool allowWrites) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  _addAiMessage(dataText("正在查看课程表…"), true, true);
  auto& courses = _engine.get<CourseManager>();
  AICourseCoordinator coordinator(turn.run->service, courses);
  AICourseCoordinator::Input input;
  input.text = turn.text;
  input.token = turn.run->token;
  input.history = turn.context.chatHistory;
  input.recentEntities = turn.context.recentEntities;
  input.contextSummary = turn.context.contextSummary;
  input.mutate = allowWrites;
  QCoro::Task<AiResult<AICoursePreparation>> prepared = coordinator.prepare(input);
  const AiResult<AICoursePreparation> result = co_await prepared;
  if (!self || turn.run->stopped()) co_return;
  if (result.error) {
    if (result.error->kind == AiError::Kind::format) _finishAiLoadingWith(result.error->message);
    else _showFailure(turn.run, *result.error);
    co_return;
  }
  const AICoursePreparation& preparation = result.value;
  if (!preparation.clarification.isEmpty()) {
    _finishAiLoadingWith(preparation.clarification);
    co_return;
  }
  const QString description = describeCourseResult(preparation.preview);
  if (preparation.needsConfirmation()) {
    const Json plan = Json{{"operation", preparation.operation},
                           {"params", preparation.params},
                           {"preview", preparation.preview},
                           {"revision", courses.revision()},
                           {"applied", false}};
    _addAiMessage({}, false, true, MessageType::markdown,
                  AIPanelTexts::extra({{"markdownData", dataText("待确认：") +
                                                            AIIntentAnswers::courseOperationLabel(preparation.operation) +
                                                            u'\n' + description},
                                       {"coursePlan", plan}}));
    co_return;
  }
  _finalizeStatusMarkdown(description);
  memory().rememberQueryResult(dataText("问题：") + turn.text + u'\n' + description, QStringLiteral("query_course"),
                               dataText("课程表查询"), preparation.preview, {}, QStringLiteral("course"));
}
