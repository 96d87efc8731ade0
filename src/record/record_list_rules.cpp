#include "record/record_list_rules.h"

#include "common/search/text_search.h"
#include "record/record_manager.h"

#include <QHash>

#include <algorithm>
#include <cmath>

int recordDaysAgo(const RecordItem& record, const DateTime& now) {
  return int(DateTime::daysFromCivil(now.year(), now.month(), now.day()) -
             DateTime::daysFromCivil(record.year, record.month, record.day));
}

int recordWholeDaysSince(const RecordItem& record, const DateTime& now) {
  constexpr qint64 microsPerDay = 86'400'000'000LL;
  const qint64 since = now.wallMicros() - DateTime::local(record.year, record.month, record.day).wallMicros();
  return int(since / microsPerDay);  // truncates toward zero
}

QString formatRecordDaysAgo(int days) {
  if (days == 0) return QStringLiteral("今天");
  if (days < 0) return QString::number(-days) + QStringLiteral("天后");
  return QString::number(days) + QStringLiteral("天前");
}

QString formatRecordRelativeDay(int days) {
  if (days == 0) return QStringLiteral("今天");
  if (days == 1) return QStringLiteral("昨天");
  if (days < 0) return QString::number(-days) + QStringLiteral("天后");
  return QString::number(days) + QStringLiteral("天前");
}

QString formatRecordIntervalDays(int days) {
  if (days <= 0) return QStringLiteral("同天");
  if (days < 30) return QString::number(days) + QStringLiteral("天");
  if (days < 365) return QStringLiteral("约") + QString::number(std::lround(days / 30.0)) + QStringLiteral("个月");
  int years = days / 365;
  long months = std::lround((days - 365 * years) / 30.0);
  // Twelve months left over make one more year ("约2年", not "约1年12个月").
  if (months >= 12) {
    ++years;
    months = 0;
  }
  if (months == 0) return QStringLiteral("约") + QString::number(years) + QStringLiteral("年");
  return QStringLiteral("约") + QString::number(years) + QStringLiteral("年") + QString::number(months) +
         QStringLiteral("个月");
}

QString RecordListFilters::activeText() const {
  QStringList parts;
  if (!keyword.isEmpty()) parts << QStringLiteral("搜索:") + keyword;
  if (time == RecordTimeFilter::last7Days) parts << QStringLiteral("近7天");
  if (time == RecordTimeFilter::today) parts << QStringLiteral("今日");
  if (starredOnly) parts << QStringLiteral("星标");
  if (lockedOnly) parts << QStringLiteral("加锁");
  if (!tag.isEmpty()) parts << QStringLiteral("标签:") + tag;
  return parts.isEmpty() ? QStringLiteral("全部追踪") : parts.join(QStringLiteral(" · "));
}

void RecordListFilters::chooseTime(RecordTimeFilter filter, bool toggle) {
  time = (toggle && time == filter) ? RecordTimeFilter::all : filter;
  starredOnly = false;
  lockedOnly = false;
}

void RecordListFilters::toggleStarred() {
  starredOnly = !starredOnly;
  lockedOnly = false;
  time = RecordTimeFilter::all;
}

void RecordListFilters::toggleLocked() {
  lockedOnly = !lockedOnly;
  starredOnly = false;
  time = RecordTimeFilter::all;
}

void RecordListFilters::toggleTag(const QString& t) { tag = (tag == t) ? QString() : t; }

void RecordListFilters::clearAll() { *this = RecordListFilters{}; }

bool recordPassesTimeFilter(const RecordItem& record, RecordTimeFilter filter, const DateTime& now) {
  const int days = recordDaysAgo(record, now);
  switch (filter) {
    case RecordTimeFilter::all:
      return true;
    case RecordTimeFilter::today:
      return days == 0;
    case RecordTimeFilter::last7Days:
      return days >= 0 && days <= 7;
  }
  return true;
}

RecordFilterContext RecordFilterContext::read(RecordManager& manager, const DateTime& now) {
  RecordFilterContext context;
  const QStringList starred = manager.getStarredNames();
  const QStringList locked = manager.getLockedNames();
  context.starred = QSet<QString>(starred.begin(), starred.end());
  context.locked = QSet<QString>(locked.begin(), locked.end());
  context.tagOf = [&manager](const QString& name) { return manager.getCategoryMeta(name).tag; };
  context.now = now;
  return context;
}

