#pragma once

#include "utils/json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The key-value preferences store. Reads answer from memory at once; every write
// and removal completes asynchronously: `done` runs on a later turn of the event
// loop once the value is stored (true) or could not be (false).
class PreferencesStore : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(bool ok)>;

  ~PreferencesStore() override = default;

  [[nodiscard]] std::optional<bool> getBool(const QString& key) const;
  [[nodiscard]] std::optional<qint64> getInt(const QString& key) const;
  [[nodiscard]] std::optional<double> getDouble(const QString& key) const;  // integers read as reals too
  [[nodiscard]] std::optional<QString> getString(const QString& key) const;
  [[nodiscard]] std::optional<QStringList> getStringList(const QString& key) const;
  [[nodiscard]] bool containsKey(const QString& key) const;
  [[nodiscard]] QStringList keys() const;

  void setBool(const QString& key, bool value, Done done = {});
  void setInt(const QString& key, qint64 value, Done done = {});
  void setDouble(const QString& key, double value, Done done = {});
  void setString(const QString& key, const QString& value, Done done = {});
  void setStringList(const QString& key, const QStringList& value, Done done = {});
  void remove(const QString& key, Done done = {});

  // Blocks until every write issued so far is stored. For exit paths only.
  virtual void flush() {}

 protected:
  explicit PreferencesStore(QObject* parent = nullptr) : QObject(parent) {}
  // Stores the current values; calls every one of `done` when finished.
  virtual void persist(Done done) = 0;
  // A write of the value a key already holds: `done` once what is stored holds
  // it, without storing the same values again unless a write failed since.
  virtual void confirmStored(Done done) { persist(std::move(done)); }

  Json _values = Json::object();

 private:
  void put(const QString& key, Json value, Done done);
  [[nodiscard]] const Json* find(const QString& key) const;
};
