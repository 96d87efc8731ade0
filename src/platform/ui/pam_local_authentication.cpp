#include "platform/ui/pam_local_authentication.h"

#include "engine/background.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

std::shared_ptr<LocalAuthentication> makeSystemLocalAuthentication() { return std::make_shared<PamLocalAuthentication>(); }

bool PamLocalAuthentication::isDeviceSupported() {
  if (!_available) _available = _pam.isAvailable();
  return *_available;
}

void PamLocalAuthentication::authenticate(QWidget* parent, const QString& reason, Done done) {
  const QString user = PamAuthenticator::currentUserName();
  if (user.isEmpty()) {
    done(false, QStringLiteral("无法确定当前用户"));
    return;
  }
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("systemAuthPrompt"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("身份验证"));
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  auto* reasonLabel = new QLabel(reason, dialog);
  reasonLabel->setWordWrap(true);
  auto* hint = new QLabel(QStringLiteral("请输入系统用户“%1”的登录密码").arg(user), dialog);
  auto* field = new QLineEdit(dialog);
  field->setObjectName(QStringLiteral("systemPassword"));
  field->setEchoMode(QLineEdit::Password);
  // Why the last try failed; the prompt stays open for the next one.
  auto* error = new QLabel(dialog);
  error->setObjectName(QStringLiteral("systemPasswordError"));
  error->setStyleSheet(QStringLiteral("color:#D32F2F;"));
  error->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  layout->addWidget(reasonLabel);
  layout->addWidget(hint);
  layout->addWidget(field);
  layout->addWidget(error);
  layout->addWidget(buttons);

  // `done` runs exactly once: after the check, or when the prompt is cancelled.
  auto finished = std::make_shared<bool>(false);
  auto finish = [finished, done](bool passed, const QString& error) {
    if (std::exchange(*finished, true)) return;
    done(passed, error);
  };
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(dialog, &QDialog::rejected, dialog, [finish] { finish(false, {}); });
  QObject::connect(dialog, &QObject::destroyed, [finish] { finish(false, {}); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, field, error, buttons, user, finish] {
    if (field->text().isEmpty()) {
      error->setText(QStringLiteral("请输入密码"));
      error->show();
      return;
    }
    field->setEnabled(false);
    buttons->setEnabled(false);
    error->hide();
    const PamAuthenticator pam = _pam;
    runInBackground(
        dialog, [pam, user, password = field->text()] { return pam.checkPassword(user, password); },
        [dialog, field, error, buttons, finish](bool passed) {
          if (passed) {
            finish(true, {});
            dialog->accept();
            return;
          }
          error->setText(QStringLiteral("密码错误,请重试"));
          error->show();
          field->setEnabled(true);
          buttons->setEnabled(true);
          field->setFocus();
        });
    field->clear();
  });
  dialog->open();
}
