#pragma once

#include "calendar/event/calendar_account.h"

class Engine;
class EventManager;
class QWidget;

// The account menu's entries that reach the providers' sign-in and the account
// form: the sidebar opens them through the account-screen ports.
namespace AccountMenuActions {

// "编辑账号": the account form (280 wide) for the account.
void editAccount(Engine& engine, QWidget* context, EventManager& events, const CalendarAccount& account);
// "重新授权" of a Google or Outlook account: a new sign-in, its tokens, a refresh and a toast.
void reauthorize(Engine& engine, QWidget* context, EventManager& events, const CalendarAccount& account);

}  // namespace AccountMenuActions
