#pragma once

#include "calendar/calendar_manager.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;
class EventManager;
class OvModalDialog;
class SwipeCardViewer;

// The date card popup: the detail card of a day over the window, swiped (or
// stepped with the arrows) to the days around it, the neighbours computed
// ahead. It keeps the birthday and the target lifetime behind the life ring.
class DateDetailCardPopup final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDefaultLifeExpectancy = 79;
  static constexpr const char* kLifeExpectancyKey = "life_expectancy_years";

  // Opens the popup over `context`'s window; `closed` runs when it has gone.
  static OvModalDialog* show(Engine& engine, QWidget* context, const DateTriple& date, EventManager& events,
                             bool vibrate = true, std::function<void()> closed = {});

  DateDetailCardPopup(Engine& engine, const DateTriple& date, EventManager& events, QWidget* parent = nullptr);

  [[nodiscard]] SwipeCardViewer* viewer() const { return _viewer; }
  [[nodiscard]] DateTriple dateAt(int index) const;
  [[nodiscard]] const std::optional<DateTriple>& birthday() const { return _birthday; }
  [[nodiscard]] int lifeExpectancyYears() const { return _lifeExpectancyYears; }

  // Reads the birthday and the lifetime again and redraws the cards.
  void loadSettings();
  // The life ring's action.
  std::function<void()> onLifeTap;
  // Computes the facts of the five days around `index` ahead of time.
  void readAhead(int index);
  void rebuildCards();

 private:
  Engine& _engine;
  DateTriple _date;
  EventManager& _events;
  std::optional<DateTriple> _birthday;
  int _lifeExpectancyYears = kDefaultLifeExpectancy;
  SwipeCardViewer* _viewer = nullptr;
};
