// The "timetables" and "courses" command groups: one strict scanner, JSON in --data.

#include "cli/cli.h"

namespace cli {

namespace {

struct CourseSubcommand {
  const char* method;
  bool takesId;
  bool needsData;
};

const std::map<QString, CourseSubcommand>& courseSubcommands(const QString& group) {
  static const std::map<QString, CourseSubcommand> timetables = {
      {"list", {"list_timetables", false, false}},   {"get", {"get_timetable", true, false}},
      {"create", {"create_timetable", false, true}}, {"update", {"update_timetable", true, true}},
      {"delete", {"delete_timetable", true, false}}};
  static const std::map<QString, CourseSubcommand> courses = {
      {"list", {"list_courses", false, false}},
      {"get", {"get_course", true, false}},
      {"create", {"create_course", false, true}},
      {"update", {"update_course", true, true}},
      {"delete", {"delete_course", true, false}},
      {"occurrences", {"list_course_occurrences", false, false}},
      {"adjust", {"adjust_course_occurrence", true, true}},
      {"exceptions", {"list_course_exceptions", false, false}},
      {"restore", {"delete_course_exception", true, false}}};
  return group == QLatin1String("timetables") ? timetables : courses;
}

const std::map<QString, const char*>& courseOptions() {
  static const std::map<QString, const char*> options = {{"--timetable", "timetable_uuid"},
                                                         {"--course", "course_uuid"},
                                                         {"--start", "start"},
                                                         {"--end", "end"},
                                                         {"--keyword", "keyword"}};
  return options;
}

}  // namespace

QString courseHelpText() {
  const QStringList lines = {
      QStringLiteral("课程表命令（通过运行中的 App 操作，需开启 CLI/MCP）："),
      QStringLiteral("  tavuri-cli timetables list"),
      QStringLiteral("  tavuri-cli timetables get <uuid>"),
      QStringLiteral("  tavuri-cli timetables create --data '{\"name\":\"2026秋季学期\",\"term_start\":\"2026-09-07\","
                     "\"term_end\":\"2027-01-24\",\"total_weeks\":20}'"),
      QStringLiteral("  tavuri-cli timetables update <uuid> --data '{\"name\":\"2026秋季学期（调整）\"}'"),
      QStringLiteral("  tavuri-cli timetables delete <uuid>    删除学期及其课程、调课记录"),
      QString(),
      QStringLiteral("  tavuri-cli courses list [--timetable <uuid>] [--keyword 数学]"),
      QStringLiteral("  tavuri-cli courses get <uuid>"),
      QStringLiteral("  tavuri-cli courses create --data '{\"timetable_uuid\":\"<uuid>\",\"name\":\"高等数学\","
                     "\"skip_holidays\":true,\"meetings\":[{\"weekday\":1,\"start_period\":1,\"end_period\":2,"
                     "\"week_mask\":\"11111111111111111111\"}]}'"),
      QStringLiteral("  tavuri-cli courses update <uuid> --data '{\"default_location\":\"A201\",\"skip_holidays\":false}'"),
      QStringLiteral("  tavuri-cli courses delete <uuid>    删除整门课程"),
      QStringLiteral("  tavuri-cli courses occurrences [--timetable <uuid>] [--course <uuid>] [--start YYYY-MM-DD] "
                     "[--end YYYY-MM-DD]"),
      QStringLiteral("  tavuri-cli courses adjust <occurrence_key> --data '{\"timetable_uuid\":\"<uuid>\",\"scope\":"
                     "\"occurrence\",\"action\":\"reschedule\",\"target_date\":\"2026-09-16\",\"target_start_period\":3,"
                     "\"target_end_period\":4}'"),
      QStringLiteral("  tavuri-cli courses exceptions [--timetable <uuid>] [--course <uuid>]"),
      QStringLiteral("  tavuri-cli courses restore <exception_uuid>    撤销调课/停课"),
      QString(),
      QStringLiteral("写入前先 list/get 并使用返回的完整 UUID；单次调课先 occurrences 获取 occurrence_key。"),
      QStringLiteral("scope 必填：occurrence=本次、future=本次及以后、wholeCourse=整门课程。"),
      QStringLiteral("action 必填：cancel=停课、reschedule=调课、override=改教室等。"),
      QStringLiteral("起止日期包含结束日；不指定学期使用 App 当前选中课表。--json 可用于任何命令。"),
  };
  return lines.join(u'\n');
}

std::variant<CourseRequest, QString> courseRequest(const QString& group, const QStringList& words) {
  const auto& table = courseSubcommands(group);
  const QString sub = words.value(0);
  const auto found = table.find(sub);
  if (found == table.end()) return QStringLiteral("未知课程命令：%1 %2").arg(group, sub);
  const CourseSubcommand& command = found->second;

  Json params = Json::object();
  Json data = Json::object();
  QString positional;
  for (int i = 1; i < words.size(); ++i) {
    const QString& word = words[i];
    if (word == QLatin1String("--data")) {
      if (i + 1 >= words.size()) return QStringLiteral("--data 需要 JSON 对象");
      const auto parsed = json::parse(words[++i]);
      if (!parsed || !parsed->is_object()) return QStringLiteral("--data 必须为 JSON 对象");
      for (const auto& [key, value] : parsed->items()) data[key] = value;
      continue;
    }
    if (const auto option = courseOptions().find(word); option != courseOptions().end()) {
      if (i + 1 >= words.size() || words[i + 1].startsWith(QLatin1String("--")))
        return QStringLiteral("%1 缺少参数").arg(word);
      params[option->second] = words[++i].toStdString();
      continue;
    }
    if (word.startsWith(u'-')) return QStringLiteral("未知参数：%1").arg(word);
    if (word.isEmpty()) continue;
    if (!positional.isEmpty()) return QStringLiteral("多余的位置参数：%1").arg(word);
    positional = word;
  }
  for (const auto& [key, value] : data.items()) {
    if (params.contains(key)) return QStringLiteral("参数重复：%1").arg(QString::fromStdString(key));
    params[key] = value;
  }
  const char* idKey = sub == QLatin1String("adjust")    ? "occurrence_key"
                      : sub == QLatin1String("restore") ? "exception_uuid"
                      : group == QLatin1String("timetables") ? "timetable_uuid"
                                                               : "course_uuid";
  if (command.takesId) {
    if (positional.isEmpty()) return QStringLiteral("%1 需要查询返回的完整 ID").arg(sub);
    if (params.contains(idKey) && params[idKey] != Json(positional.toStdString())) return QStringLiteral("ID 参数不一致");
    params[idKey] = positional.toStdString();
  } else if (!positional.isEmpty()) {
    return QStringLiteral("%1 不接受位置参数").arg(sub);
  }
  if (command.needsData && data.empty()) return QStringLiteral("%1 需要 --data JSON 参数").arg(sub);
  return CourseRequest{QString::fromLatin1(command.method), params};
}

void Cli::routeCourses(const QString& group, const QStringList& args) {
  if (isHelpRequest(args)) {
    print(courseHelpText() + u'\n');
    return;
  }
  const auto request = courseRequest(group, args);
  if (const auto* refusal = std::get_if<QString>(&request)) fatal(*refusal);
  const auto& r = std::get<CourseRequest>(request);
  call(r.method, r.params);
}

}  // namespace cli
