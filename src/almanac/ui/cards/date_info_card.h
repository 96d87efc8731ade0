#pragma once

#include "almanac/date_info_facts.h"

#include <QWidget>

#include <functional>

#include <optional>

class Engine;
class EventManager;
class YearProgressArc;

// The almanac screen's date card: the day in both calendars, how far it lies
// from today, the zodiac year, sign and festivals, and a small progress arc of
// the kind the settings choose. A tap opens the day's detail card popup.
class DateInfoCard final : public QWidget {
  Q_OBJECT

 public:
  // `signIn` opens the sign-in panel from the popup's life-ring prompt.
  DateInfoCard(Engine& engine, const DateTriple& date, EventManager& events, std::function<void()> signIn = {},
               QWidget* parent = nullptr);

  [[nodiscard]] const std::optional<DateInfoFacts>& facts() const { return _facts; }
  [[nodiscard]] DateInfoProgress progress() const;
  [[nodiscard]] YearProgressArc* arc() const { return _arc; }
  void openDetails();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  class Texts;
  void refreshArc();

  Engine& _engine;
  DateTriple _date;
  EventManager& _events;
  std::function<void()> _signIn;
  std::optional<DateInfoFacts> _facts;
  YearProgressArc* _arc = nullptr;
};
