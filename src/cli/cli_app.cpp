// Entry, options, fatal errors and printing of the command-line tool.

#include "cli/cli.h"

#include <QDateTime>

namespace cli {

namespace {

const QString kAppHint = QStringLiteral("请确认 App 已启动，并在设置中启用 CLI 或 MCP。");

QString lineOf(const char* text) { return QString::fromUtf8(text); }

}  // namespace

Cli::Cli() : transport(&Cli::ipcCall), nowMillis([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

int Cli::run(const QStringList& argsIn) {
  QStringList args;
  for (const QString& a : argsIn) {
    if (a == QLatin1String("--json"))
      jsonMode = true;
    else
      args << a;
  }
  try {
    if (args.isEmpty()) {
      printUsage();
      return 0;
    }
    const QString group = args.first();
    const QStringList rest = args.mid(1);
    if (group == QLatin1String("-h") || group == QLatin1String("--help") || group == QLatin1String("help")) {
      printUsage();
    } else if (group == QLatin1String("-v") || group == QLatin1String("--version")) {
      print(QStringLiteral("tavuri-cli %1\n").arg(QString::fromLatin1(kVersion)));
    } else if (group == QLatin1String("events")) {
      routeEvents(rest);
    } else if (group == QLatin1String("todos")) {
      routeTodos(rest);
    } else if (group == QLatin1String("notes")) {
      routeNotes(rest);
    } else if (group == QLatin1String("records")) {
      routeRecords(rest);
    } else if (group == QLatin1String("calendar")) {
      routeCalendar(rest);
    } else if (group == QLatin1String("timetables") || group == QLatin1String("courses")) {
      routeCourses(group, rest);
    } else {
      fatal(QStringLiteral("未知命令组: %1\n运行 tavuri-cli --help 查看用法。").arg(group));
    }
    return 0;
  } catch (const Exit& exit) {
    return exit.status;
  }
}

void Cli::printUsage() {
  QString u;
  u += QStringLiteral("tavuri-cli %1 — Oruvelia命令行工具\n").arg(QString::fromLatin1(kVersion));
  u += lineOf("通过本地 IPC 在终端中管理日程、待办、便签和追踪记录。\n\n");
  u += lineOf("用法:\n  tavuri-cli [--json] <命令组> <子命令> [参数...]\n\n");
  u += lineOf("命令组:\n");
  u += lineOf("  events      日程管理\n");
  u += lineOf("  todos       待办管理\n");
  u += lineOf("  notes       便签管理\n");
  u += lineOf("  records     追踪记录\n");
  u += lineOf("  calendar    日历计算\n");
  u += lineOf("  timetables  学期课程表的增删改查\n");
  u += lineOf("  courses     课程增删改查、实际上课安排、调课和停课\n\n");
  u += lineOf("全局选项:\n");
  u += lineOf("  --json      以原始 JSON 格式输出\n");
  u += lineOf("  -v          显示版本号\n");
  u += lineOf("  -h, help    显示此帮助\n\n");
  u += lineOf("查看各命令组详细用法:\n");
  u += lineOf("  tavuri-cli events -h\n  tavuri-cli todos -h\n  tavuri-cli notes -h\n  tavuri-cli records -h\n"
              "  tavuri-cli calendar -h\n\n");
  u += lineOf("常用示例:\n");
  u += lineOf("  tavuri-cli events list --start 2026-04-01 --end 2026-04-30\n");
  u += lineOf("  tavuri-cli events create --title \"周会\" --start \"2026-04-10 10:00\" --end \"2026-04-10 11:00\"\n");
  u += lineOf("  tavuri-cli todos list --completed false\n");
  u += lineOf("  tavuri-cli todos create --title \"写周报\" --priority 2 --star\n");
  u += lineOf("  tavuri-cli todos create --title \"出差准备\" --checklist \"订机票\" \"订酒店\" \"带充电器\"\n");
  u += lineOf("  tavuri-cli todos priorities\n");
  u += lineOf("  tavuri-cli notes create --title \"会议纪要\" --content \"讨论了下季度计划\" --tag 工作\n");
  u += lineOf("  tavuri-cli records add --name 体重 --value 68.5 --unit kg\n");
  u += lineOf("  tavuri-cli calendar now\n");
  u += lineOf("  tavuri-cli calendar work-state --date 2026-10-01\n");
  u += lineOf("  tavuri-cli calendar days-between 2026-01-01 2026-12-31\n");
  u += lineOf("  tavuri-cli --json todos list\n\n");
  u += lineOf("前提: 大多数数据命令需要Oruvelia App 在后台运行，并在设置中启用 CLI 或 MCP。\n");
  u += lineOf("本地计算命令 calendar now、calendar days-between、todos priorities 不需要连接 App。\n");
  u += lineOf("更多信息: https://oruvelia.morvane.cn\n");
  print(u);
}

void Cli::fatal(const QString& messageIn) {
  const QString message = messageIn.trimmed();
  if (jsonMode) {
    out += prettyJson(Json{{"success", false}, {"error", message.toStdString()}});
  } else {
    err += (QStringLiteral("错误: ") + message + u'\n').toUtf8();
  }
  throw Exit{1};
}

void Cli::call(const QString& method, const Json& params) {
  CallError error;
  const std::optional<QByteArray> bytes = transport(method, params, error);
  if (bytes && !jsonMode) {
    if (std::optional<QByteArray> text = eventListText(*bytes)) {
      out += *text;
      return;
    }
  }
  const std::optional<Json> reply = bytes ? parseReply(*bytes, error) : std::nullopt;
  if (!reply) {
    if (error.noSocket) fatal(QStringLiteral("未找到Oruvelia IPC 通道。") + kAppHint);
    fatal(QStringLiteral("无法连接到Oruvelia: %1\n").arg(error.text) + kAppHint);
  }
  output(*reply);
}

void Cli::printJSON(const Json& value) { out += prettyJson(value); }

HelpText& HelpText::section(const QStringList& lines, bool rule) {
  _lines << QString();
  if (rule) _lines << QString(41, QChar(0x2500));
  _lines << lines;
  return *this;
}

bool Cli::isHelpRequest(const QStringList& args) {
  return args.isEmpty() || args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help") ||
         args[0] == QLatin1String("help");
}

void Cli::callWithId(const QStringList& rest, const QString& usage, const QString& method, const char* key) {
  requireArgs(rest, 1, usage);
  call(method, Json{{key, rest[0].toStdString()}});
}

Json Cli::batchData(const QStringList& rest) {
  FlagSet flags(*this, rest);
  QString& data = flags.String(QStringLiteral("data"));
  flags.parse();
  if (data.isEmpty()) fatal(QStringLiteral("批量创建需要 --data <JSON数组>"));
  QString parseError;
  std::optional<Json> parsed = json::parse(data.toUtf8(), &parseError);
  if (!parsed) fatal(QStringLiteral("JSON 解析失败: ") + parseError);
  if (!parsed->is_array() && !parsed->is_null())
    fatal(QStringLiteral("JSON 解析失败: 需要 JSON 数组，得到 %1").arg(QString::fromUtf8(parsed->type_name())));
  return std::move(*parsed);
}

void Cli::callBatchDelete(const QStringList& rest, const QString& method, const char* key) {
  const auto [ids, remaining] = parseSlice(rest, QStringLiteral("ids"));
  if (ids.isEmpty()) fatal(QStringLiteral("批量删除需要 --ids <id1> <id2> ..."));
  call(method, Json{{key, json::fromStringList(ids)}});
}

void Cli::requireArgs(const QStringList& args, int count, const QString& usage) {
  if (args.size() < count) fatal(QStringLiteral("参数不足。用法: %1").arg(usage));
}

void Cli::optParams(Json& params, const char* key, const QString& text) {
  if (!text.isEmpty()) params[key] = text.toStdString();
}

qint64 Cli::parseInteger(const QString& key, const QString& text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  // An optional sign and digits only.
  static const QString digits = QStringLiteral("0123456789");
  bool plain = !text.isEmpty();
  for (qsizetype i = 0; i < text.size() && plain; ++i)
    plain = digits.contains(text[i]) || (i == 0 && (text[i] == u'-' || text[i] == u'+') && text.size() > 1);
  if (!ok || !plain) fatal(QStringLiteral("--%1 需要整数值").arg(key));
  return value;
}

void Cli::optParamInt(Json& params, const char* key, const QString& text) {
  if (!text.isEmpty()) params[key] = parseInteger(QString::fromLatin1(key), text);
}

void Cli::optParamBool(Json& params, const char* key, const QString& text) {
  if (text.isEmpty()) return;
  const QString lower = text.toLower();
  params[key] = lower == QLatin1String("true") || lower == QLatin1String("1") || lower == QLatin1String("yes");
}

std::pair<QStringList, QStringList> Cli::parseSlice(const QStringList& args, const QString& name) {
  const QString marker = QStringLiteral("--") + name;
  QStringList values, rest;
  enum { before, collecting, after } state = before;
  for (const QString& a : args) {
    if (state == before) {
      if (a == marker)
        state = collecting;
      else
        rest << a;
    } else if (state == collecting) {
      if (a == marker) continue;
      if (a.startsWith(QLatin1String("--"))) {
        state = after;
        rest << a;
      } else {
        values << a;
      }
    } else {
      rest << a;
    }
  }
  return {values, rest};
}

// --- FlagSet ---

QString& FlagSet::String(const QString& name) {
  auto& slot = _values[name];
  if (!slot) slot = std::make_unique<QString>();
  return *slot;
}

bool& FlagSet::Bool(const QString& name) {
  auto& slot = _switches[name];
  if (!slot) slot = std::make_unique<bool>(false);
  return *slot;
}

QStringList FlagSet::parse() {
  QStringList positional;
  for (qsizetype i = 0; i < _args.size(); ++i) {
    const QString& a = _args[i];
    if (!a.startsWith(u'-')) {
      positional << a;
      continue;
    }
    if (a == QLatin1String("--")) {
      positional << _args.mid(i + 1);
      break;
    }
    QString name = a;
    while (name.startsWith(u'-')) name.remove(0, 1);
    if (auto it = _switches.find(name); it != _switches.end() && !name.isEmpty()) {
      *it->second = true;
      continue;
    }
    if (auto it = _values.find(name); it != _values.end() && !name.isEmpty()) {
      if (i + 1 >= _args.size()) _cli.fatal(QStringLiteral("--%1 需要一个值").arg(name));
      *it->second = _args[++i];
      continue;
    }
    _cli.fatal(QStringLiteral("未知选项: %1").arg(a));
  }
  return positional;
}

}  // namespace cli
