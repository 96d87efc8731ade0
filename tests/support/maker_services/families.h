#pragma once

#include "support/maker_services/maker_services.h"

// The families of the maker's services whose endpoints are not emulated yet:
// each registers its paths, answered 404 {"error": "not emulated"}, so that a
// request to them is seen, logged and clearly refused.
void installReminderFamily(MakerServices& services);      // "/1.0/reminders" (the cycle report: sync.h)
