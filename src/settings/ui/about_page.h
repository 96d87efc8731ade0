#pragma once

#include "common/export/site_qr_code.h"
#include "common/ui/ov_widget.h"

class QVBoxLayout;

// The section "关于软件": logo, name and version, the links to the web site, the WeChat
// official account and mini-program, the user agreement and the privacy policy, and
// the copyright and ICP record lines. The site, the WeChat id, the copyright and the
// record number are build settings; what the build leaves empty is not shown.
class AboutPage final : public OvWidget {
  Q_OBJECT

 public:
  explicit AboutPage(Engine& engine, QWidget* parent = nullptr);

  // The build's site address (empty when the build names none).
  [[nodiscard]] static QString siteAddress();
  // The host of the page's site address; the address itself when it has none.
  [[nodiscard]] QString _siteHost();
  [[nodiscard]] static QString weChatId() { return ProductSite::fromBuild().weChatId; }
  // The official account's QR code, `size` square (its page on the site until the product's
  // picture is set); null without a site.
  [[nodiscard]] static QWidget* officialAccountQr(int size, const ProductSite& site = ProductSite::fromBuild());
  // The published texts the page shows (the build's by default).
  [[nodiscard]] const ProductSite& site() const { return _site; }
  void setSite(const ProductSite& site);
  // The version line: the version, with the build number in parentheses when there is one.
  [[nodiscard]] static QString versionText(const QString& version, const QString& buildNumber);

  [[nodiscard]] QStringList rowTitles() const;
  // Taps the link row titled `title`, as a click does.
  void tapRow(const QString& title);
  [[nodiscard]] const QString& version() const { return _version; }

  void _openInBrowser();
  void _openDoc(const QString& title, const QString& address);
  void _showWeChatDialog();
  void _openMiniProgram();
  void _openRate();
  // Puts the WeChat id on the clipboard and says so.
  void copyWeChatId(QWidget* context);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();

  ProductSite _site = ProductSite::fromBuild();
  QString _version;
  QString _buildNumber;
  bool _showMiniProgramEntry = true;
  QString _weChatName = QStringLiteral("Oruvelia");
  bool _phone = false;
  QVBoxLayout* _rows = nullptr;
  QStringList _rowTitles;
};
