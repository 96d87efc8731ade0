#pragma once

class Engine;
class QAbstractScrollArea;
class QScrollArea;
class QScrollBar;
class QString;

// Gives a scroll area the app's thin scroll bars in the theme's colours (a rounded
// handle on a clear track, no arrow buttons) and keeps them in step with the theme.
void styleOvScrollBars(Engine& engine, QAbstractScrollArea* area);

// A scroll area that lets the surface behind it show (no frame, no filled
// viewport or content) with the app's scroll bars. Call after `setWidget`.
void styleOvScrollArea(Engine& engine, QScrollArea* area);

// With `onlyWhileScrolling`, the handle of `bar` shows only while it scrolls or
// is held, and goes a moment after (the bar keeps its room); without, it always
// shows, as styleOvScrollBars paints it.
void showScrollThumbOnlyWhileScrolling(QScrollBar* bar, bool onlyWhileScrolling);
// Whether the handle of `bar` is painted now.
[[nodiscard]] bool scrollThumbShown(const QScrollBar* bar);

// Glides `bar` to its end over `durationMs` (ease-out), aiming at the end as it is at
// each step, so content that still grows as it settles is followed. The animation
// is named `name` and goes with the bar.
void glideScrollBarToEnd(QScrollBar* bar, int durationMs, const QString& name);
