#pragma once

class Engine;

// Usage statistics: the main window's engine queues and sends them, further
// windows forward their events to it.
void installAnalytics(Engine& engine);
