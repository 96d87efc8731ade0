#pragma once

class Engine;

// The date tools: the date calculator ("date_calc") with its way into the main
// calendar, the train-ticket presale calendar ("train_ticket") and the schedule
// check of the calendar page.
void installDateTools(Engine& engine);
// The almanac tools card's date calculator, in the main window and in the popup.
void installDateCalcPage(Engine& engine);
