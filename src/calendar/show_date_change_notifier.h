#pragma once

#include "time/date_time.h"

#include <QObject>

// The date the calendar page shows, shared by its title, its sidebar and every
// view page. Views write the date they show; listeners hear only real changes.
class ShowDateChangeNotifier final : public QObject {
  Q_OBJECT

 public:
  explicit ShowDateChangeNotifier(DateTime initial, QObject* parent = nullptr)
      : QObject(parent), _value(initial) {}

  [[nodiscard]] const DateTime& value() const { return _value; }
  // Notifies only when `date` differs from the current value: another instant,
  // or the same instant of the other kind (local against UTC).
  void update(const DateTime& date);

 Q_SIGNALS:
  void changed(const DateTime& date);

 private:
  DateTime _value;
};
