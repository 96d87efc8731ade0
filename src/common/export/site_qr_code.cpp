#include "common/export/site_qr_code.h"
#include "build_settings.h"

#include <QUrl>

#include <qrencode.h>

QrCodeModules QrCodeModules::encode(const QByteArray& text) {
  QrCodeModules out;
  if (QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)) {
    out.width = code->width;
    out.dark.resize(size_t(code->width) * size_t(code->width));
    for (size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = code->data[i] & 1;
    QRcode_free(code);
  }
  return out;
}

QString productSiteAddress() { return QStringLiteral(ORUVELIA_SITE_ADDRESS); }

QString productSiteHost(const QString& address) {
  const QString host = QUrl(address).host();
  return host.isEmpty() ? address : host;
}
