#include "support/maker_services/families.h"

// The remote configuration service: not emulated yet.
void installRemoteConfigFamily(MakerServices& services) {
  emu::installNotEmulated(services, QStringLiteral("remote configuration"), {QStringLiteral("/1.0/app/config")});
}
