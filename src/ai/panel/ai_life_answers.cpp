#include "ai/panel/ai_life_answers.h"

#include "ai/panel/ai_panel_texts.h"
#include "almanac/almanac_yi_ji.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/solar.h"
#include "utils/ecma_regex.h"
#include "weather/weather_info.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString lifeText(const char* text) { return QString::fromUtf8(text); }

DateTime lifeDay(const DateTime& d) { return DateTime::local(d.year(), d.month(), d.day()); }

const QStringList& lifeLunarMonths() {
  static const QStringList names = QString::fromUtf8("正 二 三 四 五 六 七 八 九 十 冬 腊").split(u' ');
  return names;
}

const QStringList& lifeLunarDays() {
  static const QStringList names = QString::fromUtf8(
                                       "初一 初二 初三 初四 初五 初六 初七 初八 初九 初十 十一 十二 十三 十四 十五 "
                                       "十六 十七 十八 十九 二十 廿一 廿二 廿三 廿四 廿五 廿六 廿七 廿八 廿九 三十")
                                       .split(u' ');
  return names;
}

std::optional<Lunar> lifeLunarOf(const DateTime& day) {
  try {
    return Lunar::fromSolar(Solar::fromYmdHms(day.year(), day.month(), day.day(), 0, 0, 0));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QString lifeChineseNumeral(int k) {
  static const QStringList numerals = QString::fromUtf8("一 二 三 四 五 六 七 八 九 十").split(u' ');
  return k >= 1 && k <= 10 ? numerals[k - 1] : QString::number(k);
}

}  // namespace

namespace AILifeAnswers {

// ---- Leave plans

QString leaveFmtDate(const DateTime& date) {
  return QString::number(date.month()) + lifeText("月") + QString::number(date.day()) + lifeText("日(") +
         AIPanelTexts::weekdayName(date) + u')';
}

LeavePlanBuildResult buildLeavePlanData(const DateTime& hintIn, const QString& name, int maxLeaveDays,
                                        const WorkStateOf& workState) {
  const DateTime hint = lifeDay(hintIn);
  const QString noData = lifeText("在 ") + name + lifeText(" 附近未找到假期数据，当前本地数据库暂不包含该节假日的放假安排。");
  struct Entry {
    DateTime date;
    bool isWork;
  };
  QList<Entry> days;
  days.reserve(kLeavePlanWindowDays);
  for (int offset = -30; offset < kLeavePlanWindowDays - 30; ++offset) {
    const DateTime d = hint.addDays(offset);  // calendar days: a clock change never skips one
    const QString state = workState(d.year(), d.month(), d.day());
    const bool work = state == lifeText("休") ? false : state == lifeText("班") ? true : d.weekday() <= 5;
    days.append({d, work});
  }
  const int n = int(days.size());
  int rest = 30;  // the hint date's entry
  if (days[rest].isWork) {
    rest = -1;
    for (int d = 1; d <= 20 && rest < 0; ++d) {
      if (30 + d < n && !days[30 + d].isWork) rest = 30 + d;
      else if (30 - d >= 0 && !days[30 - d].isWork) rest = 30 - d;
    }
    if (rest < 0) return {std::nullopt, noData};
  }
  int s = rest, e = rest;
  while (s > 0 && !days[s - 1].isWork) --s;
  while (e + 1 < n && !days[e + 1].isWork) ++e;
  const int block = e - s + 1;

  LeavePlanData plan;
  plan.holidayName = name;
  plan.holidayStart = days[s].date;
  plan.holidayEnd = days[e].date;
  plan.officialDays = block;
  int lastLeave = 0, lastTotal = block;
  // A budget beyond the window's work days can take no more of them, so it offers nothing new.
  const int workDays = int(std::count_if(days.cbegin(), days.cend(), [](const Entry& x) { return x.isWork; }));
  const int budgets = std::min(maxLeaveDays, workDays);
  for (int budget = 1; budget <= budgets; ++budget) {
    int best = block, bestStart = s, bestEnd = e;
    int before = 0;  // work days in n … S − 1
    for (int start = s; start >= 0; --start) {
      if (start < s && days[start].isWork) ++before;
      if (before > budget) break;
      int f = e, used = 0;
      while (f + 1 < n) {
        if (days[f + 1].isWork) {
          if (used + 1 > budget - before) break;
          ++used;
        }
        ++f;
      }
      if (f - start + 1 > best) {
        best = f - start + 1;
        bestStart = start;
        bestEnd = f;
      }
    }
    if (best <= lastTotal) continue;
    LeavePlanOption option;
    for (int i = bestStart; i <= bestEnd; ++i)
      if (days[i].isWork) option.leaveDates << days[i].date;
    const int leave = int(option.leaveDates.size());
    if (!(leave > lastLeave && leave - lastLeave < best - lastTotal)) continue;
    option.leaveDays = leave;
    option.totalDays = best;
    option.freeDays = best - block - leave;
    option.start = days[bestStart].date;
    option.end = days[bestEnd].date;
    plan.options << option;
    lastLeave = leave;
    lastTotal = best;
  }
  const DateTime from = (plan.options.isEmpty() ? plan.holidayStart : plan.options.back().start).addDays(-7);
  const DateTime to = (plan.options.isEmpty() ? plan.holidayEnd : plan.options.back().end).addDays(7);
  for (DateTime d = from; !d.isAfter(to); d = d.addDays(1))
    if (workState(d.year(), d.month(), d.day()) == lifeText("班")) plan.adjustedWorkDays << d;
  return {plan, std::nullopt};
}

QString leavePlanMarkdown(const LeavePlanData& plan) {
  QString out = lifeText("## 🎉 ") + plan.holidayName + lifeText(" 拼假攻略\n\n");
  out += lifeText("📅 **官方假期**：") + leaveFmtDate(plan.holidayStart);
  if (plan.officialDays > 1) out += QStringLiteral(" ~ ") + leaveFmtDate(plan.holidayEnd);
  out += lifeText("，共 **") + QString::number(plan.officialDays) + lifeText(" 天**\n\n");
  if (!plan.options.isEmpty()) {
    out += lifeText("**拼假方案**（日历中的蓝色为假期，橙色为请假）\n\n---\n\n");
    for (int k = 0; k < plan.options.size(); ++k) {
      const LeavePlanOption& o = plan.options[k];
      QStringList dates;
      for (const DateTime& d : o.leaveDates) dates << leaveFmtDate(d);
      out += lifeText("### 方案") + lifeChineseNumeral(k + 1) + lifeText("：请假 ") + QString::number(o.leaveDays) +
             lifeText(" 天\n");
      out += lifeText("请 ") + dates.join(lifeText("、")) + u'\n';
      out += lifeText("连休 **") + QString::number(o.totalDays) + lifeText(" 天**（") + leaveFmtDate(o.start) +
             QStringLiteral(" ~ ") + leaveFmtDate(o.end) + lifeText("），多出 **") + QString::number(o.freeDays) +
             lifeText(" 天**免费假\n\n");
    }
  } else {
    out += lifeText("> 本次节假日前后已无可拼接的免费连休日，无需特别规划请假。\n\n");
  }
  if (!plan.adjustedWorkDays.isEmpty()) {
    out += lifeText("---\n\n⚠️ **调休上班提醒**\n");
    for (const DateTime& d : plan.adjustedWorkDays) out += QStringLiteral("- ") + leaveFmtDate(d) + lifeText(" 需正常上班\n");
    out += u'\n';
  }
  return out;
}

// ---- Auspicious days and the almanac

QString canonicalAuspiciousActivity(const QString& activity) {
  const QString a = activity.trimmed();
  static const QList<QPair<QStringList, QString>> synonyms = {
      {{lifeText("结婚"), lifeText("婚礼"), lifeText("嫁娶")}, lifeText("嫁娶")},
      {{lifeText("搬家"), lifeText("乔迁"), lifeText("入宅")}, lifeText("入宅")},
      {{lifeText("开业"), lifeText("开张"), lifeText("开市")}, lifeText("开市")},
      {{lifeText("旅游"), lifeText("出门"), lifeText("出行")}, lifeText("出行")},
      {{lifeText("装修"), lifeText("开工"), lifeText("动土")}, lifeText("动土")},
      {{lifeText("理发")}, lifeText("理发")},
      {{lifeText("祈福")}, lifeText("祈福")},
  };
  for (const auto& [words, canonical] : synonyms)
    if (words.contains(a)) return canonical;
  return a;
}


QList<DateTime> findAuspiciousDays(const QString& activity, const DateTime& start, const DateTime& end,
                                   bool weekendsOnly) {
  const QString word = canonicalAuspiciousActivity(activity);
  QList<DateTime> found;
  if (word.isEmpty()) return found;
  const DateTime last = lifeDay(end);
  for (DateTime d = lifeDay(start); !d.isAfter(last); d = d.addDays(1)) {
    if (weekendsOnly && d.weekday() < 6) continue;
    const std::optional<Lunar> lunar = lifeLunarOf(d);
    if (!lunar) continue;
    const AlmanacYiJi yiJi = AlmanacYiJi::fromLunar(*lunar);
    if (yiJi.yi().contains(word) && !yiJi.ji().contains(word)) found << d;
  }
  return found;
}

QString auspiciousDayMarkdown(const QString& activity, const DateTime& start, const DateTime& end,
                              const QList<DateTime>& days, bool weekendsOnly) {
  const QString a = canonicalAuspiciousActivity(activity);
  QStringList lines;
  lines << QStringLiteral("### ") + AIPanelTexts::formatYmd(start) + lifeText(" 到 ") + AIPanelTexts::formatYmd(end) +
               lifeText(" 宜") + a + lifeText("的日子");
  if (weekendsOnly) lines << lifeText("- 已按周末筛选");
  if (days.isEmpty()) {
    lines << lifeText("- 这段时间内没有筛到明显宜") + a + lifeText("的日子。")
          << lifeText("- 可以换一个更长的时间范围，或放宽到工作日一起看。");
  } else {
    lines << lifeText("- 共找到 ") + QString::number(days.size()) + lifeText(" 天");
    for (int i = 0; i < std::min<qsizetype>(12, days.size()); ++i) {
      const DateTime& d = days[i];
      const std::optional<Lunar> lunar = lifeLunarOf(d);
      QString lunarText;
      if (lunar) {
        const int month = lunar->getMonth();
        lunarText = (month < 0 ? lifeText("闰") : QString()) + lifeLunarMonths().value(std::abs(month) - 1) +
                    lifeText("月") + lifeLunarDays().value(lunar->getDay() - 1);
      }
      lines << QStringLiteral("- ") + AIPanelTexts::formatYmd(d) + u' ' + AIPanelTexts::weekdayName(d) +
                   lifeText(" · 农历") + lunarText;
    }
    if (days.size() > 12)
      lines << lifeText("- 其余 ") + QString::number(days.size() - 12) + lifeText(" 天可继续缩小范围后再查。");
  }
  return lines.join(u'\n').trimmed();
}

QString almanacMarkdown(const DateTime& dateIn, const QString& activity) {
  const DateTime date = lifeDay(dateIn);
  QStringList lines;
  lines << QStringLiteral("### ") + AIPanelTexts::formatYmd(date) + u' ' + AIPanelTexts::weekdayName(date) +
               lifeText(" 老黄历");
  const std::optional<Lunar> lunar = lifeLunarOf(date);
  if (!lunar) return lines.join(u'\n');
  static const QStringList officers = QString::fromUtf8("建 除 满 平 定 执 破 危 成 收 开 闭").split(u' ');
  const int offset = ((lunar->dayZhiIndex - lunar->monthZhiIndex) % 12 + 12) % 12;
  const AlmanacYiJi yiJi = AlmanacYiJi::fromLunar(*lunar);
  lines << lifeText("- 农历：") + lunar->getMonthInChinese() + lifeText("月") +
               lifeLunarDays().value(lunar->getDay() - 1);
  lines << lifeText("- 干支：") + lunar->getYearInGanZhi() + lifeText("年 ") + lunar->getMonthInGanZhi() +
               lifeText("月 ") + lunar->getDayInGanZhi() + lifeText("日");
  lines << lifeText("- 值神：") + lunar->getDayTianShen() + lifeText(" · ") + officers[offset] + lifeText("日");
  lines << lifeText("- 宜：") + (yiJi.yi().isEmpty() ? lifeText("诸事不宜") : yiJi.yi().join(lifeText("、")));
  lines << lifeText("- 忌：") + (yiJi.ji().isEmpty() ? lifeText("诸事不忌") : yiJi.ji().join(lifeText("、")));
  const QString a = canonicalAuspiciousActivity(activity);
  if (!a.isEmpty()) {
    lines << QString();
    if (yiJi.isSuitable(a) && !yiJi.isAvoided(a)) lines << lifeText("这一天适合") + a + lifeText("，可以优先考虑。");
    else if (yiJi.isAvoided(a)) lines << lifeText("这一天不太适合") + a + lifeText("，建议换个日子。");
    else lines << lifeText("黄历里没有明确写到") + a + lifeText("，属于中性日，建议结合你的实际安排再判断。");
  }
  return lines.join(u'\n').trimmed();
}

// ---- Cities

QString normalizeWeatherCityToken(const QString& text) {
  static const QRegularExpression weatherWord(
      QString::fromUtf8("(天气|气温|温度|预报|空气质量|风力|湿度|下雨|降雨)$"));
  static const QRegularExpression blanks = EcmaRegex::compile(u"\\s+");
  QString out = text.trimmed().toLower();
  out.remove(weatherWord);
  out.remove(blanks);
  // One administrative suffix, never a bare 州 (广州 stays 广州), never leaving one character.
  static const QStringList suffixes = QString::fromUtf8("特别行政区 自治州 自治区 省 市 区 县 旗 盟").split(u' ');
  for (const QString& suffix : suffixes) {
    if (out.endsWith(suffix) && out.size() - suffix.size() >= 2) {
      out.chop(suffix.size());
      break;
    }
  }
  return out;
}

int cityMatchScore(const CityItem& city, const QString& query) {
  const QString q = normalizeWeatherCityToken(query);
  if (q.isEmpty()) return -1;
  const QStringList exact = {city.cityZh, city.provinceZh, city.leaderZh, city.provinceZh + city.cityZh,
                             city.provinceZh + city.leaderZh};
  for (const QString& name : exact)
    if (normalizeWeatherCityToken(name) == q) return 100;
  int score = -1;
  const QStringList partial = {city.cityZh,   city.cityEn,   city.provinceZh,  city.provinceEn,
                               city.leaderZh, city.leaderEn, city.provinceZh + city.cityZh,
                               city.provinceZh + city.leaderZh};
  for (const QString& name : partial) {
    const QString c = normalizeWeatherCityToken(name);
    if (c.isEmpty()) continue;
    if (c.startsWith(q) || q.startsWith(c)) score = std::max(score, 80);
    else if (c.contains(q) || q.contains(c)) score = std::max(score, 60);
  }
  return score;
}

std::optional<CityItem> pickBestCityMatch(const QString& query, const QList<CityItem>& cities) {
  if (query.trimmed().isEmpty() || cities.isEmpty()) return std::nullopt;
  int best = -1;
  const CityItem* winner = nullptr;
  for (const CityItem& city : cities) {
    const int score = cityMatchScore(city, query);
    if (score > best) {
      best = score;
      winner = &city;
    }
  }
  if (!winner) return std::nullopt;
  return *winner;
}

bool savedCityDecides(const QString& query, const QList<CityItem>& saved) {
  return pickBestCityMatch(query, saved).has_value();
}

std::optional<CityItem> resolveCity(const QString& query, const QList<CityItem>& saved,
                                    const QList<CityItem>& catalogue) {
  if (auto city = pickBestCityMatch(query, saved)) return city;
  return pickBestCityMatch(query, catalogue);
}

// ---- Weather wishes

QString weatherDescription(const WeatherDay& day) { return day.weaDay.isEmpty() ? day.wea : day.weaDay; }

bool evaluateWeatherCondition(const WeatherDay& day, const QString& wish) {
  const QString description = weatherDescription(day);
  const auto any = [&wish](const char* words) {
    const QStringList list = QString::fromUtf8(words).split(u' ');
    return std::any_of(list.begin(), list.end(), [&wish](const QString& w) { return wish.contains(w); });
  };
  if (any("不下雨 无雨 没有雨 不雨")) return !description.contains(lifeText("雨"));
  if (any("不下雪 无雪")) return !description.contains(lifeText("雪"));
  if (any("晴 出太阳 阳光")) return description.contains(lifeText("晴"));
  if (any("好天气 天气好 好的天气 适合户外")) {
    const QStringList bad = QString::fromUtf8("雨 雪 雾 霾 沙").split(u' ');
    return std::none_of(bad.begin(), bad.end(), [&description](const QString& b) { return description.contains(b); });
  }
  QString rest = wish;
  rest.remove(lifeText("天气"));
  rest.remove(lifeText("的"));
  rest = rest.trimmed();
  return rest.isEmpty() || description.contains(rest);
}

QString holidayDistanceText(qint64 days) {
  if (days >= 1) return lifeText("还有 **") + QString::number(days) + lifeText(" 天**");
  if (days == 0) return lifeText("**今天**");
  return lifeText("已过 ") + QString::number(-days) + lifeText(" 天");
}

}  // namespace AILifeAnswers
