#include "accounts/transfer/disabled_alarm_repair.h"

#include "ics/ics_parser.h"
#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_series.h"

#include <QRegularExpression>

#include <exception>

namespace {

// The canonical text of an event's reminders (none counts as empty).
QString disabledAlarmReminderText(const CalendarEvent& event) {
  Json list = Json::array();
  if (event.reminders)
    for (const EventReminder& r : *event.reminders) list.push_back(r.toJson());
  return transferCanonicalJson(list);
}

std::optional<Json> disabledAlarmRepair(const Json& entry) {
  TransferSeries source = TransferSeries::fromJson(entry.at("source"));
  TransferSeries copy = TransferSeries::fromJson(entry.at("copy"));
  const Json& baselineList = entry.at("baseline");
  if (!baselineList.is_array() || baselineList.size() != 1) return std::nullopt;
  CalendarEvent baseline = transferEventFromJson(baselineList.at(0));
  if (!source.exceptions.isEmpty() || !copy.exceptions.isEmpty() || source.master.recurrence || copy.master.recurrence)
    return std::nullopt;
  const auto ics = source.versions.find("ics");
  if (ics == source.versions.end() || !ics->is_string()) return std::nullopt;
  const QString raw = json::toQ(ics->get<std::string>());
  static const QRegularExpression disabled(QStringLiteral("^ACTION:[ \\t]*NONE[ \\t\\r]*$"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::MultilineOption);
  if (!disabled.match(raw).hasMatch()) return std::nullopt;
  const QString displayText = QString(raw).replace(disabled, QStringLiteral("ACTION:DISPLAY\r"));
  const QList<CalendarEvent> display = IcsParser::parse(displayText);
  const QList<CalendarEvent> current = IcsParser::parse(raw);
  if (display.size() != 1 || current.size() != 1) return std::nullopt;
  // The recorded source is what the old reading gave.
  if (display.first().icsUid() != source.master.icsUid() ||
      transferCanonicalJson(transferContent(display.first())) != transferCanonicalJson(transferContent(source.master)))
    return std::nullopt;
  const QString oldReminders = disabledAlarmReminderText(display.first());
  if (oldReminders == disabledAlarmReminderText(current.first())) return std::nullopt;
  CalendarEvent original = transferEventFromJson(entry.at("original"));
  CalendarEvent editor = transferEventFromJson(entry.at("editor"));
  // Reminders the user edited are left to the normal checks.
  for (CalendarEvent* e : {&source.master, &copy.master, &baseline, &original, &editor})
    if (e->hasLocalReminderOverride() || disabledAlarmReminderText(*e) != oldReminders) return std::nullopt;
  for (CalendarEvent* e : {&source.master, &copy.master, &baseline, &original, &editor}) e->reminders = current.first().reminders;
  Json repaired = entry;
  repaired["source"] = source.toJson();
  repaired["copy"] = copy.toJson();
  repaired["baseline"] = Json::array({transferEventJson(baseline)});
  repaired["original"] = transferEventJson(original);
  repaired["editor"] = transferEventJson(editor);
  return repaired;
}

}  // namespace

std::optional<Json> repairDisabledAlarmTransferDraft(const Json& entry) {
  if (!entry.is_object() || entry.value("version", Json()) != 1 || entry.value("phase", Json()) != "prepared")
    return std::nullopt;
  const auto state = entry.find("state");
  if (state == entry.end() || !state->is_object()) return std::nullopt;
  for (auto it = state->begin(); it != state->end(); ++it)
    if (it.key() != "key") return std::nullopt;
  try {
    return disabledAlarmRepair(entry);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
