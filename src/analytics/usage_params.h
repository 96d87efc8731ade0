#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// The text parameters of a usage event, in the order the event gives them: they
// reach the queue and the service in that order (a map would sort them by key).
class UsageParams final {
 public:
  using Entry = std::pair<QString, QString>;

  UsageParams() = default;
  UsageParams(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) set(e.first, e.second);
  }

  // Replaces the value of `key` where it stands, or appends it.
  void set(const QString& key, const QString& value) {
    for (Entry& e : _entries)
      if (e.first == key) {
        e.second = value;
        return;
      }
    _entries.append({key, value});
  }
  // Every entry of `more`, in its order, as set() does.
  void append(const UsageParams& more) {
    for (const Entry& e : more) set(e.first, e.second);
  }
  [[nodiscard]] bool contains(const QString& key) const {
    for (const Entry& e : _entries)
      if (e.first == key) return true;
    return false;
  }
  // The value of `key`, or empty text.
  [[nodiscard]] QString value(const QString& key) const {
    for (const Entry& e : _entries)
      if (e.first == key) return e.second;
    return {};
  }
  [[nodiscard]] QStringList keys() const {
    QStringList out;
    for (const Entry& e : _entries) out << e.first;
    return out;
  }
  void clear() { _entries.clear(); }
  [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
  [[nodiscard]] qsizetype size() const { return _entries.size(); }
  [[nodiscard]] QList<Entry>::const_iterator begin() const { return _entries.begin(); }
  [[nodiscard]] QList<Entry>::const_iterator end() const { return _entries.end(); }

  friend bool operator==(const UsageParams&, const UsageParams&) = default;

 private:
  QList<Entry> _entries;
};
