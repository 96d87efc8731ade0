#pragma once

#include "common/ui/common_dialog.h"

#include <QWidget>

#include <functional>

class Engine;
class OvButton;
class QLabel;

// The first-run card that asks for the privacy policy and the user agreement. It
// stores nothing: it shows the texts, opens the two documents and reports which
// button was pressed.
class ConsentPage final : public QWidget {
  Q_OBJECT

 public:
  ConsentPage(Engine& engine, std::function<void()> onAgree, std::function<void()> onDecline,
              QWidget* parent = nullptr);

  [[nodiscard]] OvButton* agreeButton() const { return _agree; }
  [[nodiscard]] OvButton* declineButton() const { return _decline; }
  [[nodiscard]] QLabel* linksLabel() const { return _links; }
  // Opens "用户协议" or "隐私政策" above the card.
  void openDocument(const QString& which);

  // The card keeps its full size (480 × 560) where the window has room; the
  // text scrolls inside it.
  [[nodiscard]] QSize sizeHint() const override { return maximumSize(); }
  // The soft shadow its dialog paints under it, in the current theme.
  [[nodiscard]] OvModalDialog::CardShadow cardShadow() const;

  // The maker's pages (settings of the build).
  [[nodiscard]] static QString userAgreementUrl();
  [[nodiscard]] static QString privacyPolicyUrl();
  // Where "agreement" or "privacy" opens: its page of the build, else the product site's page, as
  // the sign-in panel and the about page open it; empty when the build names neither.
  [[nodiscard]] static QString documentUrl(const QString& which);
  // What the card says when a document has no address to open.
  [[nodiscard]] static QString unavailableText(const QString& which);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void applyTheme();

  Engine& _engine;
  OvButton* _agree;
  OvButton* _decline;
  QLabel* _links;
  QList<QLabel*> _body;
  QList<QLabel*> _titles;
};
