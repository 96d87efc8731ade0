#pragma once

#include "common/ui/ov_widget.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class CalendarAccount;
class QVBoxLayout;

// The body of the dialog "已订阅": the calendars of every account from outside the
// app's own cloud (subscriptions, linked services), grouped by account, each switched
// on or off by a tap; a tap on an account's header switches all of its calendars.
// One switch at a time: while it is stored, taps do nothing.
class SubscribedCalendarsBody final : public OvWidget {
  Q_OBJECT

 public:
  explicit SubscribedCalendarsBody(Engine& engine, QWidget* parent = nullptr);

  // The body's height for `accounts` accounts with `calendars` calendars in all, in a
  // window `windowHeight` high; and whether the scroll bar stays shown.
  [[nodiscard]] static int bodyHeight(int accounts, int calendars, int windowHeight);
  [[nodiscard]] static bool thumbAlwaysShown(int accounts, int calendars, int windowHeight);

  [[nodiscard]] QList<CalendarAccount> _accounts() const;
  // The state of an account as a whole: true all on, false all off (or none), none mixed.
  [[nodiscard]] static std::optional<bool> _accountValue(const CalendarAccount& account);
  // The icon of an account's header: a cloud for a subscription, an account circle for the others.
  [[nodiscard]] static QString accountIcon(const CalendarAccount& account);
  [[nodiscard]] bool busy() const { return _busy; }
  // The height of the window the body stands in, that its height follows.
  [[nodiscard]] int hostWindowHeight() const;

  void _toggleCategory(const QString& categoryId);
  void _toggleAccount(const QString& accountId);

 private:
  void rebuild();
  // The body's height and its scroll bar for what it lists and the window it is in.
  void applyHeight();
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void finishSwitch(const QString& error);
  void _refreshCalendarViews();

  bool _busy = false;
  QString _hoveredAccountId;
  QString _hoveredCategoryId;
  QVBoxLayout* _list = nullptr;
  int _listedAccounts = 0;
  int _listedCalendars = 0;
  QPointer<QWidget> _watchedWindow;
};
