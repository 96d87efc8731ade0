#include "app/app_links.h"

#include "app/home_page_hooks.h"
#include "engine/engine.h"

#include <QDate>
#include <QDateTime>
#include <QUrlQuery>

namespace AppLinks {

std::optional<QString> mapToolPageFromDeepLink(const QString& word) {
  static const QList<std::pair<const char*, const char*>> table = {
      {"weather", "weather"},           {"festival", "festival"},       {"holiday", "festival"},
      {"upcoming", "upcoming_events"},  {"upcoming_events", "upcoming_events"},
      {"date_calc", "date_calc"},       {"birthday", "birthday"},       {"anniversary", "anniversary"},
      {"remember", "anniversary"},      {"countdown", "countdown"},     {"auspicious", "auspicious"},
      {"arrange", "arrange"},           {"linked_accounts", "linked_accounts"},
      {"calendar_share", "calendar_share"}, {"share", "calendar_share"},
      {"share_manager", "share_manager"},   {"share_center", "share_manager"}};
  for (const auto& [w, id] : table)
    if (word == QLatin1String(w)) return QString::fromLatin1(id);
  return std::nullopt;
}

std::optional<DateTime> parseAdDeepLinkDate(const QUrl& link) {
  const QUrlQuery query(link);
  const QString date = query.queryItemValue(QStringLiteral("date"));
  if (!date.isEmpty()) {
    QDate d = QDate::fromString(date.left(10), Qt::ISODate);
    if (!d.isValid()) d = QDateTime::fromString(date, Qt::ISODate).date();
    if (d.isValid()) return DateTime::local(d.year(), d.month(), d.day());
  }
  bool okY = false, okM = false, okD = false;
  const int year = query.queryItemValue(QStringLiteral("year")).toInt(&okY);
  const int month = query.queryItemValue(QStringLiteral("month")).toInt(&okM);
  int day = query.queryItemValue(QStringLiteral("day")).toInt(&okD);
  if (!okY || !okM) return std::nullopt;
  if (!okD) day = 1;
  // Out-of-range values roll over: month 13 is January of the next year.
  const QDate first = QDate(year, 1, 1).addMonths(month - 1);
  if (!first.isValid()) return std::nullopt;
  const QDate d = first.addDays(day - 1);
  if (!d.isValid()) return std::nullopt;
  return DateTime::local(d.year(), d.month(), d.day());
}

bool handleAdDeepLink(Engine& engine, const QString& text) {
  const QUrl link(text.trimmed(), QUrl::StrictMode);
  if (!link.isValid() || link.scheme().isEmpty()) return false;
  const QString scheme = link.scheme().toLower();
  if (scheme != QLatin1String("tavuri") && scheme != QLatin1String("tavurion")) return false;
  auto& hooks = engine.get<HomePageHooks>();
  auto openTool = [&hooks](const QString& id) {
    if (hooks.openToolPageCallback) hooks.openToolPageCallback(id);
  };
  auto switchTab = [&hooks](const QString& id) {
    if (hooks.switchTabCallback) hooks.switchTabCallback(id);
  };
  auto calendarAt = [&](const std::optional<DateTime>& date) {
    if (date) {
      if (hooks.openCalendarDateCallback) hooks.openCalendarDateCallback(*date);
    } else {
      switchTab(QStringLiteral("almanac"));
    }
  };
  const QStringList segments = link.path().split(u'/', Qt::SkipEmptyParts);
  if (link.host().toLower() == QLatin1String("show") && !segments.isEmpty()) {
    const QString p = segments.first().toLower();
    if (auto tool = mapToolPageFromDeepLink(p)) {
      openTool(*tool);
      return true;
    }
    if (p == QLatin1String("almanac")) {
      calendarAt(parseAdDeepLinkDate(link));
      return true;
    }
    for (const char* tab : {"calendar", "course", "todo", "note", "record"})
      if (p == QLatin1String(tab)) {
        switchTab(p);
        return true;
      }
  }
  const QString type = QUrlQuery(link).queryItemValue(QStringLiteral("type")).toLower();
  if (type.isEmpty()) return false;
  if (auto tool = mapToolPageFromDeepLink(type)) {
    openTool(*tool);
    return true;
  }
  if (type == QLatin1String("course") || type == QLatin1String("todo")) {
    switchTab(type);
    return true;
  }
  if (type == QLatin1String("calendar") || type == QLatin1String("event")) {
    calendarAt(parseAdDeepLinkDate(link));
    return true;
  }
  return false;
}

}  // namespace AppLinks
