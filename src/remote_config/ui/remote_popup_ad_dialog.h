#pragma once

#include "remote_config/remote_banner_ad_config.h"

#include <functional>

class Engine;
class OvModalDialog;
class QWidget;

// The start-up promotion as a modal card over the window (a black barrier at
// 58 % that does not close it): title, text and one button. The button offers
// the trimmed link to `linkHandler` first (the app's own links); a web link
// opens in the browser; any other link says why it cannot open. `shown` runs
// once, after the card's first frame; `closed` when it has gone.
OvModalDialog* showRemotePopupAdDialog(Engine& engine, QWidget* context, const RemoteBannerAdConfig& ad,
                                       std::function<bool(const QString& link)> linkHandler,
                                       std::function<void()> shown, std::function<void()> closed);
