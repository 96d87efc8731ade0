#pragma once

#include <QObject>

// An observable counter: it only ever grows by one, and every step is signalled.
// Observers compare the value they last saw, or connect to `changed`.
class ChangeCounter final : public QObject {
  Q_OBJECT

 public:
  explicit ChangeCounter(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] qint64 value() const { return _value; }
  void increment() {
    ++_value;
    Q_EMIT changed(_value);
  }

 Q_SIGNALS:
  void changed(qint64 value);

 private:
  qint64 _value = 0;
};
