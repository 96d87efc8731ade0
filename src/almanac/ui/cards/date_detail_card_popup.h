#pragma once

#include "calendar/calendar_manager.h"
#include "picker/date_info.h"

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

  // Opens the popup over `context`'s window; `closed` runs when it has gone.
  // `signIn` opens the sign-in panel (none: the prompt offers no way there).
  static OvModalDialog* show(Engine& engine, QWidget* context, const DateTriple& date, EventManager& events,
                             bool vibrate = true, std::function<void()> closed = {}, std::function<void()> signIn = {});

  DateDetailCardPopup(Engine& engine, const DateTriple& date, EventManager& events, std::function<void()> signIn = {},
                      QWidget* parent = nullptr);

  [[nodiscard]] SwipeCardViewer* viewer() const { return _viewer; }
  // The viewer takes the whole window: the cards and the arrows lie in it.
  [[nodiscard]] QSize sizeHint() const override { return {QWIDGETSIZE_MAX / 2, QWIDGETSIZE_MAX / 2}; }
  [[nodiscard]] DateTriple dateAt(int index) const;
  [[nodiscard]] const std::optional<DateTriple>& birthday() const { return _birthday; }
  [[nodiscard]] int lifeExpectancyYears() const { return _lifeExpectancyYears; }

  // Reads the birthday and the lifetime again and redraws the cards.
  void loadSettings();
  // The life ring's action: the sign-in prompt, or the life-progress settings.
  void pickBirthday();
  OvModalDialog* showLifeSettings();
  // The birthday picker; `followUp` after a birthday was taken.
  void pickBirthdayDate(std::function<void()> followUp);
  // Takes a picked birthday (as the picker's confirm does); false when refused.
  bool takePickedBirthday(const DateInfo& info);
  // Saves the settings dialog's values, then offers the birthday event.
  void saveLifeSettings(int years);
  void cancelLifeSettings();
  OvModalDialog* offerCreateBirthdayEvent(const DateInfo& info, const DateTriple& solar);
  [[nodiscard]] const std::optional<DateInfo>& pendingBirthday() const { return _pendingBirthday; }

  // A dialog with a title, a text and two buttons; `done(true)` for the second.
  static OvModalDialog* choice(Engine& engine, QWidget* context, const QString& title, const QString& text,
                               const QString& no, const QString& yes, std::function<void(bool)> done);
  // Computes the facts of the five days around `index` ahead of time.
  void readAhead(int index);
  void rebuildCards();

 private:
  Engine& _engine;
  DateTriple _date;
  EventManager& _events;
  std::function<void()> _signIn;
  std::optional<DateTriple> _birthday;
  std::optional<DateInfo> _pendingBirthday;
  std::optional<DateTriple> _birthdayBeforeEdit;
  int _lifeExpectancyYears = kDefaultLifeExpectancy;
  QPointer<OvModalDialog> _settingsDialog;
  SwipeCardViewer* _viewer = nullptr;
};
