#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace net {

// The CAs of ORUVELIA_EXTRA_CA_FILE (tests, a self-hosted server), trusted
// beside the system's by every road to a server: the HTTP client and the web
// pages.
[[nodiscard]] QList<QSslCertificate> extraCaCertificates();
// Whether a server's chain (leaf first) that the system's CAs do not vouch
// for is vouched for by one of the extra CAs, for `host`.
[[nodiscard]] bool chainTrustedByExtraCa(const QList<QSslCertificate>& chain, const QString& host);

}  // namespace net
