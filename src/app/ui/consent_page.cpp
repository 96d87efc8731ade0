#include "app/ui/consent_page.h"

#include "app/theme/theme_provider.h"
#include "common/export/site_qr_code.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/ui/my_web_view.h"
#include "utils/text_line_height.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUrl>

#ifndef ORUVELIA_USER_AGREEMENT_URL
#define ORUVELIA_USER_AGREEMENT_URL ""
#endif
#ifndef ORUVELIA_PRIVACY_POLICY_URL
#define ORUVELIA_PRIVACY_POLICY_URL ""
#endif

using colorops::at;

namespace {
// Body text (14 px) runs at a line height of 1.55: rich text, since a style
// sheet's line height does not reach a label's lines.
QString spacedLines(const QString& html) {
  QFont body;
  body.setPixelSize(14);
  return QStringLiteral("<p style=\"%1; margin:0;\">").arg(ovLineHeightCss(155, body)) + html + QStringLiteral("</p>");
}

// The logo at 56 × 56 (drawn at twice the pixels), its corners rounded.
QPixmap roundedLogo(const QPixmap& source) {
  constexpr int side = 56;
  constexpr qreal radius = 12;
  constexpr qreal scale = 2.0;
  QPixmap out(QSize(side, side) * scale);
  out.setDevicePixelRatio(scale);
  out.fill(Qt::transparent);
  if (source.isNull()) return out;
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
  p.setClipPath(clip);
  p.drawPixmap(QRectF(0, 0, side, side), source, QRectF(source.rect()));
  return out;
}

QLabel* paragraph(const QString& text, QWidget* parent) {
  auto* l = new QLabel(spacedLines(text.toHtmlEscaped()), parent);
  l->setWordWrap(true);
  l->setTextFormat(Qt::RichText);
  return l;
}
}  // namespace

QString ConsentPage::userAgreementUrl() { return QStringLiteral(ORUVELIA_USER_AGREEMENT_URL); }
QString ConsentPage::privacyPolicyUrl() { return QStringLiteral(ORUVELIA_PRIVACY_POLICY_URL); }

QString ConsentPage::documentUrl(const QString& which) {
  const bool privacy = which == QLatin1String("privacy");
  const QString own = (privacy ? privacyPolicyUrl() : userAgreementUrl()).trimmed();
  if (!own.isEmpty()) return own;
  return productSitePage(productSiteAddress(), privacy ? QStringLiteral("privacy.html") : QStringLiteral("agreement.html"));
}

QString ConsentPage::unavailableText(const QString& which) {
  return (which == QLatin1String("privacy") ? QStringLiteral("《隐私政策》") : QStringLiteral("《用户协议》")) +
         QStringLiteral("暂时无法查看：此版本没有设置网站地址");
}

ConsentPage::ConsentPage(Engine& engine, std::function<void()> onAgree, std::function<void()> onDecline,
                         QWidget* parent)
    : QWidget(parent), _engine(engine) {
  setMaximumSize(480, 560);
  setMinimumWidth(420);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(28, 28, 28, 24);
  outer->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  auto* logo = new QLabel(this);
  logo->setPixmap(roundedLogo(QPixmap(QStringLiteral(":/assets/images/logo_transparent.png"))));
  logo->setFixedSize(56, 56);
  header->addWidget(logo);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* welcome = new QLabel(QStringLiteral("欢迎使用"), this);
  auto* name = new QLabel(QStringLiteral("Oruvelia"), this);
  titles->addWidget(welcome);
  titles->addWidget(name);
  _titles = {welcome, name};
  header->addLayout(titles);
  header->addStretch(1);
  outer->addLayout(header);
  outer->addSpacing(4);

  const QStringList texts = {
      QStringLiteral("Oruvelia是一款专注高效与智能的时间管理工具。在开始使用前，请先阅读并理解以下内容："),
      QStringLiteral("1. 《隐私政策》中我们如何收集、使用、存储及保护您的个人信息；"),
      QStringLiteral("2. 《隐私政策》中与第三方 SDK / 服务提供方可能共享或获取数据的说明；"),
      QStringLiteral("3. 《用户协议》中与账号、功能使用、权限限制及用户权利相关的条款；"),
      QStringLiteral("我们遵循“最小必要”原则，在您同意前不会初始化或上传任何与个人身份相关的数据。"),
  };
  // The text the user must read scrolls inside the card when the card cannot
  // hold all of it (a small window, large type); header and buttons stay put.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("consent_text"));
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* text = new QWidget(scroll);
  auto* column = new QVBoxLayout(text);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  for (const QString& t : texts) {
    auto* l = paragraph(t, text);
    _body << l;
    column->addWidget(l);
  }
  _links = new QLabel(text);
  _links->setWordWrap(true);
  _links->setTextFormat(Qt::RichText);
  _links->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(_links, &QLabel::linkActivated, this, [this](const QString& which) { openDocument(which); });
  column->addWidget(_links);
  column->addStretch(1);
  scroll->setWidget(text);
  styleOvScrollArea(engine, scroll);
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch(1);
  _decline = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("拒绝并退出"), this);
  _decline->setFixedSize(132, 40);
  _agree = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("同意并继续"), this);
  _agree->setFixedSize(160, 40);
  buttons->addWidget(_decline);
  buttons->addWidget(_agree);
  outer->addLayout(buttons);
  connect(_agree, &QPushButton::clicked, this, [onAgree = std::move(onAgree)] {
    if (onAgree) onAgree();
  });
  connect(_decline, &QPushButton::clicked, this, [onDecline = std::move(onDecline)] {
    if (onDecline) onDecline();
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &ConsentPage::applyTheme);
  applyTheme();
}

