#include "home_widgets/almanac_widget_day.h"

#include "almanac/almanac_detail_data.h"
#include "almanac/almanac_yi_ji.h"
#include "lunar/calendar/lunar.h"
#include "lunar/calendar/lunar_time.h"
#include "lunar/calendar/solar.h"

#include <array>
#include <mutex>

namespace almanac_widget_detail {

const std::array<const char*, 7> kWeekdays = {"一", "二", "三", "四", "五", "六", "日"};

QStringList orNone(const QStringList& list) { return list.isEmpty() ? QStringList{QStringLiteral("无")} : list; }

int activityUnits(const QString& text) {
  return text.toUcs4().size() < 3 ? 1 : 2;
}

// The units a list takes laid out on rows of `width`: what is left of a row
// that the next text does not fit counts as taken.
int unitsUsed(const QStringList& texts, int width) {
  int used = 0;
  int position = 0;
  for (const QString& text : texts) {
    const int units = activityUnits(text);
    if (position > 0 && position + units > width) {
      used += width - position;
      position = 0;
    }
    used += units;
    position += units;
    if (position >= width) position = 0;
  }
  return used;
}

}  // namespace almanac_widget_detail

QString AlmanacWidgetDay::dateKey(const DateTime& date) {
  return QStringLiteral("%1%2%3")
      .arg(date.year(), 4, 10, QChar(u'0'))
      .arg(date.month(), 2, 10, QChar(u'0'))
      .arg(date.day(), 2, 10, QChar(u'0'));
}

QString AlmanacWidgetDay::fact(const QString& key) const {
  for (const auto& [k, value] : _facts)
    if (k == key) return value;
  return {};
}

AlmanacWidgetDay AlmanacWidgetDay::fromDate(const DateTime& date) {
  const Lunar lunar = Solar::fromYmd(date.year(), date.month(), date.day()).getLunar();
  const AlmanacYiJi yiJi = AlmanacYiJi::fromLunar(lunar);
  const QString animal = AlmanacDetailData::animalOf(lunar.yearZhiIndex);

  AlmanacWidgetDay d;
  d._date = date.startOfDay();
  d._lunarYear = lunar.getYear();
  d._lunar = lunar.getMonthInChinese() + QStringLiteral("月") + AlmanacDetailData::lunarDayName(lunar.getDay());
  d._ganzhi = lunar.getYearInGanZhi() + QStringLiteral("年 ") + lunar.getMonthInGanZhi() + QStringLiteral("月 ") +
              lunar.getDayInGanZhi() + QStringLiteral("日 [属") + animal + QStringLiteral("]");
  d._season = QStringLiteral("纳音 ") + lunar.getDayNaYin() + QStringLiteral(" · ") + lunar.getHou();
  d._yi = almanac_widget_detail::orNone(yiJi.yi());
  d._ji = almanac_widget_detail::orNone(yiJi.ji());
  d._facts = {
      {QStringLiteral("animal"), animal},
      {QStringLiteral("nayin"), lunar.getDayNaYin()},
      {QStringLiteral("god"), lunar.getDayTianShen()},
      {QStringLiteral("chong"), lunar.getDayChongDesc() + QStringLiteral(" 煞") + lunar.getDaySha()},
      {QStringLiteral("star"), lunar.getXiu() + lunar.getZheng() + lunar.getAnimal()},
      {QStringLiteral("officer"), AlmanacDetailData::officerOf(lunar.dayZhiIndex, lunar.monthZhiIndex)},
      {QStringLiteral("fetus"), lunar.getDayPositionTai()},
      {QStringLiteral("goodGods"), lunar.getDayJiShen().join(QLatin1Char(' '))},
      {QStringLiteral("badGods"), lunar.getDayXiongSha().join(QLatin1Char(' '))},
      {QStringLiteral("starLuck"), lunar.getXiuLuck()},
      {QStringLiteral("wealth"), lunar.getDayPositionCaiDesc()},
      {QStringLiteral("joy"), lunar.getDayPositionXiDesc()},
      {QStringLiteral("fortune"), lunar.getDayPositionFuDesc()},
      {QStringLiteral("yang"), lunar.getDayPositionYangGuiDesc()},
      {QStringLiteral("yin"), lunar.getDayPositionYinGuiDesc()},
      {QStringLiteral("nineStar"), AlmanacDetailData::nineStarName(lunar.getDayNineStar().getIndex())},
      {QStringLiteral("void"), lunar.getDayXun() + QStringLiteral(" 空 ") + lunar.getDayXunKong()},
      {QStringLiteral("sixYao"), lunar.getLiuYao()},
      {QStringLiteral("pengzu"), AlmanacDetailData::pengZuOf(lunar.dayGanIndex, lunar.dayZhiIndex)},
  };

  // Thirteen periods, two of them 子 (00:00 and 23:00): the later one stays.
  std::array<std::optional<AlmanacHour>, 12> byBranch;
  for (const LunarTime& t : lunar.getTimes()) {
    const int branch = t.getZhiIndex();
    if (branch >= 0 && branch < 12) byBranch[size_t(branch)] = AlmanacHour{t.getGanZhi(), t.getTianShenLuck()};
  }
  for (const auto& hour : byBranch)
    if (hour) d._hours.push_back(*hour);
  return d;
}

