#pragma once

class Engine;

// The home dashboard: the first tab of the home page, with its quick input
// answering the search command.
void installOverview(Engine& engine);
