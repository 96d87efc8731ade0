#include "picker/time_zone_picker_model.h"

namespace {

// Lower case, "_" as a blank: how both the query and the texts are compared.
QString zonePickerSearchable(QString text) { return text.toLower().replace(u'_', u' '); }

}  // namespace

TimeZonePickerModel::TimeZonePickerModel(std::vector<TimeZoneChoice> choices) : _choices(std::move(choices)) {
  _haystacks.reserve(_choices.size());
  _offsets.reserve(_choices.size());
  for (const auto& choice : _choices) {
    const QString offset = choice.offset();
    QString text = choice.cityName() + u' ' + choice.id() + u' ' + offset + u' ';
    if (choice.id() == QLatin1String("Asia/Shanghai")) text += QStringLiteral("北京 beijing");
    _haystacks.push_back(zonePickerSearchable(text));
    _offsets.push_back(offset);
  }
  setQuery({});
}

TimeZonePickerModel TimeZonePickerModel::atInstant(const DateTime& at) { return TimeZonePickerModel(timeZoneChoices(at)); }

bool TimeZonePickerModel::matches(int choice, const QString& searchableQuery) const {
  return searchableQuery.isEmpty() || _haystacks[size_t(choice)].contains(searchableQuery);
}

void TimeZonePickerModel::setQuery(const QString& query) {
  _query = query;
  const QString q = zonePickerSearchable(query.trimmed());
  _filtered.clear();
  for (int i = 0; i < int(_choices.size()); ++i)
    if (matches(i, q)) _filtered.push_back(i);
}

bool TimeZonePickerModel::isDst(int choice) const { return _choices[size_t(choice)].at().zoneOffset().isDst; }

std::optional<QString> TimeZonePickerModel::enterPick(const QString& text, const QString& selectedZoneId) const {
  const QString trimmed = text.trimmed();
  const QString q = zonePickerSearchable(trimmed);
  for (int i = 0; i < int(_choices.size()); ++i) {
    if (trimmed.isEmpty() ? _choices[size_t(i)].id() == selectedZoneId : matches(i, q)) return _choices[size_t(i)].id();
  }
  return std::nullopt;
}
