#pragma once

#include "calendar/month_view/event.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

using EventRef = std::shared_ptr<const Event>;

struct EventPosInfo;

// One registered day of a grid (its bar area's left edge and top), and also
// the position of a placed bar.
struct PosInfo {
  int year = 0, month = 0, day = 0;
  double x = 0, y = 0;
  QList<EventRef> events;           // every entry placed on the day, slot or not
  // Entries of the day that can take none of its slots, kept only as a count
  // (a month grid's crowded days): with `events`, the day's whole number.
  int countedOnly = 0;
  [[nodiscard]] int entryCount() const { return int(events.size()) + countedOnly; }
  QList<int> placed;                // indexes into PosInfoManager::pieces()
  QSet<double> used;                // tops of the day's occupied slots: a lookup per slot tried

  PosInfo() = default;
  PosInfo(int year, int month, int day, double x, double y) : year(year), month(month), day(day), x(x), y(y) {}
  [[nodiscard]] bool isExist(double top) const { return used.contains(top); }
};

// One placed bar, or the piece of a bar that lies on one of its days.
struct EventPosInfo {
  EventRef event;
  int year = 0, month = 0, day = 0;
  double x = 0, y = 0;
  double width = 0;
  double height = 16;  // -1: the bar takes its content's natural height
  bool twoLine = false;
};

// Places bars into 18 px slots over the registered days; the last slot of
// every day stays free for the grid's "more" row.
class PosInfoManager final {
 public:
  static constexpr double slotPitch = 18;

  // "20251001": the year unpadded, month and day two digits each.
  [[nodiscard]] static QString formatDate(int year, int month, int day);

  void clear();
  void addDay(const PosInfo& day);
  void setEventViewSize(double cellWidth, double cellHeight);
  [[nodiscard]] int slotCount() const { return _slotCount; }
  [[nodiscard]] double cellWidth() const { return _cellWidth; }
  [[nodiscard]] double cellHeight() const { return _cellHeight; }

  [[nodiscard]] PosInfo* getPosInfo(int year, int month, int day);
  // The registered day of a day number (DateTime::daysFromCivil), or -1.
  [[nodiscard]] int dayIndex(qint64 dayNumber) const { return _dayNumbers.value(dayNumber, -1); }
  [[nodiscard]] const std::vector<PosInfo>& days() const { return _days; }
  [[nodiscard]] std::vector<PosInfo>& days() { return _days; }
  // The registered days with firstKey <= key <= lastKey (an empty key is open).
  [[nodiscard]] QList<const PosInfo*> getPosInfoList(const QString& lastKey, const QString& firstKey) const;

  // Month grid: one bar per week-row run that found a slot, in date order
  // (indexes into pieces()).
  QList<int> getEventPos(const EventRef& event, const DateTime& from, const DateTime& to);
  // All-day row: one bar over the days between firstKey and lastKey, or none.
  std::optional<int> getEventPosInWeek(const EventRef& event, const DateTime& from, const DateTime& to,
                                       const QString& lastKey, const QString& firstKey);

  [[nodiscard]] double getMorePos() const { return (_slotCount - 1) * slotPitch; }
  [[nodiscard]] static double getEventItemHeight() { return 16; }

  // Bars and pieces created so far; a bar is also its first day's piece.
  [[nodiscard]] std::vector<EventPosInfo>& pieces() { return _pieces; }
  [[nodiscard]] const std::vector<EventPosInfo>& pieces() const { return _pieces; }
  int addPiece(const EventPosInfo& piece);

  // Whether the text, wrapped at maxWidth in a 13 px regular font, is taller than maxHeight.
  [[nodiscard]] static bool isTextOverflowing(const QString& text, double maxHeight, double maxWidth);

 private:
  [[nodiscard]] std::optional<int> findSlot(std::span<const int> dayIndexes) const;
  int claim(const EventRef& event, std::span<const int> dayIndexes, int slot);

  std::vector<PosInfo> _days;
  QHash<QString, int> _index;
  QHash<qint64, int> _dayNumbers;  // the same days by day number: placing a bar formats no dates
  std::vector<EventPosInfo> _pieces;
  double _cellWidth = 0;
  double _cellHeight = 0;
  int _slotCount = 0;
  std::vector<int> _scratchDays;  // getEventPos's days of one item
};
