#include "record/record_form_state.h"

#include "common/single_line_title.h"
#include "record/record_manager.h"

RecordFormState::RecordFormState(RecordManager& manager, std::optional<RecordItem> record,
                                 const RecordFormPresets& presets, const DateTime& now)
    : _manager(manager), _record(std::move(record)) {
  if (_record) {
    const RecordItem& r = *_record;
    name = SingleLineTitle::normalize(r.name);
    _lastName = SingleLineTitle::trim(r.name);
    type = r.type;
    desc = r.desc;
    unit = r.unit;
    value = r.value;
    selectedDate = DateTime::local(r.year, r.month, r.day);
    hour = r.hour;
    minute = r.minute;
    const RecordCategory category = _manager.getCategoryMeta(r.name);
    _color = category.colorValue;
    _icon = category.iconCodePoint == 0 ? defaultIconCodePoint : category.iconCodePoint;
    tag = category.tag;
    _isCheckIn = category.isCheckIn;
    _historyTypes = _manager.getRecordTypesByName(r.name);
    return;
  }
  const DateTime day = presets.date.value_or(now);
  selectedDate = DateTime::local(day.year(), day.month(), day.day());
  hour = presets.time ? presets.time->first : now.hour();
  minute = presets.time ? presets.time->second : now.minute();
  _color = presets.colorValue.value_or(0);
  _icon = presets.iconCodePoint.value_or(defaultIconCodePoint);
  if (presets.name) name = SingleLineTitle::normalize(*presets.name);
  type = presets.type.value_or(QString());
  desc = presets.desc.value_or(QString());
  unit = presets.unit.value_or(QString());
  value = presets.value.value_or(QString());
  if (presets.isCheckIn)
    _isCheckIn = *presets.isCheckIn;
  else if (presets.unit)
    _isCheckIn = presets.unit->isEmpty();
  const QString trimmed = trimmedName();
  if (trimmed.isEmpty()) return;
  _lastName = trimmed;
  tag = _manager.getCategoryMeta(trimmed).tag;
  if (const auto profile = _manager.getRecordProfile(trimmed)) {
    _inherited = true;
    if (!presets.isCheckIn) _isCheckIn = profile->isCheckIn;
    if (unit.trimmed().isEmpty()) unit = profile->unit;
    _icon = profile->iconCodePoint;
    _color = profile->colorValue;
  }
  _historyTypes = _manager.getRecordTypesByName(trimmed);
}

QString RecordFormState::trimmedName() const { return SingleLineTitle::trim(name); }

bool RecordFormState::setName(const QString& text) {
  name = SingleLineTitle::normalize(text);
  const QString trimmed = trimmedName();
  if (trimmed == _lastName) return false;
  _lastName = trimmed;
  if (trimmed.isEmpty()) {
    _historyTypes.clear();
    _inherited = false;
    if (!_tagTouched) tag.clear();
    return true;
  }
  const std::optional<RecordProfile> profile = isEditing() ? std::nullopt : _manager.getRecordProfile(trimmed);
  _historyTypes = _manager.getRecordTypesByName(trimmed);
  if (!_tagTouched) tag = _manager.getCategoryMeta(trimmed).tag;
  if (!profile) {
    _inherited = false;
    return true;
  }
  _inherited = true;
  takeProfile(profile->iconCodePoint, profile->colorValue, profile->isCheckIn, profile->unit);
  return true;
}

void RecordFormState::takeProfile(qint64 icon, qint64 color, bool isCheckIn, const QString& profileUnit) {
  _isCheckIn = isCheckIn;
  if (unit.trimmed().isEmpty()) unit = profileUnit;
  _icon = icon;
  _color = color;
}

void RecordFormState::chooseCheckIn(bool isCheckIn) {
  if (!canChooseMode()) return;
  _isCheckIn = isCheckIn;
  _checkInTouched = true;
}

void RecordFormState::chooseAppearance(qint64 iconCodePoint, qint64 colorValue) {
  _icon = iconCodePoint;
  _color = colorValue;
  _appearanceTouched = true;
}

void RecordFormState::chooseTag(const QString& t) {
  tag = t;
  _tagTouched = true;
}

void RecordFormState::applyPick(const QString& pickedName, const QString& pickedType, const QString& pickedUnit,
                                qint64 colorValue, qint64 iconCodePoint) {
  setName(SingleLineTitle::normalize(pickedName));
  type = pickedType;
  unit = pickedUnit;
  value.clear();
  _color = colorValue;
  _icon = iconCodePoint;
  if (!_inherited) _isCheckIn = pickedUnit.isEmpty();
}

std::optional<RecordItem> RecordFormState::buildRecord() const {
  const QString trimmed = trimmedName();
  if (trimmed.isEmpty()) return std::nullopt;
  RecordItem r = _record.value_or(RecordItem{});
  r.name = trimmed;
  r.type = type.trimmed();
  r.desc = desc.trimmed();
  r.unit = unit.trimmed();
  r.value = value.trimmed();
  r.year = selectedDate.year();
  r.month = selectedDate.month();
  r.day = selectedDate.day();
  r.hour = hour;
  r.minute = minute;
  return r;
}

RecordFormSettingsWrites RecordFormState::settingsToWrite(bool newTracker) const {
  RecordFormSettingsWrites writes;
  // The placeholder icon means "none chosen": it is stored as 0.
  const qint64 icon = _icon == defaultIconCodePoint ? 0 : _icon;
  if (newTracker || _appearanceTouched) writes.appearance = std::pair{icon, _color};
  if (newTracker || _checkInTouched) writes.isCheckIn = _isCheckIn;
  if (newTracker || _tagTouched) writes.tag = tag.trimmed();
  return writes;
}
