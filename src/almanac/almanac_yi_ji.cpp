#include "almanac/almanac_yi_ji.h"

#include "lunar/calendar/lunar.h"

#include <QSet>

namespace almanac_yi_ji_detail {

bool isTrimSpace(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
         u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

QString trimmed(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTrimSpace(text[begin])) ++begin;
  while (end > begin && isTrimSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// Removes every `word`; true when there was one.
bool take(QStringList& list, const QString& word) { return list.removeAll(word) > 0; }

}  // namespace almanac_yi_ji_detail

QStringList AlmanacYiJi::_uniqueNonEmpty(const QStringList& list) {
  QStringList kept;
  QSet<QString> seen;
  for (const QString& raw : list) {
    const QString entry = almanac_yi_ji_detail::trimmed(raw);
    if (entry.isEmpty() || seen.contains(entry)) continue;
    seen.insert(entry);
    kept.append(entry);
  }
  return kept;
}

AlmanacYiJi AlmanacYiJi::fromRaw(const QStringList& rawYi, const QStringList& rawJi) {
  using almanac_yi_ji_detail::take;
  QStringList y = _uniqueNonEmpty(rawYi);
  QStringList j = _uniqueNonEmpty(rawJi);
  const bool yiHadNothing = take(y, kNothing);
  const bool yiHadNothingElse = take(y, kNothingElse);
  const bool yiNothing = yiHadNothing || yiHadNothingElse;
  const bool jiNothing = take(j, kNothing);

  QSet<QString> avoided;
  for (const QString& entry : j)
    if (entry != kNone) avoided.insert(entry);
  QStringList yi;
  for (const QString& entry : y)
    if (entry != kNone && !avoided.contains(entry)) yi.append(entry);
  if (yi.isEmpty()) {
    if (yiNothing || jiNothing)
      yi = {kNothing};
    else if (y.contains(kNone))
      yi = {kNone};
  }

  QStringList ji;
  for (const QString& entry : j)
    if (entry != kNone) ji.append(entry);
  const bool hasRealYi = std::any_of(yi.begin(), yi.end(), [](const QString& e) { return e != kNothing && e != kNone; });
  if (hasRealYi && (yiNothing || jiNothing)) {
    if (!ji.contains(kNothingElse)) ji.append(kNothingElse);
  } else if (jiNothing && !hasRealYi) {
    ji.append(kNothing);
  }
  if (ji.isEmpty() && j.contains(kNone)) ji = {kNone};
  return AlmanacYiJi(std::move(yi), std::move(ji));
}

AlmanacYiJi AlmanacYiJi::fromLunar(const Lunar& lunar) { return fromRaw(lunar.getDayYi(), lunar.getDayJi()); }

bool AlmanacYiJi::isSuitable(const QString& activity) const {
  if (activity.isEmpty()) return false;
  return _yi.contains(activity) && !_ji.contains(activity);
}

bool AlmanacYiJi::isAvoided(const QString& activity) const {
  if (activity.isEmpty() || isSuitable(activity)) return false;
  if (_yi.contains(kNothing) || _ji.contains(kNothing) || _ji.contains(kNothingElse)) return true;
  return _ji.contains(activity);
}
