#pragma once

class Engine;

// Plugs the shift plans into an engine: the start-up load "ArrangeManager",
// the month and week grids' shift source and quick menu, the popup window's
// snapshot and its override message, and the shift tool pages.
void installArrange(Engine& engine);
// The cloud push of shift plans, through the engine's sync queue. Part of installArrange.
void installArrangeSyncProcessors(Engine& engine);
