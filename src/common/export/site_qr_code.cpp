#include "common/export/site_qr_code.h"
#include "build_settings.h"

#include <QUrl>

#include <qrencode.h>

QrCodeModules QrCodeModules::encode(const QByteArray& text) {
  QrCodeModules out;
  if (text.isEmpty()) return out;  // no address, no code
  if (QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)) {
    out.width = code->width;
    out.dark.resize(size_t(code->width) * size_t(code->width));
    for (size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = code->data[i] & 1;
    QRcode_free(code);
  }
  return out;
}

ProductSite ProductSite::fromBuild() {
  return {QString::fromUtf8(ORUVELIA_SITE_ADDRESS), QString::fromUtf8(ORUVELIA_SITE_TAGLINE),
          QString::fromUtf8(ORUVELIA_WECHAT_ID), QString::fromUtf8(ORUVELIA_COPYRIGHT_LINE),
          QString::fromUtf8(ORUVELIA_ICP_NUMBER)};
}

QString productSiteAddress() { return ProductSite::fromBuild().address; }

QString productSiteHost(const QString& address) {
  const QString host = QUrl(address).host();
  return host.isEmpty() ? address : host;
}

QString productSitePage(const QString& address, const QString& page) {
  if (address.isEmpty()) return {};
  if (address.endsWith(u'/')) return address + page;
  return address + u'/' + page;
}
