#include "ai/panel/ai_course_coordinator.h"

#include "ai/service/ai_prompt_budget.h"
#include "course/course_automation.h"
#include "course/course_manager.h"
#include "net/coro.h"

#include <QStringList>

#include <algorithm>

namespace {

QString courseText(const char* text) { return QString::fromUtf8(text); }

const QStringList& courseReadCommands() {
  static const QStringList names = {"list_timetables", "get_timetable",           "list_courses",
                                    "get_course",      "list_course_occurrences", "list_course_exceptions"};
  return names;
}

const QStringList& courseWriteCommands() {
  static const QStringList names = {"create_timetable", "update_timetable", "delete_timetable",
                                    "create_course",    "update_course",    "delete_course",
                                    "adjust_course_occurrence", "delete_course_exception"};
  return names;
}

struct CourseOutcome {
  std::optional<Json> reply;
  CourseAutomation::Failure failure;
};

}  // namespace

bool AICoursePreparation::needsConfirmation() const { return courseWriteCommands().contains(operation); }

QCoro::Task<AiResult<AICoursePreparation>> AICourseCoordinator::prepare(const Input& inputIn) {
  const Input input = inputIn;
  using Result = AiResult<AICoursePreparation>;
  net::Await<QString> loaded([this](std::function<void(QString)> answer) {
    _manager.init([answer](const QString& error) { answer(error); });
  });
  // A timetable that did not load is no empty timetable: the service is not asked.
  if (const QString loadError = co_await loaded; !loadError.isEmpty())
    co_return Result{AiError{AiError::Kind::server, 0, courseText("课程表加载失败：") + loadError}, {}};
  CourseAutomation automation(_manager);
  const Json snapshot = automation.snapshot();
  const Json selected = snapshot.value("selected_timetable_uuid", Json());
  // The selected timetable's courses claim the budget first.
  Json courses = Json::array();
  Json others = Json::array();
  for (const Json& course : snapshot.value("courses", Json::array()))
    (course.value("timetable_uuid", Json()) == selected && !selected.is_null() ? courses : others).push_back(course);
  for (const Json& c : others) courses.push_back(c);
  const Json timetables = AIPromptBudget::coursePayload(Json{{"timetables", snapshot.value("timetables", Json::array())}}, 16000);
  const Json coursePart = AIPromptBudget::coursePayload(Json{{"courses", courses}}, 48000);
  Json omitted = Json::object();
  for (const Json* part : {&timetables, &coursePart})
    if (part->contains("omitted_counts"))
      for (const auto& [key, value] : (*part)["omitted_counts"].items()) omitted[key] = value;
  Json recent = Json::array();
  if (input.recentEntities.is_array()) recent = input.recentEntities;
  Json courseData = Json::object();
  courseData["selected_timetable_uuid"] = selected;
  courseData["timetables"] = timetables.value("timetables", Json::array());
  courseData["courses"] = coursePart.value("courses", Json::array());
  courseData["omitted_counts"] = omitted;
  courseData["recent_results"] = AIPromptBudget::items(recent, {12000, 8, 1000});

  const auto clarification = [](const Json& reply) {
    AICoursePreparation out;
    const QString text = json::getString(reply, "clarification");
    out.clarification = text.trimmed().isEmpty() ? courseText("请补充课程名称、日期和节次。") : text;
    return out;
  };
  bool corrected = false;
  for (int round = 1; round <= 3; ++round) {
    if (input.token.isCancelled()) co_return Result{AiError::canceled(), {}};
    net::Await<AiResult<Json>> asked([&](std::function<void(AiResult<Json>)> answer) {
      _service.parseCourseOperation(input.text, input.token, {input.history, input.contextSummary}, courseData,
                                    nullptr, std::move(answer));
    });
    const AiResult<Json> reply = co_await asked;
    if (input.token.isCancelled()) co_return Result{AiError::canceled(), {}};
    if (reply.error) co_return Result{reply.error, {}};
    const Json& r = reply.value;
    const QString operation = json::getString(r, "operation");
    if (operation.isEmpty() || !json::getString(r, "clarification").trimmed().isEmpty())
      co_return Result{std::nullopt, clarification(r)};
    const bool read = courseReadCommands().contains(operation);
    const bool write = courseWriteCommands().contains(operation);
    if ((!read && !write) || !r.contains("params") || !r["params"].is_object())
      co_return Result{AiError::format(courseText("课程操作解析不完整，请重新描述")), {}};
    const Json params = r["params"];
    if (write && !input.mutate)
      co_return Result{AiError::format(courseText("查询不能执行课程修改，请明确要修改的内容。")), {}};
    net::Await<CourseOutcome> ran([&](std::function<void(CourseOutcome)> answer) {
      automation.execute(operation, params, write,
                         [answer](std::optional<Json> out, const CourseAutomation::Failure& failure) {
                           answer({std::move(out), failure});
                         });
    });
    const CourseOutcome outcome = co_await ran;
    if (!outcome.reply) {
      if (!outcome.failure.isFormat) co_return Result{AiError{AiError::Kind::server, 0, outcome.failure.message}, {}};
      if (corrected || round == 3) co_return Result{AiError::format(outcome.failure.message), {}};
      corrected = true;
      courseData["validation_error"] = courseText("上次计划没有执行：") + outcome.failure.message +
                                       courseText("。修正参数格式；若缺少真实目标或必要信息请澄清。");
      continue;
    }
    if (input.token.isCancelled()) co_return Result{AiError::canceled(), {}};
    if (read && input.mutate) {
      const Json budgeted = AIPromptBudget::coursePayload(Json{{"result", *outcome.reply}});
      courseData["resolved_query"] =
          Json{{"operation", operation.toStdString()}, {"params", params}, {"result", budgeted.value("result", Json())}};
      continue;
    }
    co_return Result{std::nullopt, AICoursePreparation{operation, params, *outcome.reply, {}}};
  }
  AICoursePreparation out;
  out.clarification = courseText("请指定需要调整的课程及修改范围。");
  co_return Result{std::nullopt, out};
}
