#pragma once

#include "common/ui/ov_widget.h"

class OvButton;
class QLabel;

// Tells the user, once a run, that no keyring can keep the secrets and they
// last only while the app runs, and offers to keep them in the file instead.
// It shows on the first form that asks to sign in or for a password while
// secrets live in memory; everywhere else it stays hidden.
class CredentialsNotice final : public OvWidget {
  Q_OBJECT

 public:
  explicit CredentialsNotice(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void themeChanged() override;

 private:
  void showIfDue();
  void keepInFile();

  QLabel* _text;
  OvButton* _keep;
};
