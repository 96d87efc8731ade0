#pragma once

class Engine;
class QWidget;

// The tools card's pages that other features own. The date tools (date_tools/)
// read the almanac and the calendar and define these, so the card names only
// these functions.

// The date calculator; its close button pops it.
[[nodiscard]] QWidget* makeDateCalcPage(Engine& engine);
