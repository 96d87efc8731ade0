#pragma once

class Engine;

// The demo account's data: the session's demo ports (activation, wipe and the
// timetables' repair at a restored demo session).
void installDemoData(Engine& engine);
