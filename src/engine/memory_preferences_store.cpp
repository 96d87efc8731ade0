#include "engine/memory_preferences_store.h"

#include <QMetaObject>

MemoryPreferencesStore::MemoryPreferencesStore(Json initial, QObject* parent) : PreferencesStore(parent) {
  if (initial.is_object()) _values = std::move(initial);
}

void MemoryPreferencesStore::persist(Done done) {
  ++_writeCount;
  if (!done) return;
  const bool ok = !_failWrites;
  QMetaObject::invokeMethod(this, [done = std::move(done), ok] { done(ok); }, Qt::QueuedConnection);
}

void MemoryPreferencesStore::confirmStored(Done done) {
  if (_failWrites) {
    persist(std::move(done));
    return;
  }
  if (done) QMetaObject::invokeMethod(this, [done = std::move(done)] { done(true); }, Qt::QueuedConnection);
}
