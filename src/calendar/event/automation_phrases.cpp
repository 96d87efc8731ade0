// Chinese reminder and repeat phrases of the automation requests.

#include "calendar/event/automation_phrases.h"

#include "engine/automation_methods.h"

#include <QRegularExpression>

#include <array>
#include <limits>

namespace {

constexpr qint64 kPhraseSecond = 1'000'000;
constexpr qint64 kPhraseMinute = 60 * kPhraseSecond;
constexpr qint64 kPhraseHour = 60 * kPhraseMinute;
constexpr qint64 kPhraseDay = 24 * kPhraseHour;

// Digits are ASCII only: Chinese numerals and full-width digits are no numbers here.
qint64 phraseNumber(const QString& digits) {
  bool ok = false;
  const qint64 value = digits.toLongLong(&ok);
  if (!ok) throw AutomationError(QStringLiteral("数字过大：") + digits);
  return value;
}

qint64 phraseTimes(qint64 n, qint64 unit) {
  qint64 out = 0;
  if (__builtin_mul_overflow(n, unit, &out)) throw AutomationError(QStringLiteral("时长过长：") + QString::number(n));
  return out;
}

int clampedInt(qint64 n) { return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())); }

std::optional<QRegularExpressionMatch> phraseMatch(const QString& text, const char* pattern) {
  const QRegularExpression re(QString::fromUtf8(pattern));
  QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  return m;
}

EventReminder phraseReminder(ReminderTriggerType type, qint64 micros) {
  return EventReminder(ReminderTrigger::relative(Duration(micros), type), ReminderAction::notification);
}

Weekday phraseWeekday(const QString& name) {
  static const QString names = QStringLiteral("一二三四五六");
  const qsizetype index = names.indexOf(name);
  return index >= 0 ? Weekday(index) : Weekday::su;  // 日 and 天
}

// The weekdays a weekly phrase names, Monday first: each of 一…六 and 日 or 天
// wherever it stands, and every day of a range such as 一至五 or 五到日.
std::array<bool, 7> namedWeekdays(const QString& text) {
  static const QString names = QStringLiteral("一二三四五六日天");
  const auto dayOf = [&](QChar c) { return std::min<qsizetype>(names.indexOf(c), 6); };
  std::array<bool, 7> named{};
  for (QChar c : text)
    if (names.contains(c)) named[size_t(dayOf(c))] = true;
  static const QRegularExpression range(
      QStringLiteral("([一二三四五六日天])\\s*(?:至|到|~|～|-|－|—)\\s*(?:周|星期|礼拜)?([一二三四五六日天])"));
  for (auto it = range.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const qsizetype last = dayOf(m.captured(2)[0]);
    for (qsizetype day = dayOf(m.captured(1)[0]);; day = (day + 1) % 7) {
      named[size_t(day)] = true;
      if (day == last) break;
    }
  }
  return named;
}

EventRecurrence phraseRule(FrequencyType frequency, EventRecurrence::Options options = {}) {
  return EventRecurrence(frequency, std::move(options));
}

}  // namespace

std::optional<EventReminder> AutomationPhrases::parseReminderDesc(const QString& text) {
  using T = ReminderTriggerType;
  if (auto m = phraseMatch(text, "提前([0-9]+)天和([0-9]+)分钟")) {
    qint64 total = 0;
    if (__builtin_add_overflow(phraseTimes(phraseNumber(m->captured(1)), kPhraseDay), phraseTimes(phraseNumber(m->captured(2)), kPhraseMinute), &total))
      throw AutomationError(QStringLiteral("时长过长：") + text);
    return phraseReminder(T::beforeStart, total);
  }
  if (auto m = phraseMatch(text, "提前([0-9]+)天")) return phraseReminder(T::beforeStart, phraseTimes(phraseNumber(m->captured(1)), kPhraseDay));
  if (auto m = phraseMatch(text, "提前([0-9]+)小时")) return phraseReminder(T::beforeStart, phraseTimes(phraseNumber(m->captured(1)), kPhraseHour));
  if (auto m = phraseMatch(text, "提前([0-9]+)分钟"))
    return phraseReminder(T::beforeStart, phraseTimes(phraseNumber(m->captured(1)), kPhraseMinute));
  if (auto m = phraseMatch(text, "提前([0-9]+)秒")) return phraseReminder(T::beforeStart, phraseTimes(phraseNumber(m->captured(1)), kPhraseSecond));
  if (text.contains(QStringLiteral("准点"))) return phraseReminder(T::beforeStart, 0);
  if (auto m = phraseMatch(text, "延后([0-9]+)分钟")) return phraseReminder(T::afterStart, phraseTimes(phraseNumber(m->captured(1)), kPhraseMinute));
  if (auto m = phraseMatch(text, "延后([0-9]+)小时")) return phraseReminder(T::afterStart, phraseTimes(phraseNumber(m->captured(1)), kPhraseHour));
  if (auto m = phraseMatch(text, "([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2})提醒")) {
    QString moment = m->captured(1);
    moment[moment.indexOf(u' ')] = u'T';
    const auto at = DateTime::parseIso8601(moment);
    if (!at) return std::nullopt;
    return EventReminder(ReminderTrigger::absolute(*at), ReminderAction::notification);
  }
  return std::nullopt;
}

