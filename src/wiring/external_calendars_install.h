#pragma once

class Engine;

// The clients of the external account kinds: each kind's calendar listing and
// event pull (CalDAV here; the other kinds add theirs).
void installExternalCalendars(Engine& engine);
