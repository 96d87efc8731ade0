#include "settings/ui/about_page.h"

#include "common/ui/accessible_role.h"
#include "common/ui/ov_paint.h"

#include "remote_config/upgrade_manager.h"

#include <QPushButton>

#include "build_settings.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/ui/my_web_view.h"
#include "utils/utils_app.h"

#include <cmath>

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <qrencode.h>

namespace about_page_detail {

// A QR code of `text`, drawn black on white in a square of `size` with corners of
// `radius`; with `padding`, the square stands in a white box that much larger, of
// corners `boxRadius` and a faint `outline`.
class QrView final : public QWidget {
 public:
  QrView(const QString& text, int size, int padding = 0, double boxRadius = 12, QColor outline = {})
      : _padding(padding), _boxRadius(boxRadius), _outline(outline) {
    setFixedSize(size + 2 * padding, size + 2 * padding);
    const QByteArray bytes = text.toUtf8();
    if (QRcode* code = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)) {
      _width = code->width;
      _modules.resize(qsizetype(code->width) * code->width);
      for (qsizetype i = 0; i < _modules.size(); ++i) _modules[i] = code->data[i] & 1;
      QRcode_free(code);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _boxRadius, _boxRadius);
    p.fillPath(box, Qt::white);
    if (_outline.isValid()) p.strokePath(box, QPen(_outline, 1));
    if (_width == 0) return;
    const QRectF inner = QRectF(rect()).adjusted(_padding + 12, _padding + 12, -_padding - 12, -_padding - 12);
    const double m = inner.width() / _width;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int r = 0; r < _width; ++r)
      for (int c = 0; c < _width; ++c)
        if (_modules[qsizetype(r) * _width + c])
          p.fillRect(QRectF(inner.left() + c * m, inner.top() + r * m, m + 0.5, m + 0.5), Qt::black);
  }

 private:
  int _padding;
  double _boxRadius;
  QColor _outline;
  int _width = 0;
  QList<bool> _modules;
};

// The logo, centred.
class Logo final : public QWidget {
 public:
  Logo() { setFixedSize(88, 88); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), QImage(QStringLiteral(":/assets/images/logo_transparent.png")));
  }
};

// One link row of the card: icon, title, an optional value and a chevron.
class LinkRow final : public OvWidget {
 public:
  LinkRow(Engine& engine, QString icon, QString title, QString value, bool divider, std::function<void()> onTap)
      : OvWidget(engine),
        _icon(std::move(icon)),
        _title(std::move(title)),
        _value(std::move(value)),
        _divider(divider),
        _onTap(std::move(onTap)) {
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(_title);
    setAccessibleName(_value.isEmpty() ? _title : _title + QLatin1Char(' ') + _value);
    setAccessibleRole(this, QAccessible::Link, [this] { tap(); });
    setFocusPolicy(Qt::TabFocus);
  }
  void tap() {
    Utils::playVibration();
    if (_onTap) _onTap();
  }
  // Room for the icon, the title, a gap, the value and the chevron side by side.
  [[nodiscard]] QSize sizeHint() const override {
    return {int(std::ceil(titleRight() + kValueGap + valueWidth())) + kChevronRoom, 52};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, _icon, QRectF(16, (height() - 20) / 2.0, 20, 20), s.primary);
    p.setFont(uiFont(15, 500));
    p.setPen(s.onSurface);
    p.drawText(QRectF(48, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, _title);
    paintOvIcon(p, OvIcon::chevronRight, QRectF(width() - 30, (height() - 16) / 2.0, 16, 16),
                colorops::at(s.onSurface, 0.4));
    if (!_value.isEmpty()) {
      // Right-aligned after the title, never over it: cut with an ellipsis when short of room.
      const QFont valueFont = uiFont(13);
      p.setFont(valueFont);
      p.setPen(colorops::at(s.onSurface, 0.5));
      const QRectF room(titleRight() + kValueGap, 0, std::max(0.0, width() - kChevronRoom - titleRight() - kValueGap),
                        height());
      p.drawText(room, Qt::AlignVCenter | Qt::AlignRight,
                 QFontMetricsF(valueFont).elidedText(_value, Qt::ElideMiddle, room.width()));
    }
    if (_divider) p.fillRect(QRectF(48, height() - 0.5, width() - 48, 0.5), colorops::at(s.outline, 0.15));
    if (showFocusRing()) ovpaint::roundedRect(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, QColor(), s.primary, 1.5);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) tap();
    else OvWidget::keyPressEvent(e);
  }

 private:
  static constexpr int kValueGap = 12;
  static constexpr int kChevronRoom = 38;
  [[nodiscard]] double titleRight() const { return 48 + QFontMetricsF(uiFont(15, 500)).horizontalAdvance(_title); }
  [[nodiscard]] double valueWidth() const {
    return _value.isEmpty() ? 0 : QFontMetricsF(uiFont(13)).horizontalAdvance(_value);
  }

  QString _icon, _title, _value;
  bool _divider;
  std::function<void()> _onTap;
};

