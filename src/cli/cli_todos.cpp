// The "todos" command group.

#include "cli/cli.h"
#include "todo/todo_priority_table.h"

namespace cli {

namespace {

QString todosHelp() {
  HelpText help({QStringLiteral("用法: tavuri-cli todos <子命令> [参数...]"), QString(), QStringLiteral("子命令:"),
                 QStringLiteral("  list           列出待办"), QStringLiteral("  get            获取待办详情"),
                 QStringLiteral("  create         创建待办"), QStringLiteral("  update         更新待办"),
                 QStringLiteral("  delete         删除待办"), QStringLiteral("  batch-create   批量创建待办"),
                 QStringLiteral("  batch-delete   批量删除待办"), QStringLiteral("  lists          列出所有待办清单"),
                 QStringLiteral("  tags           列出所有待办标签"), QStringLiteral("  priorities     列出待办优先级枚举")});
  auto section = [&](const QStringList& lines) { help.section(lines); };
  section({QStringLiteral("list           列出待办（所有筛选项均可选）"), QStringLiteral("  --keyword <关键词>          按标题搜索"),
           QStringLiteral("  --list-id <清单ID>          筛选指定清单（ID 来自 tavuri-cli todos lists）"),
           QStringLiteral("  --tag-ids <id1> <id2> ...   筛选指定标签（ID 来自 tavuri-cli todos tags）"),
           QStringLiteral("  --completed true|false      筛选是否已完成"),
           QStringLiteral("  示例: tavuri-cli todos list --keyword 周报 --completed false")});
  section({QStringLiteral("get            获取单个待办详情"), QStringLiteral("  <id>   待办 ID（必填）"),
           QStringLiteral("  示例: tavuri-cli todos get 7c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f")});
  section({QStringLiteral("create         创建待办"), QStringLiteral("  --title <标题>                待办标题（必填）"),
           QStringLiteral("  --description <备注>          备注说明（可选）"), QStringLiteral("  --list-id <清单ID>            所属清单（可选）"),
           QStringLiteral("  --tag-ids <id1> <id2> ...     标签 ID 列表（可选）"),
           QStringLiteral("  --start <YYYY-MM-DD HH:MM>    开始时间（可选）"), QStringLiteral("  --end <YYYY-MM-DD HH:MM>      截止时间（可选）"),
           QStringLiteral("  --priority 0|1|2|3            优先级：0 无 1 低 2 中 3 高（可选）"),
           QStringLiteral("  --star                        标记星标（可选，开关标志）"),
           QStringLiteral("  --all-day                     全天任务（可选，开关标志）"),
           QStringLiteral("  --checklist <项1> <项2> ...   子任务列表（可选）"),
           QStringLiteral("  --recurrence-desc <描述>      重复规则，如 \"每天\"、\"每周一\""),
           QStringLiteral("  --reminder-desc <描述>        提醒，如 \"提前15分钟\""),
           QStringLiteral("  示例: tavuri-cli todos create --title \"交季度报告\" --priority 2 --star --end \"2026-04-30 18:00\""),
           QStringLiteral("  示例: tavuri-cli todos create --title \"搬家\" --checklist \"打包\" \"叫车\" \"退押金\" --priority 3")});
  section({QStringLiteral("update         更新待办（仅传入需要修改的字段）"), QStringLiteral("  <id>   待办 ID（必填）"),
           QStringLiteral("  --title <标题>"), QStringLiteral("  --description <备注>"), QStringLiteral("  --list-id <清单ID>"),
           QStringLiteral("  --tag-ids <id1> <id2> ..."), QStringLiteral("  --start <YYYY-MM-DD HH:MM>"),
           QStringLiteral("  --end <YYYY-MM-DD HH:MM>"), QStringLiteral("  --priority 0|1|2|3"), QStringLiteral("  --star true|false"),
           QStringLiteral("  --completed true|false        标记完成/未完成"), QStringLiteral("  --checklist <项1> <项2> ...   替换子任务列表"),
           QStringLiteral("  示例: tavuri-cli todos update <id> --completed true"),
           QStringLiteral("  示例: tavuri-cli todos update <id> --priority 3 --star true")});
  section({QStringLiteral("delete         删除待办"), QStringLiteral("  <id>   待办 ID（必填）"),
           QStringLiteral("  示例: tavuri-cli todos delete 7c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f")});
  section({QStringLiteral("batch-create   批量创建待办"), QStringLiteral("  --data <JSON数组>   待办对象数组，字段同 create（必填）"),
           QStringLiteral("  示例: tavuri-cli todos batch-create --data '[{\"title\":\"买菜\",\"priority\":1},{\"title\":\"缴电费\",\"priority\":2}]'")});
  section({QStringLiteral("batch-delete   批量删除待办"), QStringLiteral("  --ids <id1> <id2> ...   待办 ID 列表（必填）"),
           QStringLiteral("  示例: tavuri-cli todos batch-delete --ids <id1> <id2>")});
  section({QStringLiteral("lists          列出所有待办清单（获取 list-id）"), QStringLiteral("  示例: tavuri-cli todos lists")});
  section({QStringLiteral("tags           列出所有待办标签（获取 tag-id）"), QStringLiteral("  示例: tavuri-cli todos tags")});
  section({QStringLiteral("priorities     列出待办优先级枚举"), QStringLiteral("  示例: tavuri-cli todos priorities")});
  return help.text();
}

bool truthy(const QString& text) {
  const QString lower = text.toLower();
  return lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes");
}

Json checklistOf(const QStringList& items) {
  Json list = Json::array();
  for (const QString& item : items) list.push_back(Json{{"content", item.trimmed().toStdString()}, {"isCompleted", 0}});
  return list;
}

// The text form of a batch tagIds item.
QString tagText(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number_float()) return plainForm(&v);
  return QString::fromStdString(v.dump());
}

}  // namespace

