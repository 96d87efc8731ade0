#pragma once

#include <QString>

#include <functional>

class Engine;

// The almanac: the card configuration's start-up load, its part of the popup
// snapshot and the "refreshCardConfigs" message, and the almanac tool pages.
void installAlmanac(Engine& engine);

// A further window's card configuration goes to the main window, which applies
// and stores it; `mainWindowId` answers the main window's id (empty: none).
void installAlmanacPopupProxies(Engine& popup, std::function<QString()> mainWindowId);
