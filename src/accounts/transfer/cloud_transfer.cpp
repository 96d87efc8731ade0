#include "accounts/transfer/cloud_transfer.h"

#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"

bool cloudPresent(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && !object[key].is_null();
}

QString cloudText(const Json& object, const char* key) {
  if (!cloudPresent(object, key)) return {};
  const Json& v = object[key];
  return v.is_string() ? json::toQ(v.get<std::string>()) : json::dump(v);
}

bool cloudTrue(const Json& object, const char* key) { return cloudPresent(object, key) && object[key] == true; }
bool cloudFalse(const Json& object, const char* key) { return cloudPresent(object, key) && object[key] == false; }

const Json& cloudMember(const Json& object, const char* key) {
  static const Json none;
  return cloudPresent(object, key) ? object[key] : none;
}

DateTime cloudDayDate(const QString& day) {
  return DateTime::local(day.left(4).toInt(), day.mid(5, 2).toInt(), day.mid(8, 2).toInt());
}

void cloudExclude(CalendarEvent& master, const QString& day) {
  if (!master.exDates) master.exDates = QList<DateTime>();
  for (const DateTime& d : *master.exDates)
    if (transferDay(d) == day) return;
  master.exDates->append(cloudDayDate(day));
}

bool cloudExcludes(const CalendarEvent& master, const QString& day) {
  if (!master.exDates) return false;
  for (const DateTime& d : *master.exDates)
    if (transferDay(d) == day) return true;
  return false;
}

CalendarEvent cloudWithoutRule(const CalendarEvent& event) {
  CalendarEvent e = transferDetached(event);
  e.recurrence.reset();
  e.exDates.reset();
  return e;
}

void cloudRefuseShared(const Json& object, bool foreignOrganizer) {
  const Json& attendees = cloudMember(object, "attendees");
  if (attendees.is_array() && !attendees.empty()) transferStateError(QStringLiteral("邀请或带参与人的日程暂不支持移动"));
  if (foreignOrganizer) transferStateError(QStringLiteral("邀请或带参与人的日程暂不支持移动"));
  const Json& attachments = cloudMember(object, "attachments");
  if (cloudTrue(object, "hasAttachments") || (attachments.is_array() && !attachments.empty()) ||
      cloudTrue(object, "isOnlineMeeting") || cloudPresent(object, "conferenceData"))
    transferStateError(QStringLiteral("包含附件或在线会议的日程暂不能完整迁移"));
}
