#include "engine/preferences_store.h"

const Json* PreferencesStore::find(const QString& key) const {
  auto it = _values.find(key.toStdString());
  return it == _values.end() ? nullptr : &*it;
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
  const Json* v = find(key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
  const Json* v = find(key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<qint64>();
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const {
  const Json* v = find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
  const Json* v = find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return QString::fromStdString(v->get<std::string>());
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
  const Json* v = find(key);
  if (!v || !v->is_array()) return std::nullopt;
  for (const auto& item : *v)
    if (!item.is_string()) return std::nullopt;
  return json::toStringList(*v);
}

bool PreferencesStore::containsKey(const QString& key) const { return find(key) != nullptr; }

QStringList PreferencesStore::keys() const {
  QStringList out;
  for (auto it = _values.begin(); it != _values.end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

void PreferencesStore::put(const QString& key, Json value, Done done) {
  Json& slot = _values[key.toStdString()];
  // Saves write every key; only a change needs the file written again.
  // A file read back gives unsigned integers where signed ones were written:
  // both are the same stored text; an integer and a real are not.
  const bool sameKind = slot.type() == value.type() || (slot.is_number_integer() && value.is_number_integer());
  if (sameKind && slot == value) {
    confirmStored(std::move(done));
    return;
  }
  slot = std::move(value);
  persist(std::move(done));
}

void PreferencesStore::setBool(const QString& key, bool value, Done done) { put(key, value, std::move(done)); }
void PreferencesStore::setInt(const QString& key, qint64 value, Done done) { put(key, value, std::move(done)); }
void PreferencesStore::setDouble(const QString& key, double value, Done done) { put(key, value, std::move(done)); }
void PreferencesStore::setString(const QString& key, const QString& value, Done done) {
  put(key, value.toStdString(), std::move(done));
}
void PreferencesStore::setStringList(const QString& key, const QStringList& value, Done done) {
  put(key, json::fromStringList(value), std::move(done));
}

void PreferencesStore::remove(const QString& key, Done done) {
  if (_values.erase(key.toStdString()) == 0) {
    confirmStored(std::move(done));
    return;
  }
  persist(std::move(done));
}
