#pragma once

class Engine;

// Plugs the desktop widgets' data into the main window's engine: the event and
// to-do stores' widget ports, the data sources and the first update once the
// home page has shown, the store listeners, the app's lifecycle (inactive,
// hidden or hidden to the tray, active again) and the snapshot builders.
void installHomeWidgets(Engine& engine);
