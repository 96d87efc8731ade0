#include "date_tools/schedule_audit_rules.h"

ScheduleAuditDeletability ScheduleAuditRules::deletability(std::optional<CalendarAccountType> account,
                                                          bool calendarWritable, bool recurring,
                                                          const QString& masterRemoteId) {
  using Type = CalendarAccountType;
  const bool component = account == Type::caldav && masterRemoteId.contains(QStringLiteral("#tavuri-component="));
  const bool safeForBulk = account && *account != Type::exchange && *account != Type::google &&
                           *account != Type::subscription && !component;
  bool occurrenceDeletable = true;
  if (recurring) {
    if (!account) occurrenceDeletable = false;
    else
      switch (*account) {
        case Type::local:
        case Type::caldav: occurrenceDeletable = true; break;
        case Type::system: occurrenceDeletable = !masterRemoteId.trimmed().isEmpty(); break;
        default: occurrenceDeletable = false;
      }
  }
  if (!calendarWritable) return {false, QStringLiteral("只读日历不能删除")};
  if (!safeForBulk) return {false, QStringLiteral("此来源暂不支持安全批量删除，请点击日程单独管理")};
  if (!occurrenceDeletable) return {false, QStringLiteral("此来源暂不支持批量删除循环实例，请点击日程单独管理")};
  return {true, std::nullopt};
}

QSet<QString> ScheduleAuditRules::proposedSelection(const ScheduleAuditReport& report) {
  QSet<QString> out;
  for (const auto& group : report.duplicateGroups)
    for (const auto& candidate : group.candidates)
      if (candidate.canDelete() && candidate.key != group.recommendedCandidateKey) out.insert(group.candidateKey(candidate));
  return out;
}

QList<ScheduleAuditOccurrence> ScheduleAuditRules::selectedOccurrences(const ScheduleAuditReport& report,
                                                                       const QSet<QString>& selected) {
  QList<ScheduleAuditOccurrence> out;
  QSet<QString> seen;
  for (const auto& group : report.duplicateGroups)
    for (const auto& candidate : group.candidates) {
      if (!selected.contains(group.candidateKey(candidate))) continue;
      for (const auto& o : candidate.occurrences) {
        const QString key = o.occurrenceKey();
        if (seen.contains(key)) continue;
        seen.insert(key);
        out.append(o);
      }
    }
  return out;
}
