// The "notes" and "records" command groups.

#include "cli/cli.h"

namespace cli {

namespace {

QString notesHelp() {
  HelpText help({QStringLiteral("用法: tavuri-cli notes <子命令> [参数...]"), QString(), QStringLiteral("子命令:"),
                 QStringLiteral("  list     列出便签"), QStringLiteral("  create   创建便签"),
                 QStringLiteral("  update   更新便签"), QStringLiteral("  delete   删除便签"),
                 QStringLiteral("  tags     列出便签标签")});
  help.section({QStringLiteral("list     列出便签"), QStringLiteral("  --keyword <关键词>   按标题或内容搜索（可选）"),
                QStringLiteral("  --tag <标签名>       按标签过滤（可选）"), QStringLiteral("  示例: tavuri-cli notes list"),
                QStringLiteral("  示例: tavuri-cli notes list --tag 工作 --keyword 周报")});
  help.section({QStringLiteral("create   创建便签"), QStringLiteral("  --title <标题>          便签标题（必填）"),
                QStringLiteral("  --content <内容>        正文内容（可选）"),
                QStringLiteral("  --tag <标签名>          标签（可选，来自 tavuri-cli notes tags）"),
                QStringLiteral("  --date <YYYY-MM-DD>     关联日期（可选）"),
                QStringLiteral("  --star                  标记星标（可选，开关标志）"),
                QStringLiteral("  示例: tavuri-cli notes create --title \"会议纪要\" --content \"讨论了下季度计划\" --tag 工作"),
                QStringLiteral("  示例: tavuri-cli notes create --title \"灵感\" --star")});
  help.section({QStringLiteral("update   更新便签（仅传入需要修改的字段）"), QStringLiteral("  <id>   便签 ID（必填）"),
                QStringLiteral("  --title <标题>"), QStringLiteral("  --content <内容>"), QStringLiteral("  --tag <标签名>"),
                QStringLiteral("  --date <YYYY-MM-DD>"), QStringLiteral("  --star true|false"),
                QStringLiteral("  示例: tavuri-cli notes update <id> --title \"会议纪要（修订）\" --star false")});
  help.section({QStringLiteral("delete   删除便签"), QStringLiteral("  <id>   便签 ID（必填）"),
                QStringLiteral("  示例: tavuri-cli notes delete a1b2c3d4")});
  help.section({QStringLiteral("tags     列出所有便签标签（了解可用标签名）"), QStringLiteral("  示例: tavuri-cli notes tags")});
  return help.text();
}

QString recordsHelp() {
  HelpText help({QStringLiteral("用法: tavuri-cli records <子命令> [参数...]"), QString(), QStringLiteral("子命令:"),
                 QStringLiteral("  list         列出追踪项目"), QStringLiteral("  history      查看某追踪项的历史记录"),
                 QStringLiteral("  add          添加一条追踪记录"), QStringLiteral("  delete       删除单条记录"),
                 QStringLiteral("  delete-all   删除某追踪项的全部记录")});
  help.section({QStringLiteral("list         列出所有追踪项目及最新值"),
                QStringLiteral("  --keyword <关键词>   按名称搜索（可选）"), QStringLiteral("  示例: tavuri-cli records list"),
                QStringLiteral("  示例: tavuri-cli records list --keyword 体重")});
  help.section({QStringLiteral("history      查看某追踪项的历史记录"),
                QStringLiteral("  <名称>   追踪项名称（必填，来自 tavuri-cli records list 显示的 name）"),
                QStringLiteral("  示例: tavuri-cli records history 体重")});
  help.section({QStringLiteral("add          添加一条追踪记录"), QStringLiteral("  --name <名称>            追踪项名称（必填）"),
                QStringLiteral("  --value <数值>           记录值（必填），如 68.5"),
                QStringLiteral("  --unit <单位>            单位（可选），如 kg、次、分钟"),
                QStringLiteral("  --type <类型>            追踪类型（可选）"), QStringLiteral("  --desc <描述>            备注说明（可选）"),
                QStringLiteral("  --date <YYYY-MM-DD>      记录日期，默认今天（可选）"),
                QStringLiteral("  --time <HH:MM>           记录时间（可选）"),
                QStringLiteral("  示例: tavuri-cli records add --name 体重 --value 68.5 --unit kg"),
                QStringLiteral("  示例: tavuri-cli records add --name 跑步 --value 5 --unit 公里 --date 2026-04-12 --desc \"晨跑\"")});
  help.section({QStringLiteral("delete       删除单条追踪记录"),
                QStringLiteral("  <id>   记录 ID（必填，来自 tavuri-cli records history）"),
                QStringLiteral("  示例: tavuri-cli records delete 12345678")});
  help.section({QStringLiteral("delete-all   删除某追踪项的全部历史记录"), QStringLiteral("  <名称>   追踪项名称（必填）"),
                QStringLiteral("  示例: tavuri-cli records delete-all 体重")});
  return help.text();
}

}  // namespace

void Cli::routeNotes(const QStringList& args) {
  if (isHelpRequest(args)) {
    print(notesHelp() + u'\n');
    return;
  }
  const QString sub = args[0];
  const QStringList rest = args.mid(1);
  if (sub == QLatin1String("list")) {
    FlagSet flags(*this, rest);
    QString &keyword = flags.String(QStringLiteral("keyword")), &tag = flags.String(QStringLiteral("tag"));
    flags.parse();
    Json params = Json::object();
    optParams(params, "keyword", keyword);
    optParams(params, "tag", tag);
    return call(QStringLiteral("list_notes"), params);
  }
  if (sub == QLatin1String("tags")) return call(QStringLiteral("list_note_tags"), Json::object());
  if (sub == QLatin1String("create")) {
    FlagSet flags(*this, rest);
    QString &title = flags.String(QStringLiteral("title")), &content = flags.String(QStringLiteral("content")),
            &tag = flags.String(QStringLiteral("tag")), &date = flags.String(QStringLiteral("date"));
    bool& star = flags.Bool(QStringLiteral("star"));
    flags.parse();
    if (title.isEmpty()) fatal(QStringLiteral("创建便签需要 --title"));
    Json params{{"title", title.toStdString()}};
    optParams(params, "content", content);
    optParams(params, "tag", tag);
    optParams(params, "date", date);
    if (star) params["star"] = true;
    return call(QStringLiteral("create_note"), params);
  }
  if (sub == QLatin1String("update")) {
    requireArgs(rest, 1, QStringLiteral("tavuri-cli notes update <id> [--title ...] [--content ...]"));
    FlagSet flags(*this, rest.mid(1));
    QString &title = flags.String(QStringLiteral("title")), &content = flags.String(QStringLiteral("content")),
            &tag = flags.String(QStringLiteral("tag")), &date = flags.String(QStringLiteral("date")),
            &star = flags.String(QStringLiteral("star"));
    flags.parse();
    Json params{{"note_id", rest[0].toStdString()}};
    optParams(params, "title", title);
    optParams(params, "content", content);
    optParams(params, "tag", tag);
    optParams(params, "date", date);
    optParamBool(params, "star", star);
    if (params.size() == 1) fatal(QStringLiteral("至少指定一个要修改的字段"));
    return call(QStringLiteral("update_note"), params);
  }
  if (sub == QLatin1String("delete"))
    return callWithId(rest, QStringLiteral("tavuri-cli notes delete <id>"), QStringLiteral("delete_note"), "note_id");
  fatal(QStringLiteral("未知 notes 子命令: %1").arg(sub));
}

void Cli::routeRecords(const QStringList& args) {
  if (isHelpRequest(args)) {
    print(recordsHelp() + u'\n');
    return;
  }
  const QString sub = args[0];
  const QStringList rest = args.mid(1);
  if (sub == QLatin1String("list")) {
    FlagSet flags(*this, rest);
    QString& keyword = flags.String(QStringLiteral("keyword"));
    flags.parse();
    Json params = Json::object();
    optParams(params, "keyword", keyword);
    return call(QStringLiteral("list_records"), params);
  }
  if (sub == QLatin1String("history"))
    return callWithId(rest, QStringLiteral("tavuri-cli records history <名称>"), QStringLiteral("list_record_history"),
                      "name");
  if (sub == QLatin1String("add")) {
    FlagSet flags(*this, rest);
    QString &name = flags.String(QStringLiteral("name")), &value = flags.String(QStringLiteral("value")),
            &unit = flags.String(QStringLiteral("unit")), &type = flags.String(QStringLiteral("type")),
            &desc = flags.String(QStringLiteral("desc")), &date = flags.String(QStringLiteral("date")),
            &time = flags.String(QStringLiteral("time"));
    flags.parse();
    if (name.isEmpty() || value.isEmpty()) fatal(QStringLiteral("添加记录需要 --name 和 --value"));
    // Every value goes as typed, the record value included: the app reads it.
    Json params{{"name", name.toStdString()}, {"value", value.toStdString()}};
    optParams(params, "unit", unit);
    optParams(params, "type", type);
    optParams(params, "desc", desc);
    optParams(params, "date", date);
    optParams(params, "time", time);
    return call(QStringLiteral("create_record"), params);
  }
  if (sub == QLatin1String("delete"))
    return callWithId(rest, QStringLiteral("tavuri-cli records delete <id>"), QStringLiteral("delete_record"),
                      "record_id");
  if (sub == QLatin1String("delete-all"))
    return callWithId(rest, QStringLiteral("tavuri-cli records delete-all <名称>"),
                      QStringLiteral("delete_records_by_name"), "name");
  fatal(QStringLiteral("未知 records 子命令: %1").arg(sub));
}

}  // namespace cli
