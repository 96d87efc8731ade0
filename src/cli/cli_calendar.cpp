// The "calendar" command group: date calculations, two of them without the app.

#include "cli/cli.h"

#include <QDateTime>
#include <QRegularExpression>

namespace cli {

namespace {

QString calendarHelp() {
  HelpText help({QStringLiteral("用法: tavuri-cli calendar <子命令> [参数...]"), QString(), QStringLiteral("子命令:"),
                 QStringLiteral("  now            显示当前本地时间"), QStringLiteral("  lunar          公历转农历"),
                 QStringLiteral("  solar          农历转公历"), QStringLiteral("  workdays       统计指定范围内工作日天数"),
                 QStringLiteral("  work-state     查询单日法定休假/调休状态"), QStringLiteral("  holidays       查看法定节假日和调休安排"),
                 QStringLiteral("  days-between   计算两个日期之间的天数间隔")});
  auto section = [&](const QStringList& lines) { help.section(lines); };
  section({QStringLiteral("now            显示当前时间（本地时间、ISO 格式、星期）"), QStringLiteral("  示例: tavuri-cli calendar now")});
  section({QStringLiteral("lunar          公历转农历"), QStringLiteral("  --year <年>     公历年（可选，默认今年）"),
           QStringLiteral("  --month <月>    公历月（可选，默认本月）"), QStringLiteral("  --day <日>      公历日（可选，默认今天）"),
           QStringLiteral("  示例: tavuri-cli calendar lunar --year 2026 --month 2 --day 17")});
  section({QStringLiteral("solar          农历转公历"), QStringLiteral("  --year <年>     农历年（必填）"),
           QStringLiteral("  --month <月>    农历月（必填）"), QStringLiteral("  --day <日>      农历日（必填）"),
           QStringLiteral("  --leap          是否是闰月（可选，开关标志）"),
           QStringLiteral("  示例: tavuri-cli calendar solar --year 2026 --month 1 --day 1"),
           QStringLiteral("  示例: tavuri-cli calendar solar --year 2025 --month 6 --day 1 --leap")});
  section({QStringLiteral("workdays       统计工作日天数（排除法定节假日，含调休补班）"),
           QStringLiteral("  --start <YYYY-MM-DD>  开始日期（必填）"), QStringLiteral("  --end <YYYY-MM-DD>    结束日期（必填）"),
           QStringLiteral("  示例: tavuri-cli calendar workdays --start 2026-10-01 --end 2026-10-31")});
  section({QStringLiteral("work-state     查询单日法定休假/调休状态"), QStringLiteral("  --date <YYYY-MM-DD>   日期（必填）"),
           QStringLiteral("  别名: holiday"), QStringLiteral("  示例: tavuri-cli calendar work-state --date 2026-01-01")});
  section({QStringLiteral("holidays       查看指定范围内的法定节假日和调休补班"),
           QStringLiteral("  --start <YYYY-MM-DD>  开始日期（必填）"), QStringLiteral("  --end <YYYY-MM-DD>    结束日期（必填）"),
           QStringLiteral("  别名: holiday-list"),
           QStringLiteral("  示例: tavuri-cli calendar holidays --start 2026-01-01 --end 2026-12-31")});
  section({QStringLiteral("days-between   计算两个日期之间的天数差"), QStringLiteral("  <date1>   起始日期 YYYY-MM-DD（必填）"),
           QStringLiteral("  <date2>   结束日期 YYYY-MM-DD（必填）"),
           QStringLiteral("  示例: tavuri-cli calendar days-between 2026-01-01 2026-12-31")});
  return help.text();
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 dayNumber(qint64 y, int m, int d) {
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A date written exactly as YYYY-MM-DD that exists.
std::optional<qint64> strictDate(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > days[mo - 1] + (mo == 2 && leap ? 1 : 0)) return std::nullopt;
  return dayNumber(y, mo, d);
}

}  // namespace

void Cli::routeCalendar(const QStringList& args) {
  if (isHelpRequest(args)) {
    print(calendarHelp() + u'\n');
    return;
  }
  const QString sub = args[0];
  const QStringList rest = args.mid(1);
  if (sub == QLatin1String("now")) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMillis());
    const int offset = now.offsetFromUtc();
    QString zone = QStringLiteral("Z");
    if (offset != 0)
      zone = QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                 .arg(std::abs(offset) / 3600, 2, 10, QChar(u'0'))
                 .arg(std::abs(offset) % 3600 / 60, 2, 10, QChar(u'0'));
    static const char* weekdays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    output(Json{{"success", true},
                {"local_time", now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
                {"iso", QString(now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + zone).toStdString()},
                {"weekday", weekdays[now.date().dayOfWeek() % 7]}});
    return;
  }
  if (sub == QLatin1String("days-between")) {
    requireArgs(rest, 2, QStringLiteral("tavuri-cli calendar days-between <date1> <date2>"));
    const auto a = strictDate(rest[0]);
    const auto b = strictDate(rest[1]);
    if (!a || !b) fatal(QStringLiteral("日期格式不正确，需要 YYYY-MM-DD"));
    // Whole calendar days, exact over any span of years.
    const qint64 days = *b - *a;
    output(Json{{"success", true},
                {"days", days},
                {"abs_days", std::abs(days)},
                {"desc", QStringLiteral("从 %1 到 %2 共 %3 天").arg(rest[0], rest[1]).arg(std::abs(days)).toStdString()}});
    return;
  }
  FlagSet flags(*this, rest);
  if (sub == QLatin1String("lunar")) {
    QString &year = flags.String(QStringLiteral("year")), &month = flags.String(QStringLiteral("month")),
            &day = flags.String(QStringLiteral("day"));
    flags.parse();
    Json params = Json::object();
    optParamInt(params, "year", year);
    optParamInt(params, "month", month);
    optParamInt(params, "day", day);
    return call(QStringLiteral("solar_to_lunar"), params);
  }
  if (sub == QLatin1String("solar")) {
    QString &year = flags.String(QStringLiteral("year")), &month = flags.String(QStringLiteral("month")),
            &day = flags.String(QStringLiteral("day"));
    bool& leap = flags.Bool(QStringLiteral("leap"));
    flags.parse();
    if (year.isEmpty() || month.isEmpty() || day.isEmpty()) fatal(QStringLiteral("农历转公历需要 --year, --month, --day"));
    Json params{{"is_leap_month", leap}};
    optParamInt(params, "year", year);
    optParamInt(params, "month", month);
    optParamInt(params, "day", day);
    return call(QStringLiteral("lunar_to_solar"), params);
  }
  if (sub == QLatin1String("workdays") || sub == QLatin1String("holidays") || sub == QLatin1String("holiday-list")) {
    QString &start = flags.String(QStringLiteral("start")), &end = flags.String(QStringLiteral("end"));
    flags.parse();
    const bool count = sub == QLatin1String("workdays");
    if (start.isEmpty() || end.isEmpty())
      fatal(count ? QStringLiteral("统计工作日需要 --start, --end") : QStringLiteral("查看节假日需要 --start, --end"));
    return call(count ? QStringLiteral("count_workdays") : QStringLiteral("list_special_workdays"),
                Json{{"start", start.toStdString()}, {"end", end.toStdString()}});
  }
  if (sub == QLatin1String("work-state") || sub == QLatin1String("holiday")) {
    QString& date = flags.String(QStringLiteral("date"));
    flags.parse();
    if (date.isEmpty()) fatal(QStringLiteral("查询工作/休假状态需要 --date"));
    return call(QStringLiteral("get_work_state"), Json{{"date", date.toStdString()}});
  }
  fatal(QStringLiteral("未知 calendar 子命令: %1").arg(sub));
}

}  // namespace cli
