#pragma once

#include "calendar/calendar_manager.h"

#include <QRectF>
#include <QStringList>
#include <QWidget>

class Engine;

// The almanac day card: the lunar date, the year's stem-branch and animal, the
// solar term, and the day's suitable and avoided activities (first six each).
// A tap opens the full almanac of the day; "查吉日" opens the finder.
class AlmanacDetailCard final : public QWidget {
  Q_OBJECT

 public:
  AlmanacDetailCard(Engine& engine, const DateTriple& date, QWidget* parent = nullptr);

  [[nodiscard]] const DateTriple& date() const { return _date; }
  [[nodiscard]] const QString& lunarText() const { return _lunarText; }
  [[nodiscard]] const QString& yearText() const { return _yearText; }
  [[nodiscard]] const QString& solarTerm() const { return _solarTerm; }
  [[nodiscard]] const QString& yiText() const { return _yiText; }
  [[nodiscard]] const QString& jiText() const { return _jiText; }
  // The "查吉日" button, in this widget's coordinates.
  [[nodiscard]] QRectF finderButtonRect() const;

  // The first six entries joined by " · ", or the placeholder for an empty list.
  [[nodiscard]] static QString joinedActivities(const QStringList& list, const QString& placeholder);

  void openFullAlmanac();
  void openFinder();

 private:
  class Body;
  Engine& _engine;
  DateTriple _date;
  QString _lunarText, _yearText, _solarTerm, _yiText, _jiText;
  Body* _body = nullptr;
};
