#pragma once

class Engine;
class WidgetManager;

// Registers the snapshot builders of the main engine's widget store, each
// with the engine data it reads, in the order a full update runs them.
void addHomeWidgetSections(Engine& engine, WidgetManager& widgets);
