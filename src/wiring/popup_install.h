#pragma once

class Engine;

// The popup almanac window. On the main engine: the to-dos, categories, user
// and revisions of its data snapshot, the weather requests it forwards, and
// its pin, which only the main window stores. On a popup engine: the hooks
// through which its stores hand every change to the main window.
void installPopupWindow(Engine& engine);
