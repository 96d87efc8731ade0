#include "utils/ui/password_dialog.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_progress_ring.h"
#include "engine/engine.h"
#include "platform/local_authentication.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The app's progress ring at `angle`, as a button's icon.
QIcon progressRing(const QColor& color, int angle, int size = 18) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  OvProgressRing::paint(p, QRectF(1, 1, size - 2, size - 2), color, 2, angle);
  p.end();
  return QIcon(pixmap);
}

}  // namespace

PasswordDialog::PasswordDialog(Engine& engine, const QString& title, bool canUseBiometric, LocalAuthentication& auth,
                               Verify verify, QWidget* parent)
    : QWidget(parent), _auth(auth), _verify(std::move(verify)), _canUseBiometric(canUseBiometric) {
  setObjectName(QStringLiteral("passwordDialog"));
  setMaximumWidth(400);
  const AppTheme& theme = engine.get<ThemeProvider>().theme();
  const ColorScheme& s = theme.scheme;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  // Header: lock badge, title and hint.
  auto* header = new QHBoxLayout;
  auto* badge = new QLabel(this);
  badge->setFixedSize(48, 48);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(materialQIcon(QStringLiteral("lock_outline"), 24, s.primary).pixmap(24, 24));
  badge->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(colorops::css(colorops::at(s.primaryContainer, 0.3))));
  auto* titles = new QVBoxLayout;
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setFont(engine.get<ThemeProvider>().font(theme.titleLarge.size, 600));
  auto* hint = new QLabel(QStringLiteral("请输入登录密码"), this);
  hint->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
  titles->addWidget(titleLabel);
  titles->addWidget(hint);
  header->addWidget(badge);
  header->addLayout(titles, 1);
  layout->addLayout(header);

  // Error panel, shown only while there is an error.
  _errorPanel = new QWidget(this);
  _errorPanel->setObjectName(QStringLiteral("errorPanel"));
  _errorPanel->setStyleSheet(QStringLiteral("#errorPanel{background:%1;border:1px solid %2;border-radius:8px;}")
                                 .arg(colorops::css(colorops::at(s.errorContainer, 0.3)), colorops::css(colorops::at(s.error, 0.3))));
  auto* errorRow = new QHBoxLayout(_errorPanel);
  auto* errorIcon = new QLabel(_errorPanel);
  errorIcon->setPixmap(materialQIcon(QStringLiteral("error"), 16, s.error).pixmap(16, 16));
  _errorLabel = new QLabel(_errorPanel);
  _errorLabel->setStyleSheet(QStringLiteral("color:%1;font-size:14px;").arg(colorops::css(s.error)));
  errorRow->addWidget(errorIcon);
  errorRow->addWidget(_errorLabel, 1);
  _errorPanel->hide();
  layout->addWidget(_errorPanel);

  // Password field with its show/hide button.
  auto* fieldLabel = new QLabel(QStringLiteral("密码"), this);
  _field = new QLineEdit(this);
  _field->setObjectName(QStringLiteral("passwordField"));
  styleOvLineEdit(engine, _field);
  _field->setEchoMode(QLineEdit::Password);
  _field->setPlaceholderText(QStringLiteral("请输入登录密码"));
  _field->addAction(materialQIcon(QStringLiteral("password"), 18, s.onSurfaceVariant), QLineEdit::LeadingPosition);
  // The eye: an open eye shows the password, a crossed-out one hides it again.
  _eye = new QToolButton(this);
  _eye->setObjectName(QStringLiteral("showPasswordButton"));
  _eye->setCheckable(true);
  _eye->setAutoRaise(true);
  _eye->setIconSize(QSize(20, 20));
  const QColor eyeColor = s.onSurfaceVariant;
  const auto showEye = [this, eyeColor](bool shown) {
    _eye->setIcon(materialQIcon(shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), 20, eyeColor));
    _eye->setToolTip(shown ? QStringLiteral("隐藏密码") : QStringLiteral("显示密码"));
    _eye->setAccessibleName(_eye->toolTip());
  };
  showEye(false);
  connect(_eye, &QToolButton::toggled, this, [this, showEye](bool show) {
    _field->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    showEye(show);
  });
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addWidget(_field, 1);
  fieldRow->addWidget(_eye);
  _validation = new QLabel(this);
  _validation->setObjectName(QStringLiteral("validationLabel"));
  _validation->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.error)));
  _validation->hide();
  layout->addWidget(fieldLabel);
  layout->addLayout(fieldRow);
  layout->addWidget(_validation);
  connect(_field, &QLineEdit::returnPressed, this, &PasswordDialog::submit);

  if (_canUseBiometric) {
    _biometric = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("使用生物识别"), this);
    _biometric->setObjectName(QStringLiteral("biometricButton"));
    _biometric->setIcon(materialQIcon(QStringLiteral("fingerprint"), 18, s.primary));
    connect(_biometric, &QPushButton::clicked, this, &PasswordDialog::triggerBiometric);
    layout->addWidget(_biometric);
  }

  auto* buttons = new QHBoxLayout;
  _cancel = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("取消"), this);
  _cancel->setObjectName(QStringLiteral("cancelButton"));
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"), this);
  _confirm->setObjectName(QStringLiteral("confirmButton"));
  _confirm->setDefault(true);
  connect(_cancel, &QPushButton::clicked, this, [this] { finish(false); });
  // A click beside the card keeps it; Escape is 取消.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { finish(false); });
  connect(_confirm, &QPushButton::clicked, this, &PasswordDialog::submit);
  buttons->addWidget(_cancel, 1);
  buttons->addWidget(_confirm, 1);
  layout->addLayout(buttons);
  _ringColor = s.primary;
  _fingerprint = materialQIcon(QStringLiteral("fingerprint"), 18, s.primary);
  _spin.setInterval(50);
  connect(&_spin, &QTimer::timeout, this, [this] {
    _ringAngle = OvProgressRing::nextAngle(_ringAngle);
    showRings();
  });
  updateState();
}

