#pragma once

class Engine;

// The settings: their page in the settings dialog.
void installSettings(Engine& engine);
