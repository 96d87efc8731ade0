#pragma once

class Engine;

// The external account kinds: each kind's provider (its calendar listing,
// event pull, write-back and moves), the clients the write-back goes through,
// and the account screens.
void installExternalCalendars(Engine& engine);