void PasswordDialog::showRings() {
  // White on the filled 确定, the primary colour on the outlined biometric button.
  if (_verifying) _confirm->setIcon(progressRing(QColor(Qt::white), _ringAngle));
  if (_biometric && _biometricRunning) _biometric->setIcon(progressRing(_ringColor, _ringAngle));
}

QString PasswordDialog::errorText() const { return _error; }
QString PasswordDialog::validationText() const { return _validation->isVisible() ? _validation->text() : QString(); }

void PasswordDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_canUseBiometric) _field->setFocus();
  if (_canUseBiometric && !_autoPromptDone) {
    _autoPromptDone = true;
    // The system prompt comes up by itself once, after the first frame.
    QTimer::singleShot(0, this, &PasswordDialog::triggerBiometric);
  }
}

void PasswordDialog::setError(const QString& text) {
  _error = text;
  _errorLabel->setText(text);
  _errorPanel->setVisible(!text.isEmpty());
}

void PasswordDialog::updateState() {
  _field->setEnabled(!_verifying);
  _cancel->setEnabled(!_verifying);
  _confirm->setEnabled(!_verifying);
  // A progress ring stands in for "确定" and for the fingerprint while they run.
  _confirm->setText(_verifying ? QString() : QStringLiteral("确定"));
  if (!_verifying) _confirm->setIcon(QIcon());
  if (_biometric) {
    _biometric->setEnabled(!_verifying && !_biometricRunning);
    if (!_biometricRunning) _biometric->setIcon(_fingerprint);
  }
  const bool spinning = _verifying || _biometricRunning;
  if (spinning && !_spin.isActive()) _spin.start();
  if (!spinning) _spin.stop();
  if (spinning) showRings();
}

void PasswordDialog::submit() {
  if (_verifying) return;
  const QString password = _field->text();
  QString invalid;
  if (password.isEmpty()) {
    invalid = QStringLiteral("请输入密码");
  } else if (password.size() < 6) {
    invalid = QStringLiteral("密码至少6位");
  }
  _validation->setText(invalid);
  _validation->setVisible(!invalid.isEmpty());
  if (!invalid.isEmpty()) return;

  _verifying = true;
  setError({});
  updateState();
  QPointer<PasswordDialog> self(this);
  _verify(password, [self](bool ok) {
    if (!self) return;
    self->_verifying = false;
    self->updateState();
    if (ok) {
      self->finish(true);
      return;
    }
    self->setError(QStringLiteral("密码错误,请重试"));
    self->_field->clear();
  });
}

void PasswordDialog::triggerBiometric() {
  if (_biometricRunning) return;
  _biometricRunning = true;
  updateState();
  if (!_auth.deviceSupportsBiometrics() && !_auth.isDeviceSupported()) {
    _biometricRunning = false;
    updateState();
    return;
  }
  QPointer<PasswordDialog> self(this);
  _auth.authenticate(this, QStringLiteral("请验证身份"), [self](bool passed, const QString& error) {
    if (!self) return;
    if (!error.isEmpty()) logLine(QStringLiteral("生物识别失败: ") + error);
    if (passed && error.isEmpty()) {
      self->finish(true);
      return;
    }
    self->_biometricRunning = false;
    self->updateState();
  });
}

void PasswordDialog::finish(bool verified) {
  if (OvModalDialog* dialog = OvModalDialog::of(this)) dialog->closeWith(verified);
}

OvModalDialog* PasswordDialog::show(Engine& engine, QWidget* context, const QString& title, bool canUseBiometric,
                                    LocalAuthentication& auth, Verify verify, std::function<void(bool)> done) {
  auto* card = new OvDialogCard(engine, 16);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  auto* panel = new PasswordDialog(engine, title, canUseBiometric, auth, std::move(verify), card);
  column->addWidget(panel);
  card->setFixedWidth(400);
  auto* dialog = new OvModalDialog(engine, context ? context->window() : nullptr, card,
                                   [done = std::move(done)](std::optional<QVariant> result) {
                                     if (done) done(result && result->toBool());
                                   });
  dialog->setObjectName(QStringLiteral("passwordCard"));
  dialog->setDismissible(false);
  dialog->open();
  return dialog;
}
