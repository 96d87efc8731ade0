// The repair of journal entries prepared when a disabled alarm (ACTION:NONE)
// was read like a display alarm: exactly such an entry gets the reminders the
// current reading gives, every other one is left alone.

#include "ics/ics_parser.h"
#include "accounts/transfer/disabled_alarm_repair.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_series.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace disabled_alarm_repair_test {

QString alarmIcs(const QString& actionLine, const QString& extra = {}) {
  return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:talk-uid\r\n"
                        "DTSTAMP:20260301T000000Z\r\nSUMMARY:讲座\r\nDTSTART:20260401T013000Z\r\nDTEND:20260401T023000Z\r\n") +
         extra + QStringLiteral("BEGIN:VALARM\r\n") + actionLine + QStringLiteral("\r\nTRIGGER:-PT15M\r\nDESCRIPTION:讲座\r\n"
                                                                                  "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

// An entry as the old reading prepared it: every event with the disabled alarm read as a display alarm.
Json preparedEntry(const QString& raw) {
  static const QRegularExpression none(QStringLiteral("^ACTION:[ \\t]*NONE[ \\t\\r]*$"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  CalendarEvent old = IcsParser::parse(QString(raw).replace(none, QStringLiteral("ACTION:DISPLAY\r")), QStringLiteral("caldav-1|/alice/cal/"),
                                       QStringLiteral("/alice/cal/talk.ics"))
                          .first();
  old.id = QStringLiteral("talk");
  CalendarEvent copy = old;
  copy.categoryId = QStringLiteral("default_category_work");
  copy.setIcsUid(QStringLiteral("k"));
  const TransferSeries source{old, {}, Json{{"etag", "\"1\""}, {"ics", json::toStd(raw)}}};
  const TransferSeries made{copy, {}, Json::object()};
  return Json{{"version", 1},      {"phase", "prepared"},
              {"state", {{"key", "k"}}}, {"source", source.toJson()},
              {"copy", made.toJson()},     {"baseline", Json::array({transferEventJson(old)})},
              {"original", transferEventJson(old)}, {"editor", transferEventJson(copy)}};
}

TEST(DisabledAlarmRepair, OnlyAnUntouchedEntryOfASingleEventWithADisabledAlarmIsRepaired) {
  const QString disabled = alarmIcs(QStringLiteral("ACTION:NONE"));
  struct Case {
    const char* name;
    Json entry;
    bool repaired;
  };
  const auto with = [](Json entry, const std::function<void(Json&)>& change) {
    change(entry);
    return entry;
  };
  const QList<Case> cases{
      {"a disabled alarm", preparedEntry(disabled), true},
      {"written in lower case with blanks", preparedEntry(alarmIcs(QStringLiteral("action: none  \t"))), true},
      {"a progress mark besides the key", with(preparedEntry(disabled), [](Json& e) { e["state"]["path"] = "/alice/cal/k.ics"; }), false},
      {"past preparing", with(preparedEntry(disabled), [](Json& e) { e["phase"] = "target_ready"; }), false},
      {"another version", with(preparedEntry(disabled), [](Json& e) { e["version"] = 2; }), false},
      {"a series", preparedEntry(alarmIcs(QStringLiteral("ACTION:NONE"), QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=3\r\n"))), false},
      {"a display alarm", preparedEntry(alarmIcs(QStringLiteral("ACTION:DISPLAY"))), false},
      {"reminders edited in the editor",
       with(preparedEntry(disabled), [](Json& e) {
         CalendarEvent editor = transferEventFromJson(e["editor"]);
         editor.reminders = QList<EventReminder>{};
         e["editor"] = transferEventJson(editor);
       }),
       false},
      {"a source that cannot be read", with(preparedEntry(disabled), [](Json& e) { e["source"] = "garbage"; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json before = c.entry;
    const std::optional<Json> repaired = repairDisabledAlarmTransferDraft(c.entry);
    EXPECT_EQ(c.entry, before) << "the entry itself is never changed";
    ASSERT_EQ(repaired.has_value(), c.repaired);
    if (!repaired) continue;
    // Only the five events' reminders differ: now as the current reading gives them.
    for (const char* key : {"version", "phase", "state"}) EXPECT_EQ((*repaired)[key], c.entry[key]) << key;
    const auto reminders = [](const Json& event) { return transferEventFromJson(event).reminders.value_or(QList<EventReminder>{}); };
    EXPECT_TRUE(reminders((*repaired)["source"]["master"]).isEmpty());
    EXPECT_TRUE(reminders((*repaired)["copy"]["master"]).isEmpty());
    EXPECT_TRUE(reminders((*repaired)["baseline"][0]).isEmpty());
    EXPECT_TRUE(reminders((*repaired)["original"]).isEmpty());
    EXPECT_TRUE(reminders((*repaired)["editor"]).isEmpty());
    Json a = *repaired, b = c.entry;
    for (Json* e : {&a, &b})
      for (Json* event : {&(*e)["source"]["master"], &(*e)["copy"]["master"], &(*e)["baseline"][0], &(*e)["original"], &(*e)["editor"]})
        event->erase("reminders");
    EXPECT_EQ(transferCanonicalJson(a), transferCanonicalJson(b));
  }
}

}  // namespace disabled_alarm_repair_test
