#pragma once

#include "lunar/date_info.h"
#include "user/user_info.h"
#include "time/date_time.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;

// The account actions the account page and the popover (with its detail list)
// start from their rows. Each flow re-checks after every wait that its screen
// still shows; its toasts show in any case (over the window below once the
// screen has gone).
namespace account_flows {

// Which screen runs a flow: a few texts differ.
enum class Screen { page, popover };

// The outermost window under `screen` (the main window, past any dialogs).
[[nodiscard]] QWidget* hostWindow(QWidget* screen);
// A toast over `screen` while it shows, else over `host`.
void toast(Engine& engine, QWidget* screen, QWidget* host, const QString& text, bool error = false);

// Asks for a new nick name and saves it; `changed` after a save while the screen shows.
void setNickName(Engine& engine, QWidget* screen, Screen which, std::function<void()> changed);

// Stores, replaces or clears the birthday, then offers a yearly birthday event.
// `birthdaySet` gets the screen's new birthday (none: cleared) while it shows.
void setBirthday(Engine& engine, QWidget* screen, Screen which, const std::optional<DateInfo>& current,
                 std::function<void(std::optional<DateInfo>)> birthdaySet);
// What a date picked in that flow does: refused after `today`, else stored and offered as an event.
void birthdayChosen(Engine& engine, QWidget* screen, Screen which, const DateTime& today, const DateInfo& choice,
                    std::function<void(std::optional<DateInfo>)> birthdaySet);
// The offer of a birthday event for `choice`, falling on `solar` in its year.
void offerBirthdayEvent(Engine& engine, QWidget* screen, Screen which, const DateInfo& choice, const DateTime& solar);

// The phone (or e-mail) row: binds an unbound one; removes a bound one after the
// guard and a code sent to it. `changed` after a change.
void phoneOrEmail(Engine& engine, QWidget* screen, const UserInfo& record, bool phone, std::function<void()> changed);
// The messenger row: binds, or (`bound`) after the guard removes it; `after` at the end whatever happened.
void weixin(Engine& engine, QWidget* screen, const UserInfo& record, bool bound, std::function<void()> after);
// The password row: `changed` when the password panel set or changed it.
void password(Engine& engine, QWidget* screen, std::function<void()> changed);

}  // namespace account_flows
