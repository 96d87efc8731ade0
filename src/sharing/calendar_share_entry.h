#pragma once

#include "sharing/calendar_share_basket.h"

#include <QList>
#include <QString>

#include <functional>

class CalendarItem;
class Engine;
class QWidget;

// Where screens offer sharing: one item from its menu or popup, or the basket
// through the share picker. The share dialog, whether the share service can be
// reached, the way to pick more items on the calendar and the toast are the
// share feature's, set where it is installed; without them no share entry is
// offered.
class CalendarShareEntry final {
 public:
  using ItemPtr = CalendarShareBasket::ItemPtr;
  using Action = std::function<void()>;
  explicit CalendarShareEntry(Engine& engine) : _engine(engine) {}

  // The share dialog on `events` (all chosen) and `candidates` (offered too);
  // `onContinueAdding` is what "继续添加" runs (none: not offered); `closed` runs
  // when the dialog has gone or was not opened.
  std::function<void(QWidget* context, const QList<ItemPtr>& events, const QList<ItemPtr>& candidates,
                     Action onContinueAdding, Action closed)>
      showShareDialog;
  // Takes the user to the calendar's share selection (the home page's), when there is one.
  Action startShareSelection;
  // A short message over the context.
  std::function<void(QWidget* context, const QString& message)> tellUser;
  // Whether the share service has an origin.
  std::function<bool()> serviceConfigured;

  // The dialog is installed and the share service has an origin.
  [[nodiscard]] bool offered() const;

  // One item into the basket ("action_share_single_item"), then the picker; an
  // item that cannot be shared only says so. `addMore` defaults to
  // `startShareSelection`. `closed` runs once at the end.
  void shareSingleItem(QWidget* context, ItemPtr item, Action addMore = {}, Action closed = {});
  // Reports "action_share_open_picker" on the basket, then the picker.
  void openSharePicker(QWidget* context, Action addMore = {}, Action closed = {});
  // The dialog on the basket's items; with an empty basket `addMore` runs
  // instead, or without one the user is told to add items first.
  void showSharePickerDialog(QWidget* context, Action addMore = {}, Action closed = {});

  // Only to-dos and events with a start and a non-blank title can be shared.
  [[nodiscard]] static bool canShareItem(const CalendarItem* item);

 private:
  void say(QWidget* context, const QString& message) const {
    if (tellUser) tellUser(context, message);
  }
  Engine& _engine;
};
