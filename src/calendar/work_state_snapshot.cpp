#include "calendar/work_state_snapshot.h"
#include "utils/digits.h"

#include <QDate>
#include <QSet>

#include <algorithm>

namespace {

const QString kRest = QStringLiteral("休");
const QString kWork = QStringLiteral("班");

QString withoutLeadingZeros(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() - 1 && s[i] == u'0') ++i;
  return s.mid(i);
}

// Adds every day of [first, last] (month-day pairs of one year) with `mark`.
void addRange(WorkStateEntries& out, int year, int m1, int d1, int m2, int d2, const QString& mark) {
  for (QDate d(year, m1, d1), end(year, m2, d2); d <= end; d = d.addDays(1))
    out.emplace_back(d.toString(QStringLiteral("yyyyMMdd")), mark);
}

WorkStateEntries bundledEntries() {
  WorkStateEntries e;
  const auto rest = [&](int y, int m1, int d1, int m2, int d2) { addRange(e, y, m1, d1, m2, d2, kRest); };
  const auto work = [&](int y, int m, int d) { addRange(e, y, m, d, m, d, kWork); };
  // 2025
  rest(2025, 1, 1, 1, 1);
  rest(2025, 1, 28, 2, 4);
  rest(2025, 4, 4, 4, 6);
  rest(2025, 5, 1, 5, 5);
  rest(2025, 5, 31, 6, 2);
  rest(2025, 10, 1, 10, 8);
  for (auto [m, d] : {std::pair{1, 26}, {2, 8}, {4, 27}, {9, 28}, {10, 11}}) work(2025, m, d);
  // 2026
  rest(2026, 1, 1, 1, 3);
  rest(2026, 2, 15, 2, 23);
  rest(2026, 4, 4, 4, 6);
  rest(2026, 5, 1, 5, 5);
  rest(2026, 6, 19, 6, 21);
  rest(2026, 9, 25, 9, 27);
  rest(2026, 10, 1, 10, 7);
  for (auto [m, d] : {std::pair{1, 4}, {2, 14}, {2, 28}, {5, 9}, {9, 20}, {10, 10}}) work(2026, m, d);
  // 2027
  rest(2027, 1, 1, 1, 3);
  rest(2027, 2, 5, 2, 13);
  rest(2027, 4, 3, 4, 5);
  rest(2027, 5, 1, 5, 5);
  rest(2027, 6, 9, 6, 9);
  rest(2027, 9, 15, 9, 15);
  rest(2027, 10, 1, 10, 7);
  for (auto [m, d] : {std::pair{1, 31}, {2, 14}, {5, 8}, {9, 26}, {10, 9}}) work(2027, m, d);
  return e;
}

}  // namespace

std::optional<QString> WorkStateSnapshot::parseVersion(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const QString text = QString::fromStdString(value.get<std::string>());
  if (text.isEmpty() || text.size() > 20 || !Utils::allDigits(text)) return std::nullopt;
  if (withoutLeadingZeros(text) == QLatin1String("0")) return std::nullopt;
  return text;
}

int WorkStateSnapshot::compareVersions(const QString& a, const QString& b) {
  const QString x = withoutLeadingZeros(a), y = withoutLeadingZeros(b);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x.compare(y);  // equal lengths of digits: text order is numeric order
}

std::optional<WorkStateSnapshot> WorkStateSnapshot::parse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto versionIt = value.find("version");
  if (versionIt == value.end()) return std::nullopt;
  auto version = parseVersion(*versionIt);
  if (!version) return std::nullopt;
  auto dataIt = value.find("data");
  if (dataIt == value.end() || !dataIt->is_array() || dataIt->empty() || dataIt->size() > size_t(kMaxEntries))
    return std::nullopt;

  auto entries = std::make_shared<WorkStateEntries>();
  entries->reserve(dataIt->size());
  QSet<QString> seen;
  for (const Json& element : *dataIt) {
    if (!element.is_object()) return std::nullopt;
    auto date = json::optString(element, "date");
    auto state = json::optString(element, "state");
    if (!date || date->size() != 8 || !Utils::allDigits(*date)) return std::nullopt;
    if (!state || (*state != kRest && *state != kWork)) return std::nullopt;
    if (seen.contains(*date)) return std::nullopt;
    const int y = date->left(4).toInt(), m = date->mid(4, 2).toInt(), d = date->mid(6, 2).toInt();
    if (y < 1900 || y > 2100 || !QDate::isValid(y, m, d)) return std::nullopt;
    seen.insert(*date);
    entries->emplace_back(*date, *state);
  }
  return WorkStateSnapshot(*version, std::move(entries));
}

const WorkStateSnapshot& WorkStateSnapshot::bundled() {
  // Immutable once made; function-local statics initialise thread-safely.
  static const WorkStateSnapshot table(QStringLiteral("2611"),
                                       std::make_shared<const WorkStateEntries>(bundledEntries()));
  return table;
}

WorkStateSnapshot WorkStateSnapshot::mergeNewer(const WorkStateSnapshot& newer) const {
  QSet<QString> years;
  for (const auto& [key, mark] : newer.data()) years.insert(key.left(4));
  auto merged = std::make_shared<WorkStateEntries>();
  for (const auto& entry : data())
    if (!years.contains(entry.first.left(4))) merged->push_back(entry);
  merged->insert(merged->end(), newer.data().begin(), newer.data().end());
  return WorkStateSnapshot(newer.version(), std::move(merged));
}

Json WorkStateSnapshot::toJson() const {
  WorkStateEntries sorted = data();
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return workStateToJson(_version, sorted);
}

Json workStateToJson(const QString& version, const WorkStateEntries& entries) {
  Json data = Json::array();
  for (const auto& [key, mark] : entries) data.push_back(Json{{"date", key}, {"state", mark}});
  return Json{{"version", version}, {"data", std::move(data)}};
}
