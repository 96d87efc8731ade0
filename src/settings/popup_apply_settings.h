#pragma once

#include <functional>

class Engine;

// After a change the popup almanac window shows: saves every setting, then asks the
// first popup window ("almanac_popup") to reload its settings snapshot with the
// window method "applySettings". Failures are logged, never reported, under the
// name of the change that asked (`forTheme`: a change of the appearance); `done`
// runs either way.
void notifyPopupApplySettings(Engine& engine, std::function<void()> done = {}, bool forTheme = false);