std::optional<EventRecurrence> AutomationPhrases::parseRecurrenceDesc(const QString& text) {
  using F = FrequencyType;
  if (text.contains(QStringLiteral("每天"))) return phraseRule(F::daily);
  // The app's own repeat of that name: the work-state table's working days, not Monday to Friday.
  if (text.contains(QStringLiteral("法定工作日"))) return phraseRule(F::daily, {.dateFilter = RecurrenceDateFilter::legalWorkday});
  if (text.contains(QStringLiteral("工作日")))
    return phraseRule(F::weekly, {.byWeekdays = QList<Weekday>{Weekday::mo, Weekday::tu, Weekday::we, Weekday::th, Weekday::fr}});
  if (text.contains(QStringLiteral("周末"))) return phraseRule(F::weekly, {.byWeekdays = QList<Weekday>{Weekday::sa, Weekday::su}});
  if (text.contains(QStringLiteral("每周"))) {
    const std::array<bool, 7> named = namedWeekdays(text);
    QList<Weekday> days;
    for (int i = 0; i < 7; ++i)
      if (named[size_t(i)]) days << Weekday(i);
    EventRecurrence::Options options;
    if (!days.isEmpty()) options.byWeekdays = days;
    return phraseRule(F::weekly, options);
  }
  if (auto m = phraseMatch(text, "每([0-9]+)天")) return phraseRule(F::daily, {.interval = clampedInt(phraseNumber(m->captured(1)))});
  if (auto m = phraseMatch(text, "每([0-9]+)周")) return phraseRule(F::weekly, {.interval = clampedInt(phraseNumber(m->captured(1)))});
  if (auto m = phraseMatch(text, "每([0-9]+)月")) return phraseRule(F::monthly, {.interval = clampedInt(phraseNumber(m->captured(1)))});
  if (auto m = phraseMatch(text, "每([0-9]+)年")) return phraseRule(F::yearly, {.interval = clampedInt(phraseNumber(m->captured(1)))});
  if (text.contains(QStringLiteral("每月最后一天"))) return phraseRule(F::monthly, {.monthlyType = MonthlyType(MonthlyDay(-1))});
  if (auto m = phraseMatch(text, "每月(第)?([0-9]+)天"))
    return phraseRule(F::monthly, {.monthlyType = MonthlyType(MonthlyDay::multiple({clampedInt(phraseNumber(m->captured(2)))}))});
  // The command line's own sample phrase ("每月1日").
  if (auto m = phraseMatch(text, "每月([0-9]+)[日号]"))
    return phraseRule(F::monthly, {.monthlyType = MonthlyType(MonthlyDay::multiple({clampedInt(phraseNumber(m->captured(1)))}))});
  if (auto m = phraseMatch(text, "每年([0-9]+)月([0-9]+)日")) {
    const qint64 month = phraseNumber(m->captured(1));
    if (month < 1 || month > 12) throw AutomationError(QStringLiteral("月份超出 1 到 12：") + m->captured(1));
    return phraseRule(F::yearly, {.monthlyType = MonthlyType(MonthlyDay::multiple({clampedInt(phraseNumber(m->captured(2)))})),
                            .byMonths = QList<Month>{Month(month - 1)}});
  }
  if (auto m = phraseMatch(text, "每月第([0-9]+)个星期([一二三四五六日天])"))
    return phraseRule(F::monthly,
                {.monthlyType = MonthlyType(MonthlyWeekday{clampedInt(phraseNumber(m->captured(1))), phraseWeekday(m->captured(2))})});
  return std::nullopt;
}

UnreadableRepeatPhrase::UnreadableRepeatPhrase(const QString& phrase)
    : AutomationError(QStringLiteral("无法识别的重复规则：%1（可写如 每天、每周一至周五、每月1日、每年3月8日）").arg(phrase)) {}

std::optional<EventRecurrence> AutomationPhrases::readRecurrenceDesc(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  auto rule = parseRecurrenceDesc(text);
  if (!rule) throw UnreadableRepeatPhrase(text);
  return rule;
}
