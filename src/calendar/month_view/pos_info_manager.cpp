#include "calendar/month_view/pos_info_manager.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>

QString PosInfoManager::formatDate(int year, int month, int day) {
  return QString::number(year) + QStringLiteral("%1%2").arg(month, 2, 10, QChar(u'0')).arg(day, 2, 10, QChar(u'0'));
}

void PosInfoManager::clear() {
  _days.clear();
  _index.clear();
  _dayNumbers.clear();
  _pieces.clear();
}

void PosInfoManager::addDay(const PosInfo& day) {
  const QString key = formatDate(day.year, day.month, day.day);
  if (auto it = _index.constFind(key); it != _index.constEnd()) {
    _days[*it] = day;
    return;
  }
  _index.insert(key, int(_days.size()));
  _dayNumbers.insert(DateTime::daysFromCivil(day.year, day.month, day.day), int(_days.size()));
  _days.push_back(day);
}

void PosInfoManager::setEventViewSize(double cellWidth, double cellHeight) {
  _cellWidth = cellWidth;
  _cellHeight = cellHeight;
  _slotCount = int(cellHeight / slotPitch);
}

PosInfo* PosInfoManager::getPosInfo(int year, int month, int day) {
  auto it = _index.constFind(formatDate(year, month, day));
  return it == _index.constEnd() ? nullptr : &_days[*it];
}

QList<const PosInfo*> PosInfoManager::getPosInfoList(const QString& lastKey, const QString& firstKey) const {
  QList<const PosInfo*> out;
  for (const auto& d : _days) {
    const QString k = formatDate(d.year, d.month, d.day);
    if (!firstKey.isEmpty() && k < firstKey) continue;
    if (!lastKey.isEmpty() && k > lastKey) continue;
    out.append(&d);
  }
  return out;
}

int PosInfoManager::addPiece(const EventPosInfo& piece) {
  _pieces.push_back(piece);
  return int(_pieces.size()) - 1;
}

std::optional<int> PosInfoManager::findSlot(std::span<const int> dayIndexes) const {
  // Every claimed top is one of the tops tried here (the slot count is set
  // before any claim): a day holding as many has none free.
  const qsizetype candidates = std::max(0, _slotCount - 1);
  for (int i : dayIndexes)
    if (_days[size_t(i)].used.size() >= candidates) return std::nullopt;
  for (int s = 0; s <= _slotCount - 2; ++s) {
    bool free = true;
    for (int i : dayIndexes) {
      const PosInfo& d = _days[size_t(i)];
      if (d.isExist(d.y + s * slotPitch)) {
        free = false;
        break;
      }
    }
    if (free) return s;
  }
  return std::nullopt;
}

int PosInfoManager::claim(const EventRef& event, std::span<const int> dayIndexes, int slot) {
  const PosInfo& first = _days[size_t(dayIndexes.front())];
  const PosInfo& last = _days[size_t(dayIndexes.back())];
  EventPosInfo bar{event, first.year, first.month, first.day, first.x, first.y + slot * slotPitch,
                   last.x - first.x + _cellWidth, 16, false};
  const int barIndex = addPiece(bar);
  for (size_t n = 0; n < dayIndexes.size(); ++n) {
    PosInfo& d = _days[size_t(dayIndexes[n])];
    int pieceIndex = barIndex;
    if (n > 0) pieceIndex = addPiece({event, d.year, d.month, d.day, d.x, d.y + slot * slotPitch, _cellWidth, 16, false});
    d.placed.append(pieceIndex);
    d.used.insert(d.y + slot * slotPitch);
  }
  return barIndex;
}

QList<int> PosInfoManager::getEventPos(const EventRef& event, const DateTime& from, const DateTime& to) {
  const qint64 firstDay = DateTime::daysFromCivil(from.year(), from.month(), from.day());
  qint64 lastDay = DateTime::daysFromCivil(to.year(), to.month(), to.day());
  if (hasExclusiveMidnightEnd(from, event->end, event->fullDay) && event->end && to.isSameDate(*event->end)) --lastDay;
  // The registered days in date order; a month's thousands of items each ask,
  // so the list is kept from one call to the next.
  std::vector<int>& remembered = _scratchDays;
  remembered.clear();
  for (qint64 n = firstDay; n <= lastDay; ++n) {
    const int i = dayIndex(n);
    if (i < 0) continue;
    _days[size_t(i)].events.append(event);
    remembered.push_back(i);
  }
  // Cut into runs (same row, further right, the next calendar day), each placed in a slot free on all its days.
  QList<int> bars;
  size_t runStart = 0;
  for (size_t k = 1; k <= remembered.size(); ++k) {
    if (k < remembered.size()) {
      const PosInfo& d = _days[size_t(remembered[k])];
      const PosInfo& runFirst = _days[size_t(remembered[runStart])];
      const PosInfo& prev = _days[size_t(remembered[k - 1])];
      const bool nextDay = DateTime::daysFromCivil(d.year, d.month, d.day) ==
                           DateTime::daysFromCivil(prev.year, prev.month, prev.day) + 1;
      if (d.y == runFirst.y && d.x > prev.x && nextDay) continue;
    }
    const std::span<const int> run(remembered.data() + runStart, k - runStart);
    if (auto slot = findSlot(run)) bars.append(claim(event, run, *slot));
    runStart = k;
  }
  return bars;
}

std::optional<int> PosInfoManager::getEventPosInWeek(const EventRef& event, const DateTime& from, const DateTime& to,
                                                     const QString& lastKey, const QString& firstKey) {
  const QString toKey = formatDate(to.year(), to.month(), to.day());
  const bool exclusive = hasExclusiveMidnightEnd(from, event->end, event->fullDay);
  QList<int> remembered;
  for (DateTime d = DateTime::local(from.year(), from.month(), from.day());; d = d.addDays(1)) {
    const QString key = formatDate(d.year(), d.month(), d.day());
    if (key > toKey) break;
    if (exclusive && d.isSameDate(to)) continue;
    if ((!firstKey.isEmpty() && key < firstKey) || (!lastKey.isEmpty() && key > lastKey)) continue;
    auto it = _index.constFind(key);
    if (it == _index.constEnd()) continue;
    _days[*it].events.append(event);
    remembered.append(*it);
  }
  if (remembered.isEmpty()) return std::nullopt;
  auto slot = findSlot(std::span<const int>(remembered.constData(), size_t(remembered.size())));
  if (!slot) return std::nullopt;
  return claim(event, std::span<const int>(remembered.constData(), size_t(remembered.size())), *slot);
}

bool PosInfoManager::isTextOverflowing(const QString& text, double maxHeight, double maxWidth) {
  QFont font;
  font.setPixelSize(13);
  font.setWeight(QFont::Normal);
  const QFontMetricsF fm(font);
  const QRectF r = fm.boundingRect(QRectF(0, 0, qMax(maxWidth, 1.0), 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
  return r.height() > maxHeight;
}