class Card final : public OvWidget {
 public:
  explicit Card(Engine& engine) : OvWidget(engine) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, scheme().surface);
    p.setPen(QPen(colorops::at(scheme().outlineVariant, 0.5), 1));
    p.drawPath(path);
  }
};

QLabel* text(OvWidget& owner, const QString& t, double size, int weight, const QColor& color) {
  auto* label = new QLabel(t);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(owner.uiFont(size, weight));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  return label;
}

// The frame both dialogs of the page share: radius 18, 20 of padding (16 at the
// bottom), 360 wide in the phone layout and 420 otherwise, the title at 18
// semibold with `titleGap` under it.
OvModalDialog* showAboutDialog(OvWidget& owner, const QString& title, double titleGap, QWidget* content, bool phone) {
  CommonDialog::ShowOptions options;
  auto* heading = text(owner, title, 18, 600, owner.scheme().onSurface);
  heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  options.title = heading;
  options.titlePadding = titleGap;
  options.radius = 18;
  options.padding = QMargins(20, 20, 20, 16);
  options.width = phone ? 360 : 420;
  return CommonDialog::show(owner.engine(), &owner, content, options);
}

}  // namespace about_page_detail

namespace abd = about_page_detail;

AboutPage::AboutPage(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("about_page"));
  _version = QCoreApplication::applicationVersion().trimmed();
  _rows = makeSettingsSectionRows(engine, this, false, QMargins(24, 20, 24, 20));
  rebuild();
}

QString AboutPage::siteAddress() { return ProductSite::fromBuild().address; }

QString AboutPage::_siteHost() { return productSiteHost(_site.address); }

QWidget* AboutPage::officialAccountQr(int size, const ProductSite& site) {
  if (site.address.isEmpty()) return nullptr;
  auto* view = new about_page_detail::QrView(productSitePage(site.address, QStringLiteral("wechat")), size);
  view->setObjectName(QStringLiteral("official_account_qr"));
  return view;
}

void AboutPage::setSite(const ProductSite& site) {
  _site = site;
  rebuild();
}

QString AboutPage::versionText(const QString& version, const QString& buildNumber) {
  return buildNumber.isEmpty() ? version : version + u'(' + buildNumber + u')';
}

QStringList AboutPage::rowTitles() const { return _rowTitles; }

void AboutPage::tapRow(const QString& title) {
  for (OvWidget* w : findChildren<OvWidget*>())
    if (auto* row = dynamic_cast<abd::LinkRow*>(w); row && row->accessibleDescription() == title) return row->tap();
}

void AboutPage::resizeEvent(QResizeEvent* e) {
  OvWidget::resizeEvent(e);
  // The phone layout is the window's, not this page's: in the settings dialog's pane it is a desktop page.
  const bool phone = Utils::isPhoneLayout(window()->width());
  if (phone != _phone) {
    _phone = phone;
    rebuild();
  }
}

