#pragma once

class Engine;

// Cycle tracking: the records of the main window's engine, their start-up
// load, the period reminder and the periods in the calendar's display queries.
void installCycle(Engine& engine);
