#pragma once

#include <QString>

#include <functional>

class Engine;

// The weather: the main window's refresh cycle (start, every two hours, back in
// the foreground, sign-in and sign-out), the popup snapshot, the window message
// "refreshWeatherData", the tools "weather" and "weather_full", and the
// location request of the home page.
void installWeather(Engine& engine);

// The popup window's side: its weather manager sends each change of the weather
// sources to the main window ("updateWeatherSources") and writes nothing itself;
// `afterSend` runs once the main window has answered.
void installWeatherPopupProxies(Engine& popup, std::function<QString()> mainWindowId,
                                std::function<QString()> storedMainWindowId, std::function<void()> afterSend);