void Cli::routeTodos(const QStringList& args) {
  if (isHelpRequest(args)) {
    print(todosHelp() + u'\n');
    return;
  }
  const QString sub = args[0];
  const QStringList rest = args.mid(1);
  if (sub == QLatin1String("priorities")) return output(todoPrioritiesJson());
  if (sub == QLatin1String("lists")) return call(QStringLiteral("list_todo_lists"), Json::object());
  if (sub == QLatin1String("tags")) return call(QStringLiteral("list_todo_tags"), Json::object());
  if (sub == QLatin1String("get") || sub == QLatin1String("delete")) {
    return callWithId(rest, QStringLiteral("tavuri-cli todos %1 <id>").arg(sub),
                      sub == QLatin1String("get") ? QStringLiteral("get_todo") : QStringLiteral("delete_todo"), "todo_id");
  }
  if (sub == QLatin1String("list")) {
    const auto [tagIds, words] = parseSlice(rest, QStringLiteral("tag-ids"));
    FlagSet flags(*this, words);
    QString &keyword = flags.String(QStringLiteral("keyword")), &listId = flags.String(QStringLiteral("list-id")),
            &completed = flags.String(QStringLiteral("completed"));
    flags.parse();
    Json params = Json::object();
    optParams(params, "keyword", keyword);
    optParams(params, "list_id", listId);
    if (!tagIds.isEmpty()) params["tag_ids"] = json::fromStringList(tagIds);
    optParamBool(params, "completed", completed);
    return call(QStringLiteral("list_todos"), params);
  }
  if (sub == QLatin1String("create") || sub == QLatin1String("update")) {
    const bool create = sub == QLatin1String("create");
    if (!create) requireArgs(rest, 1, QStringLiteral("tavuri-cli todos update <id> [--title ...] [--completed true]"));
    const auto [checklist, afterChecklist] = parseSlice(create ? rest : rest.mid(1), QStringLiteral("checklist"));
    const auto [tagIds, words] = parseSlice(afterChecklist, QStringLiteral("tag-ids"));
    FlagSet flags(*this, words);
    QString &title = flags.String(QStringLiteral("title")), &description = flags.String(QStringLiteral("description")),
            &listId = flags.String(QStringLiteral("list-id")), &start = flags.String(QStringLiteral("start")),
            &end = flags.String(QStringLiteral("end")), &priority = flags.String(QStringLiteral("priority"));
    QString* recurrence = create ? &flags.String(QStringLiteral("recurrence-desc")) : nullptr;
    QString* reminder = create ? &flags.String(QStringLiteral("reminder-desc")) : nullptr;
    bool* starSwitch = create ? &flags.Bool(QStringLiteral("star")) : nullptr;
    bool* allDay = create ? &flags.Bool(QStringLiteral("all-day")) : nullptr;
    QString* starValue = create ? nullptr : &flags.String(QStringLiteral("star"));
    QString* completed = create ? nullptr : &flags.String(QStringLiteral("completed"));
    flags.parse();
    Json params = Json::object();
    if (create) {
      if (title.isEmpty()) fatal(QStringLiteral("创建待办需要 --title"));
    } else {
      params["todo_id"] = rest[0].toStdString();
    }
    optParams(params, "title", title);
    optParams(params, "description", description);
    optParams(params, "listId", listId);
    if (!tagIds.isEmpty()) params["tagIds"] = tagIds.join(u',').toStdString();
    optParams(params, "start", start);
    optParams(params, "end", end);
    optParamInt(params, "priority", priority);
    if (create) {
      if (*starSwitch) params["star"] = 1;
      if (*allDay) params["allDay"] = 1;
    } else {
      if (!starValue->isEmpty()) params["star"] = truthy(*starValue) ? 1 : 0;
      if (!completed->isEmpty()) params["isCompleted"] = truthy(*completed) ? 1 : 0;
    }
    if (!checklist.isEmpty()) params["checklist"] = checklistOf(checklist);
    if (create) {
      optParams(params, "recurrence_desc", *recurrence);
      optParams(params, "reminder_desc", *reminder);
      return call(QStringLiteral("create_todo"), params);
    }
    if (params.size() == 1) fatal(QStringLiteral("至少指定一个要修改的字段"));
    return call(QStringLiteral("update_todo"), params);
  }
  if (sub == QLatin1String("batch-create")) {
    Json todos = batchData(rest);
    if (todos.is_array()) {
      for (Json& element : todos) {
        if (!element.is_object()) continue;
        if (element.contains("tagIds") && element["tagIds"].is_array()) {
          QStringList texts;
          for (const Json& tag : element["tagIds"]) texts << tagText(tag);
          element["tagIds"] = texts.join(u',').toStdString();
        }
        for (const char* key : {"allDay", "star", "isCompleted"})
          if (element.contains(key)) element[key] = boolVal(&element[key]) ? 1 : 0;
      }
    }
    return call(QStringLiteral("batch_create_todos"), Json{{"todos", todos}});
  }
  if (sub == QLatin1String("batch-delete")) return callBatchDelete(rest, QStringLiteral("batch_delete_todos"), "todo_ids");
  fatal(QStringLiteral("未知 todos 子命令: %1").arg(sub));
}

}  // namespace cli