void AboutPage::rebuild() {
  clearSettingRows(_rows);
  _rowTitles.clear();
  Engine& e = engine();
  const ColorScheme& s = scheme();
  auto* column = new QWidget;
  column->setMaximumWidth(720);
  auto* list = new QVBoxLayout(column);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  list->addSpacing(8);
  auto* logo = new abd::Logo;
  logo->setObjectName(QStringLiteral("about_logo"));
  list->addWidget(logo, 0, Qt::AlignHCenter);
  list->addSpacing(12);
  list->addWidget(abd::text(*this, QStringLiteral("Oruvelia"), 22, 600, s.onSurface));
  if (!_version.isEmpty()) {
    list->addSpacing(6);
    // A click on the version checks for an update.
    auto* version = new QPushButton(versionText(_version, _buildNumber));
    version->setObjectName(QStringLiteral("about_version"));
    version->setFlat(true);
    version->setCursor(Qt::PointingHandCursor);
    version->setToolTip(QStringLiteral("检查更新"));
    version->setFont(uiFont(14, 400));
    const QColor ink = colorops::at(s.onSurface, 0.65);
    version->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: rgba(%1,%2,%3,%4); }")
                               .arg(ink.red())
                               .arg(ink.green())
                               .arg(ink.blue())
                               .arg(ink.alpha()));
    QObject::connect(version, &QPushButton::clicked, this, [this] { engine().get<UpgradeManager>().manualCheck(this); });
    list->addWidget(version, 0, Qt::AlignHCenter);
  }
  list->addSpacing(18);
  auto* card = new abd::Card(e);
  auto* cardRows = new QVBoxLayout(card);
  cardRows->setContentsMargins(0, 4, 0, 4);
  cardRows->setSpacing(0);
  struct Link {
    QString icon, title, value;
    std::function<void()> tap;
  };
  // Every link stands; one whose target the build does not name says so when tapped
  // rather than lead to a blank page.
  const bool site = !_site.address.isEmpty();
  const auto unset = [this](const QString& what, const QString& missing) {
    return [this, what, missing] {
      engine().get<AdaptiveOperationFeedback>().warning(this, what + QStringLiteral("暂时无法查看：此版本没有设置") + missing);
    };
  };
  const QString siteMissing = QStringLiteral("网站地址");
  QList<Link> links;
  links << Link{QStringLiteral("language"), QStringLiteral("访问官网"), site ? _siteHost() : QString(),
                site ? std::function<void()>([this] { _openInBrowser(); }) : unset(QStringLiteral("官网"), siteMissing)};
  links << Link{QStringLiteral("chat_outlined"), QStringLiteral("微信公众号"), {},
                !_site.weChatId.isEmpty() ? std::function<void()>([this] { _showWeChatDialog(); })
                                          : unset(QStringLiteral("微信公众号"), QStringLiteral("公众号"))};
  if (_showMiniProgramEntry)
    links << Link{QStringLiteral("apps_outlined"), QStringLiteral("微信小程序"), {},
                  site ? std::function<void()>([this] { _openMiniProgram(); })
                       : unset(QStringLiteral("微信小程序"), siteMissing)};
  links << Link{QStringLiteral("article_outlined"), QStringLiteral("用户协议"), {},
                site ? std::function<void()>([this] {
                  _openDoc(QStringLiteral("用户协议"), productSitePage(_site.address, QStringLiteral("agreement.html")));
                })
                     : unset(QStringLiteral("《用户协议》"), siteMissing)};
  links << Link{QStringLiteral("lock_outline"), QStringLiteral("隐私政策"), {},
                site ? std::function<void()>([this] {
                  _openDoc(QStringLiteral("隐私政策"), productSitePage(_site.address, QStringLiteral("privacy.html")));
                })
                     : unset(QStringLiteral("《隐私政策》"), siteMissing)};
  if (_phone) links << Link{QStringLiteral("thumb_up_outlined"), QStringLiteral("好评鼓励"), {}, [this] { _openRate(); }};
  for (int i = 0; i < links.size(); ++i) {
    cardRows->addWidget(new abd::LinkRow(e, links[i].icon, links[i].title, links[i].value, i + 1 < links.size(), links[i].tap));
    _rowTitles << links[i].title;
  }
  card->setMinimumWidth(360);  // a card of one short link keeps the width of a card of many
  list->addWidget(card);
  list->addSpacing(16);
  if (!_site.copyrightLine.isEmpty()) {
    list->addWidget(abd::text(*this, _site.copyrightLine, 12, 400, colorops::at(s.onSurface, 0.5)));
    list->addSpacing(6);
  }
  if (!_site.icpNumber.isEmpty())
    list->addWidget(abd::text(*this, _site.icpNumber, 12, 400, colorops::at(s.onSurface, 0.5)));
  if (_phone) list->addSpacing(8);
  _rows->addWidget(column, 0, Qt::AlignHCenter);
  _rows->addStretch(1);
}