void ConsentPage::applyTheme() {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const QColor bodyColor = at(s.onSurface, 0.78);
  for (int i = 0; i < _body.size(); ++i) {
    QLabel* l = _body[i];
    l->setFont(themes.font(14, i == _body.size() - 1 ? 500 : 400));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(bodyColor.name(QColor::HexArgb)));
  }
  for (int i = 0; i < _titles.size(); ++i) {
    _titles[i]->setFont(themes.font(20, 600));
    _titles[i]->setStyleSheet(
        QStringLiteral("color: %1;").arg((i == 1 ? s.primary : s.onSurface).name(QColor::HexArgb)));
  }
  _links->setFont(themes.font(14));
  const QString link = QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:underline;\">%3</a>");
  const QString primary = s.primary.name();
  _links->setText(spacedLines(
      QStringLiteral("<span style=\"color:%1;\">点击阅读完整的 %2 与 %3。若您同意上述全部内容，请点击“同意并继续”；若不同意，可点击“拒绝并退出”。</span>")
          .arg(bodyColor.name(QColor::HexArgb),
               link.arg(QStringLiteral("agreement"), primary, QStringLiteral("《用户协议》")),
               link.arg(QStringLiteral("privacy"), primary, QStringLiteral("《隐私政策》")))));
  if (OvModalDialog* dialog = OvModalDialog::of(this)) dialog->setCardShadow(cardShadow());
  update();
}

OvModalDialog::CardShadow ConsentPage::cardShadow() const {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  return {.radius = 24, .color = at(s.shadow, s.isDark() ? 0.36 : 0.16), .offsetY = 8, .blur = 28};
}

void ConsentPage::openDocument(const QString& which) {
  const bool privacy = which == QLatin1String("privacy");
  const QString address = documentUrl(which);
  if (address.isEmpty()) {
    // An empty address would open a blank page: say so on the card instead.
    _engine.get<AdaptiveOperationFeedback>().warning(this, unavailableText(which));
    return;
  }
  auto* page = new MyWebView(_engine, MyWebView::Options{.url = QUrl(address),
                                                         .title = privacy ? QStringLiteral("隐私政策")
                                                                          : QStringLiteral("用户协议")});
  // Above the card, as large as the window; closing it returns to the card.
  page->setAttribute(Qt::WA_DeleteOnClose);
  page->setWindowFlag(Qt::Dialog);
  page->setWindowModality(Qt::ApplicationModal);
  if (QWidget* w = window()) page->resize(w->size());
  connect(page, &MyWebView::closeRequested, page, &QWidget::close);
  page->show();
}

void ConsentPage::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
  p.fillPath(path, s.surface);
  p.setPen(QPen(at(s.outlineVariant, 0.6), 1));
  p.drawPath(path);
}
