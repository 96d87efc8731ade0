#pragma once

class Engine;

// The special days: the "birthday", "anniversary" and "countdown" tools, which
// open the special-days page on their tab.
void installSpecialDays(Engine& engine);
