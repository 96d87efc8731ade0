#pragma once

#include <functional>

class Engine;
class QWidget;

// The share centre: a code that opens the management of the user's shares on
// the phone. Reports that it opened; `closed` runs when it has gone (at once
// when the context has gone already).
void showCalendarShareCenter(Engine& engine, QWidget* context, std::function<void()> closed = {});
