#include "accounts/transfer/transfer_series.h"

#include "accounts/transfer/transfer_content.h"
#include "accounts/transfer/transfer_error.h"
#include "utils/log.h"

const CalendarEvent* TransferSeries::exception(const QString& day) const {
  for (const auto& [key, event] : exceptions)
    if (key == day) return &event;
  return nullptr;
}

void TransferSeries::setException(const QString& day, const CalendarEvent& event) {
  for (auto& [key, existing] : exceptions)
    if (key == day) {
      existing = event;
      return;
    }
  exceptions.append({day, event});
}

QList<CalendarEvent> TransferSeries::events() const {
  QList<CalendarEvent> out{master};
  for (const auto& [key, event] : exceptions) out.append(event);
  return out;
}

Json TransferSeries::toJson() const {
  Json list = Json::object();
  for (const auto& [key, event] : exceptions) list[json::toStd(key)] = transferEventJson(event);
  return Json{{"master", transferEventJson(master)}, {"exceptions", std::move(list)}, {"versions", versions}};
}

TransferSeries TransferSeries::fromJson(const Json& map) {
  const auto bad = [] { throw TransferError(TransferError::Kind::other, QStringLiteral("TypeError")); };
  if (!map.is_object()) bad();
  const auto master = map.find("master");
  const auto exceptions = map.find("exceptions");
  if (master == map.end() || !master->is_object() || exceptions == map.end() || !exceptions->is_object()) bad();
  TransferSeries series{transferEventFromJson(*master), {}, Json::object()};
  for (auto it = exceptions->begin(); it != exceptions->end(); ++it) {
    if (!it.value().is_object()) bad();
    series.exceptions.append({json::toQ(it.key()), transferEventFromJson(it.value())});
  }
  const auto versions = map.find("versions");
  if (versions != map.end() && !versions->is_null()) {
    if (!versions->is_object()) bad();
    series.versions = *versions;
  }
  return series;
}

void verifyTransferCopy(const TransferSeries& source, const TransferSeries& target) {
  const Json a = transferContent(source.master);
  const Json b = transferContent(target.master);
  QStringList differing;
  for (auto it = a.begin(); it != a.end(); ++it) {
    const auto other = b.find(it.key());
    if (transferCanonicalJson(it.value()) != transferCanonicalJson(other == b.end() ? Json(nullptr) : *other))
      differing << json::toQ(it.key());
  }
  for (auto it = b.begin(); it != b.end(); ++it)
    if (!a.contains(it.key()) && !it.value().is_null()) differing << json::toQ(it.key());
  if (!differing.isEmpty()) logLine(QStringLiteral("[EventTransfer] copy_mismatch fields=") + differing.join(u','));
  bool keysCovered = true;
  for (const auto& [day, event] : target.exceptions) keysCovered = keysCovered && source.hasException(day);
  if (transferCanonicalJson(a) != transferCanonicalJson(b) || source.exceptions.size() != target.exceptions.size() ||
      !keysCovered)
    transferStateError(QStringLiteral("目标内容或重复规则尚未完整确认，原日程未删除，请重试"));
  for (const auto& [day, event] : source.exceptions) {
    const CalendarEvent* other = target.exception(day);
    if (!other || transferCanonicalJson(transferContent(event)) != transferCanonicalJson(transferContent(*other)))
      transferStateError(QStringLiteral("目标重复系列的例外项未完整确认，原系列未删除"));
  }
}
