// The "events" command group.

#include "cli/cli.h"

namespace cli {

namespace {

QString eventsHelp() {
  HelpText help({QStringLiteral("用法: tavuri-cli events <子命令> [参数...]"), QString(), QStringLiteral("子命令:"),
                 QStringLiteral("  list           列出日程"), QStringLiteral("  get            获取日程详情"),
                 QStringLiteral("  create         创建日程"), QStringLiteral("  update         更新日程"),
                 QStringLiteral("  delete         删除日程"), QStringLiteral("  batch-create   批量创建日程"),
                 QStringLiteral("  batch-delete   批量删除日程")});
  auto section = [&](const QStringList& lines) { help.section(lines); };
  section({QStringLiteral("list           列出指定时间范围内的日程"), QStringLiteral("  --start <YYYY-MM-DD>   开始日期（必填）"),
           QStringLiteral("  --end <YYYY-MM-DD>     结束日期（必填）"),
           QStringLiteral("  示例: tavuri-cli events list --start 2026-04-01 --end 2026-04-30")});
  section({QStringLiteral("get            获取单个日程详情"), QStringLiteral("  <id>   日程 ID（必填）"),
           QStringLiteral("  示例: tavuri-cli events get 3f2a9c1e-8b7d-4e5f-9a0b-1c2d3e4f5a6b")});
  help.section({QStringLiteral("calendars      列出可写入的日历分类及其 ID"),
                QStringLiteral("  示例: tavuri-cli --json events calendars")},
               /*rule=*/false);
  section({QStringLiteral("create         创建日程"), QStringLiteral("  --title <标题>                日程标题（必填）"),
           QStringLiteral("  --start <YYYY-MM-DD HH:MM>    开始时间（必填）"),
           QStringLiteral("  --end <YYYY-MM-DD HH:MM>      结束时间（必填）"),
           QStringLiteral("  --calendar-id <id>            目标日历分类 ID（可选；默认使用设置中的 CLI/MCP 分类）"),
           QStringLiteral("  --description <备注>          备注说明（可选）"), QStringLiteral("  --location <地点>             地点（可选）"),
           QStringLiteral("  --recurrence-desc <描述>      重复规则，如 \"每天\"、\"每周一\"、\"每月1日\""),
           QStringLiteral("  --reminder-desc <描述>        提醒，如 \"提前15分钟\"、\"提前1小时\""),
           QStringLiteral("  示例: tavuri-cli events create --title \"项目评审\" --start \"2026-04-10 14:00\" --end \"2026-04-10 15:00\" "
                          "--location \"3号会议室\" --reminder-desc \"提前15分钟\"")});
  section({QStringLiteral("update         更新日程（仅传入需要修改的字段）"), QStringLiteral("  <id>   日程 ID（必填）"),
           QStringLiteral("  --title <标题>"), QStringLiteral("  --start <YYYY-MM-DD HH:MM>"), QStringLiteral("  --end <YYYY-MM-DD HH:MM>"),
           QStringLiteral("  --description <备注>"), QStringLiteral("  --location <地点>"), QStringLiteral("  --recurrence-desc <描述>"),
           QStringLiteral("  --reminder-desc <描述>"),
           QStringLiteral("  示例: tavuri-cli events update <id> --title \"项目评审（改期）\" --location \"5号会议室\"")});
  section({QStringLiteral("delete         删除日程"), QStringLiteral("  <id>   日程 ID（必填）"),
           QStringLiteral("  示例: tavuri-cli events delete 3f2a9c1e-8b7d-4e5f-9a0b-1c2d3e4f5a6b")});
  section({QStringLiteral("batch-create   批量创建日程"), QStringLiteral("  --data <JSON数组>   日程对象数组，字段同 create（必填）"),
           QStringLiteral("  示例: tavuri-cli events batch-create --data '[{\"title\":\"晨会\",\"start\":\"2026-04-13 09:00\",\"end\":\"2026-04-13 09:30\"},"
                          "{\"title\":\"复盘\",\"start\":\"2026-04-17 16:00\",\"end\":\"2026-04-17 17:00\"}]'")});
  section({QStringLiteral("batch-delete   批量删除日程"), QStringLiteral("  --ids <id1> <id2> ...   日程 ID 列表（必填）"),
           QStringLiteral("  示例: tavuri-cli events batch-delete --ids <id1> <id2>")});
  return help.text();
}

}  // namespace

void Cli::routeEvents(const QStringList& args) {
  if (isHelpRequest(args)) {
    print(eventsHelp() + u'\n');
    return;
  }
  const QString sub = args[0];
  const QStringList rest = args.mid(1);
  if (sub == QLatin1String("list")) {
    FlagSet flags(*this, rest);
    QString &start = flags.String(QStringLiteral("start")), &end = flags.String(QStringLiteral("end"));
    flags.parse();
    Json params = Json::object();
    optParams(params, "start", start);
    optParams(params, "end", end);
    return call(QStringLiteral("list_events"), params);
  }
  if (sub == QLatin1String("get") || sub == QLatin1String("delete")) {
    return callWithId(rest, QStringLiteral("tavuri-cli events %1 <id>").arg(sub),
                      sub == QLatin1String("get") ? QStringLiteral("get_event") : QStringLiteral("delete_event"), "event_id");
  }
  if (sub == QLatin1String("calendars")) return call(QStringLiteral("list_event_calendars"), Json());
  if (sub == QLatin1String("create") || sub == QLatin1String("update")) {
    const bool create = sub == QLatin1String("create");
    if (!create) requireArgs(rest, 1, QStringLiteral("tavuri-cli events update <id> [--title ...] [--start ...]"));
    FlagSet flags(*this, create ? rest : rest.mid(1));
    QString &title = flags.String(QStringLiteral("title")), &start = flags.String(QStringLiteral("start")),
            &end = flags.String(QStringLiteral("end")), &description = flags.String(QStringLiteral("description")),
            &location = flags.String(QStringLiteral("location")),
            &recurrence = flags.String(QStringLiteral("recurrence-desc")),
            &reminder = flags.String(QStringLiteral("reminder-desc"));
    QString* calendarId = create ? &flags.String(QStringLiteral("calendar-id")) : nullptr;
    flags.parse();
    Json params = Json::object();
    if (create) {
      if (title.isEmpty() || start.isEmpty() || end.isEmpty()) fatal(QStringLiteral("创建日程需要 --title, --start, --end"));
    } else {
      params["event_id"] = rest[0].toStdString();
    }
    optParams(params, "title", title);
    optParams(params, "start", start);
    optParams(params, "end", end);
    optParams(params, "description", description);
    optParams(params, "location", location);
    optParams(params, "recurrence_desc", recurrence);
    optParams(params, "reminder_desc", reminder);
    if (calendarId) optParams(params, "calendar_id", *calendarId);
    if (!create && params.size() == 1) fatal(QStringLiteral("至少指定一个要修改的字段"));
    return call(create ? QStringLiteral("create_event") : QStringLiteral("update_event"), params);
  }
  if (sub == QLatin1String("batch-create")) return call(QStringLiteral("batch_create_events"), Json{{"events", batchData(rest)}});
  if (sub == QLatin1String("batch-delete")) return callBatchDelete(rest, QStringLiteral("batch_delete_events"), "event_ids");
  fatal(QStringLiteral("未知 events 子命令: %1").arg(sub));
}

}  // namespace cli