QList<RecordItem> applyRecordFilters(const QList<RecordItem>& records, const RecordListFilters& filters,
                                     const RecordFilterContext& context) {
  QList<RecordItem> out;
  QHash<QString, QString> tags;  // one lookup per tracker
  for (const RecordItem& r : records) {
    if (!recordPassesTimeFilter(r, filters.time, context.now)) continue;
    if (filters.starredOnly && !context.starred.contains(r.name)) continue;
    if (filters.lockedOnly && !context.locked.contains(r.name)) continue;
    if (!filters.tag.isEmpty()) {
      auto it = tags.find(r.name);
      if (it == tags.end()) it = tags.insert(r.name, context.tagOf ? context.tagOf(r.name) : QString());
      if (*it != filters.tag) continue;
    }
    out << r;
  }
  return out;
}

void sortRecordTrackers(QList<RecordItem>& latestRecords, const QSet<QString>& starred) {
  std::stable_sort(latestRecords.begin(), latestRecords.end(), [&starred](const RecordItem& a, const RecordItem& b) {
    const bool sa = starred.contains(a.name);
    const bool sb = starred.contains(b.name);
    if (sa != sb) return sa;
    return a.compareTo(b) < 0;
  });
}

QList<RecordItem> recordListTrackers(RecordManager& manager, const RecordListFilters& filters, const DateTime& now) {
  const RecordFilterContext context = RecordFilterContext::read(manager, now);
  QList<RecordItem> shown = applyRecordFilters(manager.getRecordList(), filters, context);
  sortRecordTrackers(shown, context.starred);
  return shown;
}

RecordSearchResults searchRecordTrackers(RecordManager& manager, const RecordListFilters& filters,
                                         const DateTime& now) {
  RecordSearchResults results;
  const TextSearch search(filters.keyword);
  const RecordFilterContext context = RecordFilterContext::read(manager, now);
  for (const RecordPtr& r : manager.allRecords())
    if (!r->isDeleted) ++results.total;
  for (const RecordItem& latest : manager.getRecordList()) {
    const QString& name = latest.name;
    const bool nameMatches = search.matches(name);
    const QList<RecordItem> records = applyRecordFilters(manager.getRecordListByName(name), filters, context);
    if (manager.getCategoryMeta(name).isLock) {
      // A locked tracker's records are never searched or shown.
      if (nameMatches && !records.isEmpty()) results.groups << RecordSearchGroup{name, true, {}};
      continue;
    }
    RecordSearchGroup group{name, false, {}};
    for (const RecordItem& r : records)
      if (nameMatches || search.matchesAny({r.type, r.desc, r.value, r.unit})) group.records << r;
    if (group.records.isEmpty()) continue;
    results.matched += int(group.records.size());
    results.groups << group;
  }
  return results;
}

QString recordSearchHitTitle(const RecordItem& r) {
  if (!r.value.isEmpty()) return r.value + r.unit;
  if (!r.type.isEmpty()) return r.type;
  return QStringLiteral("打卡记录");
}

QString recordSearchHitSubtitle(const RecordItem& r) {
  QStringList parts;
  if (!r.type.isEmpty()) parts << r.type;
  if (!r.desc.isEmpty()) parts << r.desc;
  return parts.join(QStringLiteral(" · "));
}

RecordOverviewCounts recordOverviewCounts(RecordManager& manager, const DateTime& now) {
  RecordOverviewCounts counts;
  QSet<QString> names;
  for (const RecordItem& latest : manager.getRecordList()) {
    ++counts.total;
    names.insert(latest.name);
    if (recordPassesTimeFilter(latest, RecordTimeFilter::today, now)) ++counts.today;
    if (const int days = recordDaysAgo(latest, now); days >= 0 && days <= 6) ++counts.last7Days;
    const QString tag = manager.getCategoryMeta(latest.name).tag;
    if (!tag.isEmpty() && !counts.tags.contains(tag)) counts.tags << tag;
  }
  counts.starred = int(manager.getStarredNames().size());
  counts.locked = int(manager.getLockedNames().size());
  return counts;
}

QString recordCardCountLine(int count, const RecordItem& latest) {
  const QString times = QString::number(count) + QStringLiteral("次");
  if (latest.value.isEmpty()) return times;
  const QString value = latest.unit.isEmpty() ? latest.value : latest.value + u' ' + latest.unit;
  return times + QStringLiteral(" · ") + value;
}

int recordGridColumns(double width, double tileWidth) {
  const int columns = int(std::floor((width - 20 + 9) / (tileWidth + 9)));
  return std::clamp(columns, 1, 1000);
}

int recordQuickStartColumns(double width) {
  if (width < 480) return 2;
  if (width < 720) return 3;
  return 4;
}
