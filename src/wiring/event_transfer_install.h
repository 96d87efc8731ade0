#pragma once

class Engine;

// Moves of events between accounts: the editor's port, the journal's resume
// hooks and the popup window's forwarding.
void installEventTransfer(Engine& engine);
