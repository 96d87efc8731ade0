#pragma once

#include "calendar/calendar_manager.h"
#include "lunar/calendar/lunar.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class Engine;
class EventManager;

// The facts the date detail card shows for one day.
struct DateCardData {
  Lunar lunar;
  int dayOfYear = 1;
  int daysInYear = 365;
  QString weekText;         // 星期一 … 星期日
  QString relativeDayText;  // 今天, 明天, 昨天, 3天前, 5天后
  QString constellation;
  QStringList festivals;  // distinct, first occurrence kept
  QStringList yi, ji;
  QString quote;
  bool isRest = false;
  bool isMakeupWorkday = false;

  // The Western sign of a month and day (a day before the month's boundary takes the first).
  [[nodiscard]] static QString constellationOf(int month, int day);
  // "今天", "明天", "昨天", else "N天前" / "N天后".
  [[nodiscard]] static QString relativeDayLabel(qint64 days);
};

// The card facts of the days a window shows, computed once per day, per day of
// "today" and per state of the event store: a new day or a changed store never
// serves an old record. At most 31 records are kept.
class DateCardDataCache final : public QObject {
  Q_OBJECT

 public:
  explicit DateCardDataCache(Engine& engine);

  static constexpr int kMaxEntries = 30;

  // The facts of `date` as of now; nullptr for a date the calendar cannot convert.
  std::shared_ptr<const DateCardData> compute(const DateTriple& date, EventManager& events);
  [[nodiscard]] int size() const { return int(_cache.size()); }

 private:
  [[nodiscard]] quint64 storeSerial(EventManager& events);
  [[nodiscard]] std::shared_ptr<const DateCardData> build(const DateTriple& date, const DateTriple& today,
                                                          EventManager& events);

  Engine& _engine;
  QHash<QString, std::shared_ptr<const DateCardData>> _cache;
  quint64 _nextSerial = 1;
};
