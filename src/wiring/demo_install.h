#pragma once

class Engine;

// The demo account's data: the session's demo ports (activation, wipe and the
// timetables' repair at a restored demo session); and the start-up step that
// imports the previous generation's local files once.
void installDemoData(Engine& engine);
