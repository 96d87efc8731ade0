#pragma once

#include "engine/preferences_store.h"

// A store that lives in memory only; counts its writes so tests can see them.
class MemoryPreferencesStore final : public PreferencesStore {
  Q_OBJECT

 public:
  explicit MemoryPreferencesStore(Json initial = Json::object(), QObject* parent = nullptr);

  [[nodiscard]] int writeCount() const { return _writeCount; }
  [[nodiscard]] const Json& values() const { return _values; }
  // Makes later writes fail (their `done` gets false; the values stay in memory).
  void setFailWrites(bool fail) { _failWrites = fail; }

 protected:
  void persist(Done done) override;
  void confirmStored(Done done) override;

 private:
  int _writeCount = 0;
  bool _failWrites = false;
};
