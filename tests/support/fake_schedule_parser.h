#pragma once

#include "ai/schedule_highlight_controller.h"

#include <QStringList>

// A stand-in date recogniser with a fixed vocabulary: "明天" (tomorrow, all
// day unless a time is given), "后天", "下午3点" (15:00 for an hour) and
// "每周" (weekly on the start's weekday). It counts its calls.
struct FakeScheduleParser final : ScheduleDateParser {
  mutable QStringList parsed;

  ScheduleParse parse(const QString& text, const DateTime& now) const override {
    parsed << text;
    ScheduleParse out;
    const DateTime today = DateTime::local(now.year(), now.month(), now.day());
    std::optional<DateTime> day;
    std::optional<int> hour;
    const auto find = [&](const QString& word) {
      const int at = int(text.indexOf(word));
      if (at >= 0) out.tokens << ScheduleToken{at, int(word.size())};
      return at >= 0;
    };
    if (find(QStringLiteral("明天"))) day = today.addDays(1);
    if (find(QStringLiteral("后天"))) day = today.addDays(2);
    if (find(QStringLiteral("下午3点"))) hour = 15;
    if (find(QStringLiteral("每周"))) out.schedule.repeat = Json{{"frequency", "weekly"}};
    if (day || hour) {
      const DateTime d = day.value_or(today);
      if (hour) {
        out.schedule.start = d.withTime(*hour);
        out.schedule.end = d.withTime(*hour + 1);
      } else {
        out.schedule.start = d;
        out.schedule.allDay = true;
      }
    }
    return out;
  }

  std::optional<EventRecurrence> convertParsedRecurrence(const Json& repeat, const DateTime& start) const override {
    if (repeat.value("frequency", std::string()) != "weekly") return std::nullopt;
    EventRecurrence::Options o;
    o.byWeekdays = QList<Weekday>{Weekday(start.weekday() - 1)};
    return EventRecurrence(FrequencyType::weekly, o);
  }
};
