#pragma once

#include "common/ui/ov_widget.h"

class QVBoxLayout;

// The section "关于软件": logo, name and version, the links to the web site, the WeChat
// official account and mini-program, the user agreement and the privacy policy, and
// the copyright and ICP record lines. The site, the WeChat id, the copyright and the
// record number are build settings (placeholders until the product's own are set).
class AboutPage final : public OvWidget {
  Q_OBJECT

 public:
  explicit AboutPage(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] static QString siteAddress();
  // The host of the site address; the address itself when it has none.
  [[nodiscard]] static QString _siteHost();
  [[nodiscard]] static QString weChatId();
  // The official account's QR code, `size` square (its page on the site until the product's picture is set).
  [[nodiscard]] static QWidget* officialAccountQr(int size);
  [[nodiscard]] static QString copyrightLine();
  [[nodiscard]] static QString icpNumber();
  // The version line: the version, with the build number in parentheses when there is one.
  [[nodiscard]] static QString versionText(const QString& version, const QString& buildNumber);

  [[nodiscard]] QStringList rowTitles() const;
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

  QString _version;
  QString _buildNumber;
  bool _showMiniProgramEntry = true;
  QString _weChatName = QStringLiteral("Oruvelia");
  bool _phone = false;
  QVBoxLayout* _rows = nullptr;
  QStringList _rowTitles;
};
