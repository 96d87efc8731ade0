#pragma once

class Engine;

// The weather: the main window's refresh cycle (start, every two hours, back in
// the foreground, sign-in and sign-out), the popup snapshot, the window message
// "refreshWeatherData", the tools "weather" and "weather_full", and the
// location request of the home page.
void installWeather(Engine& engine);
