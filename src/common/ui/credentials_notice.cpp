#include "common/ui/credentials_notice.h"

#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "platform/credentials.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace {

const QString kInMemory = QStringLiteral(
    "系统钥匙环不可用：登录状态和账号密码只保存到应用退出，下次启动需重新输入。也可以保存在本机文件中，"
    "文件仅本人可读，但不加密。");
const QString kInFile = QStringLiteral("登录状态和账号密码已保存在本机文件中（仅本人可读，不加密）。");

}  // namespace

CredentialsNotice::CredentialsNotice(Engine& engine, QWidget* parent)
    : OvWidget(engine, parent),
      _text(new QLabel(kInMemory)),
      _keep(new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("保存在本机文件中"))) {
  setObjectName(QStringLiteral("credentials_notice"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(8);
  _text->setObjectName(QStringLiteral("credentials_notice_text"));
  _text->setWordWrap(true);
  _text->setFont(uiFont(12));
  column->addWidget(_text);
  _keep->setObjectName(QStringLiteral("credentials_keep_in_file"));
  column->addWidget(_keep, 0, Qt::AlignLeft);
  connect(_keep, &QPushButton::clicked, this, &CredentialsNotice::keepInFile);
  themeChanged();
  hide();
  auto& credentials = engine.get<Credentials>();
  // The form is about to store a secret: the keyring is tried now, and the
  // answer comes with the choice.
  credentials.chooseNow();
  if (credentials.backend() == Credentials::Backend::undecided)
    connect(&credentials, &Credentials::backendChosen, this, &CredentialsNotice::showIfDue,
            Qt::SingleShotConnection);
  else
    showIfDue();
}

QString CredentialsNotice::text() const { return _text->text(); }

void CredentialsNotice::showIfDue() {
  if (engine().get<Credentials>().takeMemoryNotice()) show();
}

void CredentialsNotice::keepInFile() {
  _keep->setEnabled(false);
  QPointer<CredentialsNotice> self(this);
  engine().get<Credentials>().keepInFile(this, [self](CredentialWrite written) {
    if (!self) return;
    if (written.ok) {
      self->_text->setText(kInFile);
      self->_keep->hide();
      return;
    }
    self->_text->setText(kInMemory + QStringLiteral("\n未能保存到文件：") + written.error);
    self->_keep->setEnabled(true);
  });
}

void CredentialsNotice::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  // The wrapped text needs its height at this width, whichever layout holds the notice.
  const int needed = layout()->heightForWidth(width());
  if (needed > 0 && minimumHeight() != needed) setMinimumHeight(needed);
}

void CredentialsNotice::themeChanged() {
  QPalette p = _text->palette();
  p.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
  _text->setPalette(p);
  update();
}

void CredentialsNotice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  ovpaint::roundedRect(p, QRectF(rect()), 10, scheme().surfaceContainerHigh, scheme().outlineVariant, 1);
}
