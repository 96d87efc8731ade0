#pragma once

class Engine;

// The assistant's service layer: its conversations are emptied, with the files
// the app wrote for them, when the app exits.
void installAssistant(Engine& engine);
