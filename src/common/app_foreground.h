#pragma once

#include <functional>

class QObject;

// Runs `returned` each time the application comes back to the foreground (its
// state becomes active again), for as long as `owner` lives. Screens and
// services that show something the user may have changed meanwhile elsewhere
// (a permission, another device's records, the weather) read it again here.
void onAppForeground(QObject* owner, std::function<void()> returned);
