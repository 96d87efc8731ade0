#pragma once

class Engine;
class QAbstractScrollArea;

// Gives a scroll area the app's thin scroll bars in the theme's colours (a rounded
// handle on a clear track, no arrow buttons) and keeps them in step with the theme.
void styleOvScrollBars(Engine& engine, QAbstractScrollArea* area);
