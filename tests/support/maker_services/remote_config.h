#pragma once

#include "support/maker_services/maker_services.h"

#include <QByteArray>

// The maker's configuration service: GET "/1.0/app/config" answers `reply` (a
// sample with both switches and one promotion of each slot, every promotion
// field set) after `delayMs`, or `status` with an error body. Promotion pictures
// are served as PNGs under "/1.0/app/config/images/" (any name; "broken.png" is
// not a picture).
class RemoteConfigEmulator final : public emu::ServiceFamily {
 public:
  explicit RemoteConfigEmulator(MakerServices* shared = nullptr);

  // A promotion with all 18 fields; `slot` "almanac_banner" or "startup_popup".
  [[nodiscard]] Json promotion(const QString& id, const QString& slot) const;
  [[nodiscard]] QString imageUrl(const QString& name) const;

  Json reply;
  QByteArray rawBody;  // when set, sent as it stands instead of `reply`
  QByteArray contentType = "application/json; charset=utf-8";
  int status = 200;
  int delayMs = 0;
  int configRequests = 0;
  int imageRequests = 0;
};
