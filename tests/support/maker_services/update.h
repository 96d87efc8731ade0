#pragma once

#include "support/maker_services/maker_services.h"

// The maker's update check: GET "/1.0/update/check" with "version", "platform"
// and "wsver" answers {"errcode", "data"}: the `data` object as set (the answer
// fields and an optional "workstate" table), or `status` with an error body.
// Scripted from outside by POST /_emu/update with any of
//   {"type", "new_version", "url", "logs", "is_review", "workstate"}  (into `data`,
//    over the no-update answer), "errcode", "status", "delay_ms";
// DELETE /_emu/update (and /_emu/reset) goes back to no update.
class UpdateServiceEmulator final : public emu::ServiceFamily {
 public:
  explicit UpdateServiceEmulator(MakerServices* shared = nullptr);

  // A data object: no update (type 0) unless given.
  [[nodiscard]] static Json answer(int type, const QString& version = QStringLiteral("9.9.0"),
                                   const QString& url = QStringLiteral("https://www.example.test/download"));

  Json data = answer(0);
  Json errcode = 0;
  int status = 200;
  int delayMs = 0;
  QList<EmuRequest> checks;

 private:
  void reset();
};
