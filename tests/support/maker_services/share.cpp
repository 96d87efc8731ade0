#include "support/maker_services/families.h"

// The share service: not emulated yet.
void installShareFamily(MakerServices& services) {
  emu::installNotEmulated(services, QStringLiteral("share"), {QStringLiteral("/1.0/share")});
}
