#include "support/maker_services/families.h"

// The update service: not emulated yet.
void installUpdateFamily(MakerServices& services) {
  emu::installNotEmulated(services, QStringLiteral("update"), {QStringLiteral("/1.0/update")});
}
