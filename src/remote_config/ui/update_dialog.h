#pragma once

#include "remote_config/upgrade_manager.h"

#include <functional>

class Engine;
class OvModalDialog;
class QWidget;

// The update dialog: "发现新版本 v…", the release notes (scrolling past 220 px)
// and one button, "前往更新", which closes the dialog the way Escape would and
// opens the update target. A forced update refuses to close: Escape, a click
// beside it and the button leave it open (quitting stays in the tray menu).
OvModalDialog* showUpdateDialog(Engine& engine, QWidget* context, const UpgradeInfo& info, bool forced,
                                std::function<void()> open);
