#include "user/ui/auth_dialog.h"

#include "common/export/site_qr_code.h"
#include "common/ui/common_dialog.h"
#include "common/ui/credentials_notice.h"
#include "common/ui/material_qicon.h"
#include "engine/engine.h"
#include "user/account_input_validator.h"
#include "user/ui/account_panel_kit.h"
#include "user/ui/change_password.h"
#include "user/ui/messenger_accounts.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/ui/my_web_view.h"
#include "utils/utils_app.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariantAnimation>
#include <QVBoxLayout>

using account_ui::CodeCountdown;
using account_ui::PanelField;
using account_ui::PanelPrimaryButton;

namespace {

QString authText(const char* text) { return QString::fromUtf8(text); }

constexpr int kAuthStageChangeMs = 260;

// The agreement's round check box.
class AuthAgreementCheck final : public QAbstractButton {
 public:
  AuthAgreementCheck(Engine& engine, QWidget* parent) : QAbstractButton(parent), _engine(engine) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(22, 22);
    setAccessibleName(authText("同意隐私政策与用户协议"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    const QRectF circle = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(s.primary);
      p.drawEllipse(circle);
      QPainterPath tick;
      tick.moveTo(circle.left() + circle.width() * 0.27, circle.center().y());
      tick.lineTo(circle.left() + circle.width() * 0.45, circle.top() + circle.height() * 0.68);
      tick.lineTo(circle.left() + circle.width() * 0.75, circle.top() + circle.height() * 0.34);
      p.setPen(QPen(s.onPrimary, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    } else {
      p.setPen(QPen(colorops::at(s.onSurface, 0.45), 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(circle);
    }
  }

 private:
  Engine& _engine;
};

// The logo, rounded at radius 20.
QLabel* authLogo(QWidget* parent) {
  auto* logo = new QLabel(parent);
  logo->setObjectName(QStringLiteral("authLogo"));
  logo->setFixedSize(84, 84);
  const qreal dpr = 2.0;
  QPixmap rounded(QSize(84, 84) * dpr);
  rounded.setDevicePixelRatio(dpr);
  rounded.fill(Qt::transparent);
  QPainter p(&rounded);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, 84, 84), 20, 20);
  p.setClipPath(clip);
  const QImage image(QStringLiteral(":/assets/images/logo_transparent.png"));
  p.drawImage(QRectF(0, 0, 84, 84), image);
  p.end();
  logo->setPixmap(rounded);
  return logo;
}

// The messenger's full-width green button.
class AuthMessengerButton final : public QAbstractButton {
 public:
  AuthMessengerButton(Engine& engine, QWidget* parent) : QAbstractButton(parent), _engine(engine) {
    setObjectName(QStringLiteral("messengerLogin"));
    setText(authText("微信登录"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {200, 46}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor green(0x23, 0xAE, 0x5E);
    if (isDown()) green = green.darker(112);
    else if (underMouse()) green = green.lighter(106);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(pill, green);
    const QFont font = _engine.get<ThemeProvider>().font(15, 600);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    const int total = 22 + 8 + textWidth;
    const int left = (width() - total) / 2;
    materialQIcon(QStringLiteral("chat_outlined"), 22, Qt::white).paint(&p, QRect(left, (height() - 22) / 2, 22, 22));
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(QRect(left + 30, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  Engine& _engine;
};

}  // namespace

// ---- the panel -------------------------------------------------------------------

UnifiedEntry::UnifiedEntry(Engine& engine, QWidget* parent)
    : OvWidget(engine, parent),
      _accountController(new PanelField(engine, authText("请输入手机号或邮箱"))),
      _passwordController(new PanelField(engine, authText("请输入登录密码"), true)),
      _codeController(new PanelField(engine, authText("验证码"))),
      _countdown(new CodeCountdown(this)),
      _change(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("unifiedEntry"));
  _accountController->setObjectName(QStringLiteral("account"));
  _passwordController->setObjectName(QStringLiteral("password"));
  _codeController->setObjectName(QStringLiteral("code"));
  _codeController->setInputMethodHints(Qt::ImhDigitsOnly);
  _accountController->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _stages[0] = buildInput();
  _stages[1] = buildLogin();
  _stages[2] = buildRegister();
  for (QWidget* s : _stages) s->hide();
  _stages[0]->show();
  connect(_accountController, &QLineEdit::returnPressed, this, [this] {
    if (!_busy && _stage == AuthStage::input) onNext();
  });
  connect(_passwordController, &QLineEdit::returnPressed, this, [this] {
    if (!_busy && _stage == AuthStage::login) doLogin();
  });
  connect(_countdown, &CodeCountdown::changed, this, &UnifiedEntry::refreshCodeButton);
  _change->setDuration(kAuthStageChangeMs);
  _change->setStartValue(0.0);
  _change->setEndValue(1.0);
  connect(_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { placeStage(v.toDouble()); });
  connect(_change, &QVariantAnimation::finished, this, [this] { placeStage(1.0); });
  placeStage(1.0);
  QTimer::singleShot(0, _accountController, [field = QPointer<QLineEdit>(_accountController)] {
    if (field) field->setFocus();
  });
}

UnifiedEntry::~UnifiedEntry() = default;

bool UnifiedEntry::animating() const { return _change->state() == QAbstractAnimation::Running; }

QWidget* UnifiedEntry::buildInput() {
  Engine& e = engine();
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("stageInput"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(_accountController);
  auto* next = new PanelPrimaryButton(e, authText("继续"), page);
  next->setObjectName(QStringLiteral("next"));
  connect(next, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    onNext();
  });
  _primaryButtons << next;
  column->addWidget(next);
  if (e.get<MessengerAccounts>().available()) {
    column->addSpacing(4);  // 18 with the spacing
    _messenger = new AuthMessengerButton(e, page);
    connect(_messenger, &QAbstractButton::clicked, this, &UnifiedEntry::startMessengerLogin);
    column->addWidget(_messenger);
  }
  return page;
}

QWidget* UnifiedEntry::accountChip(QWidget* parent) {
  auto* chip = new QLabel(parent);
  chip->setObjectName(QStringLiteral("accountChip"));
  chip->setMinimumHeight(40);
  chip->setTextFormat(Qt::PlainText);
  _chips << chip;
  return chip;
}

QWidget* UnifiedEntry::agreementRow(bool signUp, QWidget* parent) {
  Engine& e = engine();
  auto* row = new QWidget(parent);
  row->setObjectName(signUp ? QStringLiteral("agreementSignUp") : QStringLiteral("agreementSignIn"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  auto* check = new AuthAgreementCheck(e, row);
  check->setObjectName(QStringLiteral("agree"));
  connect(check, &QAbstractButton::toggled, this, [this](bool on) {
    Utils::playVibration();
    setAgreed(on);
  });
  _agreementChecks << check;
  line->addWidget(check, 0, Qt::AlignTop);
  const ColorScheme& s = scheme();
  // Links also without a site address: a tap then says why nothing opens.
  const auto link = [&](const char* path, const char* title) {
    return QStringLiteral("<a href=\"%1\" style=\"color:%2;\">%3</a>")
        .arg(QString::fromLatin1(path), s.primary.name(), authText(title));
  };
  auto* sentence = new QLabel(row);
  sentence->setObjectName(QStringLiteral("agreementText"));
  sentence->setTextFormat(Qt::RichText);
  sentence->setWordWrap(true);
  sentence->setText((signUp ? authText("注册即表示你同意 ") : authText("登录即表示你同意 ")) +
                    link("privacy.html", "隐私政策") + authText(" 与 ") + link("agreement.html", "用户协议"));
  sentence->setFont(uiFont(12));
  QPalette pal = sentence->palette();
  pal.setColor(QPalette::WindowText, colorops::at(s.onSurface, 0.65));
  sentence->setPalette(pal);
  connect(sentence, &QLabel::linkActivated, this, [this](const QString& path) {
    openDoc(path, path == u"privacy.html" ? authText("隐私政策") : authText("用户协议"));
  });
  line->addWidget(sentence, 1);
  return row;
}

QWidget* UnifiedEntry::buildLogin() {
  Engine& e = engine();
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("stageLogin"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(accountChip(page));
  // The shared password field moves between the two steps that use it.
  auto* passwordSlot = new QWidget(page);
  passwordSlot->setObjectName(QStringLiteral("loginPasswordSlot"));
  new QVBoxLayout(passwordSlot);
  passwordSlot->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(passwordSlot);
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(agreementRow(false, page), 1);
  auto* forgot = account_ui::textButton(e, authText("忘记密码?"), page);
  forgot->setObjectName(QStringLiteral("forgotPassword"));
  connect(forgot, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    showForgotPassword(engine(), this, {});
  });
  row->addWidget(forgot, 0, Qt::AlignTop);
  column->addLayout(row);
  auto* login = new PanelPrimaryButton(e, authText("登录"), page);
  login->setObjectName(QStringLiteral("login"));
  connect(login, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    doLogin();
  });
  _primaryButtons << login;
  column->addWidget(login);
  auto* other = account_ui::textButton(e, authText("使用其他账号"), page);
  other->setObjectName(QStringLiteral("otherAccount"));
  connect(other, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    backToInput(true);
  });
  column->addWidget(other, 0, Qt::AlignHCenter);
  return page;
}

QWidget* UnifiedEntry::buildRegister() {
  Engine& e = engine();
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("stageRegister"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* heading = account_ui::panelLabel(e, authText("创建新账号"), 18, 700, 1.0, page);
  heading->setObjectName(QStringLiteral("registerHeading"));
  column->addWidget(heading);
  column->addWidget(accountChip(page));
  auto* passwordSlot = new QWidget(page);
  passwordSlot->setObjectName(QStringLiteral("registerPasswordSlot"));
  new QVBoxLayout(passwordSlot);
  passwordSlot->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(passwordSlot);
  _sendCode = account_ui::addCodeRow(e, column, page, _codeController, [this] {
    Utils::playVibration();
    sendRegisterCode();
  });
  column->addSpacing(4);
  column->addWidget(agreementRow(true, page));
  auto* signUp = new PanelPrimaryButton(e, authText("注册并登录"), page);
  signUp->setObjectName(QStringLiteral("register"));
  connect(signUp, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    doRegister();
  });
  _primaryButtons << signUp;
  column->addWidget(signUp);
  auto* back = account_ui::textButton(e, authText("返回"), page);
  back->setObjectName(QStringLiteral("back"));
  connect(back, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    backToInput(false);
  });
  column->addWidget(back, 0, Qt::AlignHCenter);
  return page;
}

void UnifiedEntry::setAgreed(bool agreed) {
  _agreed = agreed;
  for (QAbstractButton* check : std::as_const(_agreementChecks)) {
    const QSignalBlocker quiet(check);
    check->setChecked(agreed);
  }
}

void UnifiedEntry::setBusy(bool busy) {
  _busy = busy;
  for (PanelPrimaryButton* b : std::as_const(_primaryButtons)) b->setBusy(busy);
}

void UnifiedEntry::refreshCodeButton() {
  if (!_sendCode) return;
  _sendCode->setText(_countdown->buttonText());
  _sendCode->setEnabled(_countdown->seconds() < 1);
}

void UnifiedEntry::toast(const QString& text, bool error) { account_ui::panelToast(engine(), this, text, error); }

void UnifiedEntry::setStage(AuthStage stage) {
  const int from = int(_stage);
  _fromHeight = height();
  _stage = stage;
  // The one password field stands in the step that shows it.
  if (stage == AuthStage::login || stage == AuthStage::register_) {
    QWidget* slot = _stages[int(stage)]->findChild<QWidget*>(stage == AuthStage::login ? QStringLiteral("loginPasswordSlot")
                                                                                       : QStringLiteral("registerPasswordSlot"));
    slot->layout()->addWidget(_passwordController);
    _passwordController->setPlaceholderText(stage == AuthStage::login ? authText("请输入登录密码") : authText("设置登录密码"));
    _passwordController->setObscured(true);
    const QString account = _accountController->text().trimmed();
    const QColor tint = colorops::at(scheme().primary, 0.08);
    for (QLabel* chip : std::as_const(_chips)) {
      chip->setText(account);
      chip->setToolTip(account);
      chip->setStyleSheet(QStringLiteral("QLabel#accountChip { background: %1; border-radius: 12px; padding: 0 14px 0 40px; color: %2; }")
                              .arg(colorops::css(tint), colorops::css(scheme().onSurface)));
      chip->setFont(uiFont(14));
      auto* icon = chip->findChild<QLabel*>(QStringLiteral("chipIcon"));
      if (!icon) {
        icon = new QLabel(chip);
        icon->setObjectName(QStringLiteral("chipIcon"));
        icon->setGeometry(12, 9, 22, 22);
      }
      icon->setPixmap(materialQIcon(_isPhone ? QStringLiteral("phone_iphone") : QStringLiteral("mail"), 20, scheme().primary)
                          .pixmap(20, 20));
      chip->setText(chip->fontMetrics().elidedText(account, Qt::ElideRight, std::max(40, width() - 60)));
    }
  }
  _stages[from]->hide();
  QWidget* shown = _stages[int(stage)];
  shown->show();
  if (stage == AuthStage::login) _passwordController->setFocus();
  else if (stage == AuthStage::input) _accountController->setFocus();
  _change->stop();
  if (animationMs(kAuthStageChangeMs) > 0) {
    _change->setEasingCurve(QEasingCurve::OutCubic);
    _change->start();
  } else {
    placeStage(1.0);
  }
  Q_EMIT stageChanged(stage);
}

void UnifiedEntry::placeStage(double progress) {
  QWidget* shown = _stages[int(_stage)];
  const int w = std::max(width(), 1);
  const int target = shown->heightForWidth(w) > 0 ? shown->heightForWidth(w) : shown->sizeHint().height();
  const int from = _fromHeight > 0 ? _fromHeight : target;
  const int h = progress >= 1.0 ? target : int(from + (target - from) * progress);
  setFixedHeight(h);
  const int slide = progress >= 1.0 ? 0 : int(0.08 * target * (1.0 - progress));
  shown->setGeometry(0, slide, w, target);
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(shown->graphicsEffect());
  if (progress >= 1.0) {
    if (fade) shown->setGraphicsEffect(nullptr);
    return;
  }
  if (!fade) {
    fade = new QGraphicsOpacityEffect(shown);
    shown->setGraphicsEffect(fade);
  }
  fade->setOpacity(progress);
}

void UnifiedEntry::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  if (!animating()) placeStage(1.0);
}

QString UnifiedEntry::validateIdentifier(const QString& account) const {
  if (account.isEmpty()) return authText("请输入手机号或邮箱");
  if (engine().get<UserManager>().isDemoIdentifier(account)) return {};
  const std::optional<QString> message =
      account.contains(QLatin1Char('@')) ? AccountInputValidator::validateEmail(account, authText("请输入手机号或邮箱"))
                                         : AccountInputValidator::validatePhone(account, authText("请输入手机号或邮箱"));
  return message.value_or(QString());
}

void UnifiedEntry::onNext() {
  const QString account = _accountController->text().trimmed();
  if (const QString message = validateIdentifier(account); !message.isEmpty()) return toast(message);
  auto& users = engine().get<UserManager>();
  if (users.isDemoIdentifier(account)) {
    _isPhone = false;
    setStage(AuthStage::login);
    return;
  }
  // Without the service there is nothing to ask, and no step may pretend there is.
  if (users.config().apiBaseUrl.isEmpty()) return toast(authText("未配置账号服务"), true);
  setBusy(true);
  _isPhone = AccountInputValidator::isValidPhone(account);
  QPointer<UnifiedEntry> self(this);
  auto check = _isPhone ? users.checkPhoneExists(account) : users.checkEmailExists(account);
  std::move(check).then([self](bool exists) {
    if (!account_ui::panelShown(self)) return;  // closed meanwhile: left alone
    logLine(QStringLiteral("check exists: ") + (exists ? u"true" : u"false"));
    self->setBusy(false);
    self->setStage(exists ? AuthStage::login : AuthStage::register_);
  });
}

void UnifiedEntry::doLogin() {
  if (!_agreed) return toast(authText("请先阅读并勾选“隐私政策”和“用户协议”"));
  const QString account = _accountController->text().trimmed();
  const QString password = _passwordController->text().trimmed();
  if (password.isEmpty()) return toast(authText("请输入密码"));
  setBusy(true);
  auto& users = engine().get<UserManager>();
  QPointer<UnifiedEntry> self(this);
  QCoro::Task<ApiResult> login = users.isDemoIdentifier(account) ? users.loginWithDemoAccount(account, password)
                                 : _isPhone                      ? users.loginWithPhonePassword(account, password)
                                                                 : users.loginWithEmailPassword(account, password);
  Engine* e = &engine();
  std::move(login).then([self, e](const ApiResult& result) {
    if (result.success) {
      if (self) self->setBusy(false);
      if (account_ui::panelShown(self)) account_ui::closePanel(self);
      if (self) account_ui::panelToast(*e, self, authText("登录成功"));
      return;
    }
    if (!self) return;
    self->toast(result.message.value_or(authText("登录失败(") + QString::number(result.errCode) + u')'), true);
    self->setBusy(false);
  });
}

void UnifiedEntry::sendRegisterCode() {
  const QString account = _accountController->text().trimmed();
  if (account.isEmpty()) return toast(authText("账号为空"));
  if (_countdown->seconds() >= 1) return;
  auto& users = engine().get<UserManager>();
  QPointer<UnifiedEntry> self(this);
  auto send = _isPhone ? users.sendSmsCode(account, QStringLiteral("1")) : users.sendEmailCode(account, QStringLiteral("1"));
  std::move(send).then([self](const ApiResult& result) {
    if (!self) return;
    if (!result.success)
      return self->toast(result.message.value_or(authText("发送失败(") + QString::number(result.errCode) + u')'), true);
    self->toast(authText("验证码已发送"));
    if (account_ui::panelShown(self)) self->_countdown->start();
  });
}

void UnifiedEntry::doRegister() {
  if (!_agreed) return toast(authText("请先阅读并勾选“隐私政策”和“用户协议”"));
  const QString account = _accountController->text().trimmed();
  const QString code = _codeController->text().trimmed();
  if (code.isEmpty()) return toast(authText("请输入验证码"));
  const QString password = _passwordController->text().trimmed();
  if (password.size() < 6) return toast(authText("请设置至少6位密码"));
  setBusy(true);
  auto& users = engine().get<UserManager>();
  QPointer<UnifiedEntry> self(this);
  Engine* e = &engine();
  auto signUp = _isPhone ? users.signupPhone(code, password, account) : users.signupEmail(code, account, password);
  std::move(signUp).then([self, e](const ApiResult& result) {
    if (result.success) {
      if (self) self->setBusy(false);
      if (account_ui::panelShown(self)) account_ui::closePanel(self);
      if (self) account_ui::panelToast(*e, self, authText("注册成功"));
      return;
    }
    if (!self) return;
    self->toast(result.message.value_or(authText("注册失败(") + QString::number(result.errCode) + u')'), true);
    self->setBusy(false);
  });
}

void UnifiedEntry::backToInput(bool clearPassword) {
  if (clearPassword) _passwordController->clear();
  setStage(AuthStage::input);
}

void UnifiedEntry::openDoc(const QString& path, const QString& title) {
  const QString address = productSitePage(productSiteAddress(), path);
  // No page to show: say so rather than open a blank one, or nothing.
  if (address.isEmpty())
    return toast(authText("《") + title + authText("》暂时无法查看：此版本没有设置网站地址"), true);
  auto* page = new MyWebView(engine(), MyWebView::Options{.url = QUrl(address), .title = title});
  page->setObjectName(QStringLiteral("agreementPage"));
  auto* dialog = account_ui::openPanelDialog(engine(), this, page, {720, {0, 0, 0, 0}, {56, 56, 56, 56}, 16}, {});
  page->setMinimumHeight(520);
  connect(page, &MyWebView::closeRequested, dialog, [dialog] { dialog->closeWith(std::nullopt); });
}

void UnifiedEntry::startMessengerLogin() {
  Utils::playVibration();
  QPointer<UnifiedEntry> self(this);
  // The sign-in dialog closes after the messenger's, whatever it brought.
  engine().get<MessengerAccounts>().startLogin(this, [self] {
    if (account_ui::panelShown(self)) account_ui::closePanel(self);
  });
}

// ---- the frame and the dialog ----------------------------------------------------

AuthPanel::AuthPanel(Engine& engine, QWidget* parent) : OvWidget(engine, parent), _entry(new UnifiedEntry(engine)) {
  setObjectName(QStringLiteral("authPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* head = new QVBoxLayout;
  head->setContentsMargins(40, 0, 40, 0);
  head->setSpacing(8);
  head->addWidget(authLogo(this), 0, Qt::AlignHCenter);
  auto* name = account_ui::panelLabel(engine, QStringLiteral("Oruvelia"), 24, 700, 1.0, this);
  name->setAlignment(Qt::AlignCenter);
  head->addWidget(name);
  auto* slogan = account_ui::panelLabel(engine, authText("Oruvelia · 掌控每一天"), 13, 400, 0.55, this);
  slogan->setAlignment(Qt::AlignCenter);
  head->addWidget(slogan);
  column->addLayout(head);
  column->addSpacing(28);
  column->addWidget(_entry);
  // The session goes to the credential store: the user learns here when that lasts only while the app runs.
  column->addSpacing(12);
  column->addWidget(new CredentialsNotice(engine));
}

namespace AuthDialog {

void show(Engine& engine, QWidget* context, std::function<void()> closed, const QString& notice) {
  auto* panel = new AuthPanel(engine);
  // A window too short for the panel (a notice under the form) scrolls it rather than lay its title over the logo.
  account_ui::openPanelDialog(engine, context, account_ui::fittingScrollArea(engine, panel), {},
                              [closed = std::move(closed)](std::optional<QVariant>) {
    if (closed) closed();
  });
  // Shown after the dialog, so it stands above it rather than under it.
  if (!notice.isEmpty()) account_ui::panelToast(engine, panel, notice);
}

}  // namespace AuthDialog
