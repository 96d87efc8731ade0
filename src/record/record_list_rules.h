#pragma once

#include "record/record_item.h"
#include "time/date_time.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class RecordManager;

// The rules of the records page's tracker list, as plain functions: which
// trackers pass the filters, how the list is ordered and searched, and the
// short day texts of cards, rows and the history timeline.

enum class RecordTimeFilter { all = 0, today = 1, last7Days = 2 };

// Calendar days from the record's date to `now`'s date: 0 today, 1 yesterday,
// −1 tomorrow. Day counts between record dates are calendar days, never
// elapsed time cut into 24-hour pieces.
[[nodiscard]] int recordDaysAgo(const RecordItem& record, const DateTime& now);
// Whole days from local midnight of the record's date to `now`, truncated
// toward zero, as the cards, the rows and the history count them: a record of tomorrow lies
// less than a day ahead ("今天"), one of the day after tomorrow one day.
// Read on the wall clock, so a daylight-saving day counts as a whole one.
[[nodiscard]] int recordWholeDaysSince(const RecordItem& record, const DateTime& now);

// "今天", "1天前", "3天前", "1天后" (cards and rows).
[[nodiscard]] QString formatRecordDaysAgo(int days);
// "今天", "昨天", "3天前", "1天后" (the history timeline).
[[nodiscard]] QString formatRecordRelativeDay(int days);
// "同天", "29天", "约1个月", "约1年1个月", "约2年" (the gap between two records).
[[nodiscard]] QString formatRecordIntervalDays(int days);

// The filters of the records page; the keyword is no filter but the clear
// actions reset it too.
struct RecordListFilters {
  RecordTimeFilter time = RecordTimeFilter::all;
  bool starredOnly = false;
  bool lockedOnly = false;
  QString tag;      // empty: none
  QString keyword;  // trimmed

  [[nodiscard]] bool hasFilters() const {
    return time != RecordTimeFilter::all || starredOnly || lockedOnly || !tag.isEmpty();
  }
  // "搜索:跑 · 近7天 · 星标 · 加锁 · 标签:健康", or "全部追踪".
  [[nodiscard]] QString activeText() const;
  // The chips and tiles keep at most one of time, star and lock on.
  void chooseTime(RecordTimeFilter filter, bool toggle);
  void toggleStarred();
  void toggleLocked();
  void toggleTag(const QString& tag);
  void clearAll();
  bool operator==(const RecordListFilters&) const = default;
};

// Whether a record's date passes the time filter: "今日" today only, "近7天"
// today and the seven days before it (eight calendar days; the overview's
// "近7天" figure counts seven, see recordOverviewCounts).
[[nodiscard]] bool recordPassesTimeFilter(const RecordItem& record, RecordTimeFilter filter, const DateTime& now);

// What the filters need of the store, read once per pass.
struct RecordFilterContext {
  QSet<QString> starred;
  QSet<QString> locked;
  std::function<QString(const QString& name)> tagOf;
  DateTime now;
  [[nodiscard]] static RecordFilterContext read(RecordManager& manager, const DateTime& now);
};

[[nodiscard]] QList<RecordItem> applyRecordFilters(const QList<RecordItem>& records, const RecordListFilters& filters,
                                                   const RecordFilterContext& context);

// Starred trackers first, then the newest latest record.
void sortRecordTrackers(QList<RecordItem>& latestRecords, const QSet<QString>& starred);

// The shown trackers: their latest records, filtered and sorted.
[[nodiscard]] QList<RecordItem> recordListTrackers(RecordManager& manager, const RecordListFilters& filters,
                                                   const DateTime& now);

// One tracker's group in the search results: a locked tracker shows its name
// only, never its records.
struct RecordSearchGroup {
  QString name;
  bool locked = false;
  QList<RecordItem> records;
};
struct RecordSearchResults {
  QList<RecordSearchGroup> groups;
  int matched = 0;  // rows; locked groups add none
  int total = 0;    // live records
};
[[nodiscard]] RecordSearchResults searchRecordTrackers(RecordManager& manager, const RecordListFilters& filters,
                                                       const DateTime& now);
// The title of a search hit: value and unit, else the type, else "打卡记录".
[[nodiscard]] QString recordSearchHitTitle(const RecordItem& record);
[[nodiscard]] QString recordSearchHitSubtitle(const RecordItem& record);

// The overview's figures: every tracker judged by its latest record, "近7天"
// being today and the six days before it.
struct RecordOverviewCounts {
  int total = 0;
  int today = 0;
  int last7Days = 0;
  int starred = 0;
  int locked = 0;
  QStringList tags;  // in order of first appearance, newest tracker first
};
[[nodiscard]] RecordOverviewCounts recordOverviewCounts(RecordManager& manager, const DateTime& now);

// The count line of a card: "12次", "12次 · 72.5 kg".
[[nodiscard]] QString recordCardCountLine(int count, const RecordItem& latest);

// Columns of the tracker card grid (tiles 124 wide, 9 apart, 10 of margin each side).
[[nodiscard]] int recordGridColumns(double width, double tileWidth = 124);
// Columns of the quick-start template grid: 2 under 480, 3 under 720, else 4.
[[nodiscard]] int recordQuickStartColumns(double width);
