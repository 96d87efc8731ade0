#pragma once

class Engine;
class QAbstractScrollArea;
class QScrollArea;

// Gives a scroll area the app's thin scroll bars in the theme's colours (a rounded
// handle on a clear track, no arrow buttons) and keeps them in step with the theme.
void styleOvScrollBars(Engine& engine, QAbstractScrollArea* area);

// A scroll area that lets the surface behind it show (no frame, no filled
// viewport or content) with the app's scroll bars. Call after `setWidget`.
void styleOvScrollArea(Engine& engine, QScrollArea* area);
