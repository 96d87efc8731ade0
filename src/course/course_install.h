#pragma once

class Engine;

// Plugs the timetable into an engine: lessons join the event store's range
// queries, and in the main engine they remind through the notification
// manager and answer the timetable's automation methods. Call once per engine,
// before the manager loads.
void installCourses(Engine& engine);
