#include "support/maker_services/families.h"

// The telemetry service: not emulated yet.
void installTelemetryFamily(MakerServices& services) {
  emu::installNotEmulated(services, QStringLiteral("telemetry"), {QStringLiteral("/1.0/report")});
}