QList<AlmanacActivityRow> AlmanacWidgetDay::activityRows(const QStringList& items, int width, int maxRows) {
  using namespace almanac_widget_detail;
  if (items.isEmpty() || width <= 0 || maxRows <= 0) return {};
  const int budget = maxRows * width;
  QStringList shown = items;
  if (unitsUsed(items, width) > budget) {
    shown.clear();
    for (const QString& item : items) {
      if (unitsUsed(shown + QStringList{item, QStringLiteral("+99项")}, width) > budget) break;
      shown.push_back(item);
    }
    shown.push_back(QStringLiteral("+%1项").arg(items.size() - shown.size()));
  }

  QList<AlmanacActivityRow> rows;
  AlmanacActivityRow row;
  int position = 0;
  const auto close = [&] {
    if (position < width) row.push_back({QString(), width - position});
    rows.push_back(row);
    row.clear();
    position = 0;
  };
  for (const QString& text : shown) {
    const int units = activityUnits(text);
    if (!row.isEmpty() && position + units > width) close();
    row.push_back({text, units});
    position += units;
    if (position >= width) {
      rows.push_back(row);
      row.clear();
      position = 0;
    }
  }
  if (!row.isEmpty()) close();
  return rows;
}

Json AlmanacWidgetDay::toMap() const {
  const auto rowsJson = [](const QList<AlmanacActivityRow>& rows) {
    Json out = Json::array();
    for (const AlmanacActivityRow& row : rows) {
      Json cells = Json::array();
      for (const AlmanacActivityCell& cell : row) cells.push_back(Json{{"text", cell.text}, {"units", cell.units}});
      out.push_back(std::move(cells));
    }
    return out;
  };
  Json hours = Json::array();
  for (const AlmanacHour& h : _hours) hours.push_back(Json{{"ganzhi", h.ganzhi}, {"luck", h.luck}});

  Json m;
  m["date"] = dateKey(_date);
  m["year"] = _date.year();
  m["month"] = _date.month();
  m["day"] = _date.day();
  m["solar"] = QStringLiteral("%1年%2月%3日 周%4")
                   .arg(_date.year())
                   .arg(_date.month())
                   .arg(_date.day())
                   .arg(QString::fromUtf8(almanac_widget_detail::kWeekdays[size_t(_date.weekday() - 1)]));
  m["lunar"] = _lunar;
  m["ganzhi"] = _ganzhi;
  m["season"] = _season;
  m["yi"] = json::fromStringList(_yi);
  m["ji"] = json::fromStringList(_ji);
  m["hours"] = std::move(hours);
  for (const auto& [key, value] : _facts) m[key.toStdString()] = value;
  m["era"] = era();
  m["yiLarge"] = rowsJson(activityRows(_yi, 6, 2));
  m["jiLarge"] = rowsJson(activityRows(_ji, 6, 2));
  m["yiLargeCompact"] = rowsJson(activityRows(_yi, 6, 1));
  m["jiLargeCompact"] = rowsJson(activityRows(_ji, 6, 1));
  m["yiExtra"] = rowsJson(activityRows(_yi, 6, 3));
  m["jiExtra"] = rowsJson(activityRows(_ji, 6, 2));
  m["yiMedium"] = rowsJson(activityRows(_yi, 4, 2));
  m["jiMedium"] = rowsJson(activityRows(_ji, 4, 2));
  return m;
}

namespace {

// The snapshot's days around `date` in their order, each as its key and its almanac.
template <typename Take>
void forEachSnapshotDay(const DateTime& date, Take&& take) {
  const DateTime day0 = date.startOfDay();
  for (int offset = -60; offset <= 59; ++offset) {
    const DateTime day = day0.addDays(offset);
    if (day.year() < 1900 || day.year() > 2100) continue;
    take(AlmanacWidgetDay::dateKey(day).toStdString(), AlmanacWidgetDay::fromDate(day));
  }
}

}  // namespace

Json buildAlmanacWidgetSnapshot(const DateTime& date) {
  Json days = Json::object();
  forEachSnapshotDay(date, [&days](const std::string& key, const AlmanacWidgetDay& day) { days[key] = day.toMap(); });
  return Json{{"version", 1}, {"days", std::move(days)}};
}

std::string almanacWidgetSnapshotText(const DateTime& date) {
  // A function of the day alone: the last day's text is kept for every engine
  // of the process that asks for the same day (each one's widgets do, once a day).
  static std::mutex lastMutex;
  static QString lastKey;  // none yet while empty
  static std::string last;
  const QString asked = AlmanacWidgetDay::dateKey(date);
  {
    const std::lock_guard lock(lastMutex);
    if (lastKey == asked) return last;
  }
  std::string text = R"({"version":1,"days":{)";
  bool first = true;
  forEachSnapshotDay(date, [&](const std::string& key, const AlmanacWidgetDay& day) {
    if (!first) text += ',';
    first = false;
    text += Json(key).dump();
    text += ':';
    text += day.toMap().dump(-1, ' ', false, Json::error_handler_t::replace);
  });
  text += "}}";
  const std::lock_guard lock(lastMutex);
  lastKey = asked;
  last = text;
  return text;
}