void AboutPage::_openInBrowser() {
  if (!QDesktopServices::openUrl(QUrl(_site.address)))
    engine().get<AdaptiveOperationFeedback>().error(this, QStringLiteral("无法打开：") + _site.address);
}

void AboutPage::_openDoc(const QString& title, const QString& address) {
  auto* page = new MyWebView(engine(), MyWebView::Options{.url = QUrl(address), .title = title});
  if (OvNavigator* nav = OvNavigator::of(this)) {
    connect(page, &MyWebView::closeRequested, nav, [nav] { nav->pop(); });
    nav->push(page);
    return;
  }
  // Inside the settings dialog: a window of its own over it.
  page->setAttribute(Qt::WA_DeleteOnClose);
  page->setWindowFlag(Qt::Dialog);
  page->setWindowModality(Qt::ApplicationModal);
  if (QWidget* w = window()) page->resize(w->size());
  connect(page, &MyWebView::closeRequested, page, &QWidget::close);
  page->show();
}

void AboutPage::copyWeChatId(QWidget* context) {
  QGuiApplication::clipboard()->setText(_site.weChatId);
  engine().get<AdaptiveOperationFeedback>().show(context ? context : this, QStringLiteral("已复制微信号：") + _site.weChatId);
}

void AboutPage::_showWeChatDialog() {
  Engine& e = engine();
  const bool phone = Utils::isPhoneLayout(window() ? window()->width() : width());
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  // The official account's code: its page on the site until the product's picture is set.
  if (QWidget* qr = officialAccountQr(phone ? 200 : 280, _site)) column->addWidget(qr, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  column->addWidget(abd::text(*this,
                              phone ? QStringLiteral("长按二维码识别或搜索并关注")
                                    : QStringLiteral("用手机微信扫描二维码，或复制公众号搜索"),
                              12.5, 400, colorops::at(scheme().onSurface, 0.7)));
  column->addSpacing(12);
  auto* copy = new OvButton(e, OvButton::Kind::filled, _weChatName + QStringLiteral("（") + _site.weChatId + QStringLiteral("）"));
  copy->setObjectName(QStringLiteral("copy_wechat_id"));
  copy->setIcon(materialQIcon(QStringLiteral("content_copy"), 18, scheme().onPrimary));
  QPointer<AboutPage> self(this);
  connect(copy, &QPushButton::clicked, content, [self, content] {
    if (self) self->copyWeChatId(content);
  });
  column->addWidget(copy);
  if (auto* d = abd::showAboutDialog(*this, QStringLiteral("微信公众号"), 16, content, phone))
    d->setObjectName(QStringLiteral("wechat_dialog"));
}

void AboutPage::_openMiniProgram() {
  Engine& e = engine();
  const bool phone = Utils::isPhoneLayout(window() ? window()->width() : width());
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(abd::text(*this, QStringLiteral("用微信扫码查看和转发日程分享"), 13, 400,
                              colorops::at(scheme().onSurface, 0.68)));
  column->addSpacing(16);
  // The code whole, in a white box of corners 16 with a faint outline and 10 around it.
  auto* code = new abd::QrView(productSitePage(_site.address, QStringLiteral("miniprogram")), phone ? 200 : 280, 10, 16,
                               colorops::at(scheme().outline, 0.25));
  code->setObjectName(QStringLiteral("mini_program_qr"));
  column->addWidget(code, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* ok = new OvButton(e, OvButton::Kind::filled, QStringLiteral("知道了"));
  column->addWidget(ok);
  QPointer<OvModalDialog> dialog = abd::showAboutDialog(*this, QStringLiteral("微信小程序"), 8, content, phone);
  if (dialog) dialog->setObjectName(QStringLiteral("mini_program_dialog"));
  connect(ok, &QPushButton::clicked, content, [dialog] {
    if (dialog) dialog->closeWith(std::nullopt);
  });
}

void AboutPage::_openRate() {
  // Linux has no app store page of this app to hand the identifiers to.
  engine().get<AdaptiveOperationFeedback>().error(this, QStringLiteral("跳转失败: 此系统没有应用商店页面"));
}
