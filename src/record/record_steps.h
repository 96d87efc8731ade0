#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The answer of a record store asked before its start-up load.
inline const QString kRecordStoreNotInitialized = QStringLiteral("RecordManager not initialized");

// Runs `each` over the items one after another, each starting when the one
// before it answered; the first error ends the walk and reaches `done`.
template <class T>
void forEachInOrder(std::shared_ptr<QList<T>> items,
                    std::function<void(const T& item, std::function<void(const QString& error)> next)> each,
                    std::function<void(const QString& error)> done) {
  if (items->isEmpty()) return done({});
  const T item = items->takeFirst();
  each(item, [items, each, done](const QString& error) {
    if (!error.isEmpty()) return done(error);
    forEachInOrder(items, each, done);
  });
}
