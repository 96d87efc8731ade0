#include "accounts/ui/select_account_list_widget.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "accounts/caldav/caldav_presets.h"
#include "accounts/calendar_account_manager.h"
#include "accounts/calendar_account_refresh.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_calendar_client.h"
#include "accounts/kinds/calendar_kind_facts.h"
#include "accounts/outlook/outlook_client.h"
#include "accounts/ui/new_account_widget.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/account_category_list_notifier.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_loading_overlay.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "net/service_origins.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

namespace select_account_detail {

constexpr int kProviderCardWidth = 160;
constexpr int kProviderCardHeight = 64;
constexpr int kProviderRowHeight = 56;

const QString kPrivacyTitle = QStringLiteral("隐私与同步说明");
const QString kPrivacyText = QStringLiteral(
    "为保护隐私，第三方日历的账号密码、授权令牌和日程内容不会同步到Oruvelia云端；当前设备仅直接连接对应日历服务。"
    "如需多设备使用，请在每台设备分别订阅或授权。");

// The notice's shield: an outlined shield, 16 across, in the heading's colour.
class PrivacyShieldMark final : public QWidget {
 public:
  explicit PrivacyShieldMark(QColor color, QWidget* parent = nullptr) : QWidget(parent), _color(color) {
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shield;
    shield.moveTo(8, 1.5);
    shield.lineTo(13.5, 3.6);
    shield.lineTo(13.5, 7.6);
    shield.cubicTo(13.5, 10.9, 11.2, 13.4, 8, 14.5);
    shield.cubicTo(4.8, 13.4, 2.5, 10.9, 2.5, 7.6);
    shield.lineTo(2.5, 3.6);
    shield.closeSubpath();
    p.setPen(QPen(_color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
  }

 private:
  QColor _color;
};

// Parameters, not captures: a flow outlives the lambda that would hold them.
QCoro::Task<> googleFlow(QPointer<SelectAccountListWidget> screen, Engine* e, QPointer<EventManager> events,
                         std::function<void()> finished) {
  const net::ScopeExit done(std::move(finished));
  auto& feedback = e->get<AdaptiveOperationFeedback>();
  const auto context = [&screen]() -> QWidget* { return screen ? screen->window() : nullptr; };
  // Google signs in one account a device.
  const auto googleExists = [e] {
    for (const CalendarAccount& a : e->get<CalendarAccountManager>().accounts())
      if (calendarKindFacts(a.type).onePerDevice) return true;
    return false;
  };
  if (googleExists()) {
    if (screen)
      feedback.show(context(), QStringLiteral("当前版本每台设备暂支持关联一个 Google 账号，请在已关联账号中重新授权"),
                    AdaptiveOperationFeedbackType::info);
    co_return;
  }
  QPointer<OvLoadingOverlay> overlay;
  if (screen) {
    overlay = new OvLoadingOverlay(*e, screen, QStringLiteral("正在连接 Google 账号..."));
    overlay->show();
  }
  QCoro::Task<GoogleResult<QString>> connecting = e->get<GoogleCalendarAuth>().connect();
  const GoogleResult<QString> signedIn = co_await connecting;
  if (overlay) overlay->deleteLater();
  const auto fail = [&](const GoogleError& error) {
    logLine(QStringLiteral("Google 日历授权失败: ") + GoogleCalendarAuth::errorMessage(error));
    if (screen) feedback.error(context(), GoogleCalendarAuth::errorMessage(error));
  };
  if (!signedIn.ok()) co_return fail(*signedIn.error);
  const QString email = *signedIn.value;
  QCoro::Task<GoogleResult<QList<DisplayNameItem>>> listing = e->get<GoogleCalendarClient>().listCalendars(email);
  const auto calendars = co_await listing;
  if (!calendars.ok()) co_return fail(*calendars.error);
  if (calendars.value->isEmpty()) {
    if (screen) feedback.error(context(), QStringLiteral("Google 账号没有可用日历"));
    co_return;
  }
  if (googleExists()) {
    if (screen) feedback.error(context(), QStringLiteral("当前版本每台设备暂支持关联一个 Google 账号"));
    co_return;
  }
  CalendarAccount account;
  account.displayName = QStringLiteral("Google 日历 (") + email + u')';
  account.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  account.type = CalendarAccountType::google;
  account.email = email;
  account.username = email;
  account.password = QString();
  account.url = net::serviceOrigin(net::Service::google).origin + QStringLiteral("/calendar/v3");
  net::Await<QString> stored([e, account](std::function<void(QString)> answer) {
    e->get<CalendarAccountManager>().addAccount(account, answer);
  });
  const QString storeError = co_await stored;
  if (!storeError.isEmpty()) {
    logLine(QStringLiteral("Google 日历授权失败: ") + storeError);
    if (screen) feedback.error(context(), storeError);
    co_return;
  }
  QCoro::Task<CalendarRefreshOutcome> pulling = e->get<CalendarAccountRefresh>().listCalendars(account.id);
  // The account stays when its first pull fails.
  if (const CalendarRefreshOutcome failed = co_await pulling) {
    logLine(QStringLiteral("Google 日历授权失败: ") + failed->error);
    if (screen) feedback.error(context(), failed->userMessage);
    co_return;
  }
  e->get<AccountCategoryListNotifier>().update();
  if (screen) feedback.success(context(), QStringLiteral("Google 日历授权成功"));
}

QCoro::Task<> outlookFlow(QPointer<SelectAccountListWidget> screen, Engine* e) {
  auto& feedback = e->get<AdaptiveOperationFeedback>();
  const auto context = [&screen]() -> QWidget* { return screen ? screen->window() : nullptr; };
  auto& outlook = e->get<OutlookClient>();
  QCoro::Task<std::optional<std::pair<QString, QString>>> opening = outlook.openAuth();
  const auto code = co_await opening;
  const bool haveCode = code && !code->first.isEmpty();
  logLine(QStringLiteral("[SelectAccountListWidget] Outlook authCode received = ") +
          (haveCode ? QStringLiteral("true") : QStringLiteral("false")));
  if (!haveCode) {
    if (screen) feedback.error(context(), QStringLiteral("Outlook授权取消"));
    co_return;
  }
  QCoro::Task<std::optional<OutlookTokenPair>> exchanging = outlook.requestToken(code->first, code->second);
  const auto tokens = co_await exchanging;
  if (!tokens) {
    if (screen) feedback.error(context(), QStringLiteral("Outlook授权失败"));
    co_return;
  }
  logLine(QStringLiteral("[SelectAccountListWidget] Outlook tokens received access=") +
          (tokens->accessToken.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")) +
          QStringLiteral(" refresh=") + (tokens->refreshToken.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));
  // The mailbox the service names the sign-in by: it tells accounts apart, and a
  // later sign-in of another mailbox is refused against it.
  QCoro::Task<std::optional<QString>> naming = outlook.mailboxOf(tokens->accessToken);
  const std::optional<QString> mailbox = co_await naming;
  CalendarAccount account;
  if (mailbox && !mailbox->trimmed().isEmpty()) account.email = mailbox->trimmed();
  account.displayName = QStringLiteral("Outlook 日历");
  account.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  account.type = CalendarAccountType::outlook;
  account.accessToken = tokens->accessToken;
  account.refreshToken = tokens->refreshToken;
  net::Await<QString> stored([e, account](std::function<void(QString)> answer) {
    e->get<CalendarAccountManager>().addAccount(account, answer);
  });
  const QString storeError = co_await stored;
  if (!storeError.isEmpty()) {
    if (screen) feedback.error(context(), QStringLiteral("Outlook授权失败"));
    co_return;
  }
  e->get<AccountCategoryListNotifier>().update();
  auto& refresh = e->get<CalendarAccountRefresh>();
  QCoro::Task<CalendarRefreshOutcome> pulling = refresh.listCalendars(account.id);
  const CalendarRefreshOutcome failed = co_await pulling;
  e->get<AccountCategoryListNotifier>().update();
  if (failed) {
    logLine(QStringLiteral("Outlook 首次同步失败: ") + failed->error);
    if (screen) feedback.error(context(), QStringLiteral("Outlook 已关联，日历同步未完成，请稍后重试"));
    co_return;
  }
  if (screen) feedback.success(context(), QStringLiteral("Outlook授权成功"));
}

}  // namespace select_account_detail


AccountProviderItem::AccountProviderItem(Engine& engine, QString title, QString subtitle, QString monogram, QColor badge,
                                         bool row, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _title(std::move(title)), _subtitle(std::move(subtitle)),
      _monogram(std::move(monogram)), _badge(std::move(badge)), _row(row) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(_title);
  // The card's tooltip comes after the pointer rests 300 ms, sooner than the app's own.
  auto* tooltip = OvTooltip::install(engine, this, _subtitle.isEmpty() ? _title : _subtitle);
  tooltip->setObjectName(QStringLiteral("account_provider_tooltip"));
  if (!_row) tooltip->setWaitMs(300);
  if (_row) setFixedHeight(select_account_detail::kProviderRowHeight);
  else setFixedSize(select_account_detail::kProviderCardWidth, select_account_detail::kProviderCardHeight);
}

QSize AccountProviderItem::sizeHint() const { return _row ? QSize(300, select_account_detail::kProviderRowHeight) : QSize(select_account_detail::kProviderCardWidth, select_account_detail::kProviderCardHeight); }

void AccountProviderItem::enterEvent(QEnterEvent* e) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(e);
}

void AccountProviderItem::leaveEvent(QEvent* e) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void AccountProviderItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  ThemeProvider& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.theme().scheme;
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (!_row) {
    p.setPen(QPen(_hovered ? s.primary : s.outlineVariant, 1));
    p.setBrush(_hovered ? colorops::at(s.primary, 0.06) : s.surface);
    p.drawRoundedRect(r, 12, 12);
  } else if (_hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.primary, 0.06));
    p.drawRect(r);
  }
  const QRectF badge(12, (height() - 36) / 2.0, 36, 36);
  if (drawsAccountIcon()) {
    // The custom account: the outlined account circle (a ring, a head and the
    // shoulders' curve inside it) in the item's colour.
    const QRectF ring = badge.adjusted(4, 4, -4, -4);
    const double w = ring.width();
    p.setPen(QPen(_badge, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    p.drawEllipse(QPointF(ring.center().x(), ring.top() + w * 0.38), w * 0.15, w * 0.15);
    QPainterPath shoulders;
    shoulders.moveTo(ring.left() + w * 0.2, ring.top() + w * 0.84);
    shoulders.cubicTo(ring.left() + w * 0.3, ring.top() + w * 0.6, ring.left() + w * 0.7, ring.top() + w * 0.6,
                      ring.left() + w * 0.8, ring.top() + w * 0.84);
    p.drawPath(shoulders);
  } else {
    // The provider's badge: its monogram on its colour.
    p.setPen(Qt::NoPen);
    p.setBrush(_badge);
    p.drawRoundedRect(badge, 9, 9);
    // White where it reads on the brand's colour, else the tone of it that does.
    p.setPen(colorops::readableOn(Qt::white, _badge));
    p.setFont(themes.font(_monogram.size() > 1 ? 13 : 16, 700));
    p.drawText(badge, Qt::AlignCenter, _monogram);
  }
  const double textLeft = badge.right() + 10;
  const double textWidth = width() - textLeft - 8;
  const QFont titleFont = themes.font(14, 600), subFont = themes.font(12);
  p.setFont(titleFont);
  p.setPen(s.onSurface);
  const QRectF titleRect(textLeft, height() / 2.0 - 19, textWidth, 20);
  p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(titleFont).elidedText(_title, Qt::ElideRight, int(textWidth)));
  p.setFont(subFont);
  p.setPen(s.onSurfaceVariant);
  const QRectF subRect(textLeft, height() / 2.0 + 1, textWidth, 18);
  p.drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(subFont).elidedText(_subtitle, Qt::ElideRight, int(textWidth)));
  if (_row) {
    p.setPen(QPen(s.outlineVariant, 1));
    p.drawLine(QPointF(textLeft, height() - 0.5), QPointF(width(), height() - 0.5));
  }
}

SelectAccountListWidget::SelectAccountListWidget(Engine& engine, EventManager& events, bool phoneLayout, QWidget* parent)
    : OvWidget(engine, parent), _events(events) {
  setObjectName(QStringLiteral("select_account_list"));
  struct Entry {
    QString title, subtitle, monogram;
    quint32 badge;
    std::function<void()> action;
  };
  QList<Entry> entries;
  const QList<CalDavPreset> presets = calDavPresets(engine);
  Engine* e = &engine;
  EventManager* ev = &events;
  QPointer<SelectAccountListWidget> self(this);
  const auto caldav = [e, ev, self](const CalDavPreset& preset) {
    return [e, ev, self, preset] {
      if (!self) return;
      NewAccountWidget::Options o;
      o.type = CalendarAccountType::caldav;
      o.eventManager = ev;
      o.nameHint = QStringLiteral("必填");
      o.serverUrlHint = QStringLiteral("必填");
      o.defaultName = preset.defaultName;
      o.defaultServerUrl = preset.defaultServerUrl;
      o.usernameHint = preset.usernameHint;
      o.passwordHint = preset.passwordHint;
      auto* form = new NewAccountWidget(*e, o);
      CommonDialog::ShowOptions show;
      show.titleText = preset.dialogTitle;
      show.width = 320;
      show.helpUrl = calDavHelpUrl(preset.helpFragment);
      CommonDialog::show(*e, self->window(), form, show);
    };
  };
  for (int i = 0; i < presets.size(); ++i) {
    const CalDavPreset& p = presets[i];
    entries.append({p.title, p.subtitle, p.monogram, p.badgeColor, caldav(p)});
    // Google and Outlook follow iCloud, while the build has their registration.
    if (i == 0) {
      if (engine.get<GoogleCalendarAuth>().configured())
        entries.append({QStringLiteral("Google 日历"), QStringLiteral("Google 日历"), QStringLiteral("G"), 0xFF4285F4,
                        [self] { if (self) self->connectGoogle(); }});
      if (engine.get<OutlookClient>().configured())
        entries.append({QStringLiteral("Outlook"), QStringLiteral("Outlook 日历"), QStringLiteral("O"), 0xFF0078D4,
                        [self] { if (self) self->connectOutlook(); }});
    }
  }

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  styleOvScrollBars(engine, scroll);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The dialog's card shows through.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget;
  scroll->setWidget(body);
  outer->addWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QWidget* list = new QWidget;
  if (phoneLayout) {
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const Entry& en : std::as_const(entries)) {
      auto* item = new AccountProviderItem(engine, en.title, en.subtitle, en.monogram, QColor::fromRgba(en.badge), true);
      connect(item, &QAbstractButton::clicked, this, en.action);
      rows->addWidget(item);
      _items << item;
    }
  } else {
    // Two columns, filled row by row; at most 328 wide, centred.
    list->setMaximumWidth(328);
    auto* grid = new QGridLayout(list);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < entries.size(); ++i) {
      const Entry& en = entries[i];
      auto* item = new AccountProviderItem(engine, en.title, en.subtitle, en.monogram, QColor::fromRgba(en.badge), false);
      connect(item, &QAbstractButton::clicked, this, en.action);
      grid->addWidget(item, i / 2, i % 2, Qt::AlignLeft);
      _items << item;
    }
  }
  column->addWidget(list, 0, phoneLayout ? Qt::Alignment() : Qt::AlignHCenter);
  // The privacy notice, over the full width.
  auto* notice = new QWidget;
  notice->setObjectName(QStringLiteral("privacy_notice"));
  notice->setMaximumWidth(phoneLayout ? QWIDGETSIZE_MAX : 328);
  const ColorScheme& s = scheme();
  notice->setStyleSheet(QStringLiteral("#privacy_notice { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(colorops::at(s.primary, 0.06).name(QColor::HexArgb), colorops::at(s.primary, 0.4).name(QColor::HexArgb)));
  auto* noticeColumn = new QVBoxLayout(notice);
  noticeColumn->setContentsMargins(12, 10, 12, 10);
  auto* heading = new QLabel(select_account_detail::kPrivacyTitle);
  heading->setObjectName(QStringLiteral("privacy_heading"));
  heading->setFont(uiFont(13, 600));
  auto* text = new QLabel(select_account_detail::kPrivacyText);
  text->setObjectName(QStringLiteral("privacy_text"));
  text->setWordWrap(true);
  text->setFont(uiFont(12));
  // The heading and its shield in the primary's tone that reads on the notice's tint.
  const QColor tint = colorops::over(colorops::at(s.primary, 0.06), colorops::opaque(s.surface));
  const QColor headingColor = colorops::readableOn(s.primary, tint);
  for (QLabel* l : {heading, text}) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, l == heading ? headingColor : s.onSurfaceVariant);
    l->setPalette(pal);
  }
  auto* headingRow = new QHBoxLayout;
  headingRow->setSpacing(6);
  auto* shield = new select_account_detail::PrivacyShieldMark(headingColor);
  shield->setObjectName(QStringLiteral("privacy_shield"));
  headingRow->addWidget(shield, 0, Qt::AlignVCenter);
  headingRow->addWidget(heading, 1);
  noticeColumn->addLayout(headingRow);
  noticeColumn->addWidget(text);
  // A wrapped label in a scrolled column gets no height of its own: give it the lines it needs.
  if (!phoneLayout) notice->setFixedWidth(328);
  text->setMinimumHeight(text->heightForWidth((phoneLayout ? 276 : 328) - 24));
  column->addWidget(notice, 0, phoneLayout ? Qt::Alignment() : Qt::AlignHCenter);
  column->addStretch();
}

AccountProviderItem* SelectAccountListWidget::item(const QString& title) const {
  for (AccountProviderItem* i : _items)
    if (i->title() == title) return i;
  return nullptr;
}

void SelectAccountListWidget::connectGoogle() {
  if (_googleBusy) return;
  _googleBusy = true;
  QPointer<SelectAccountListWidget> self(this);
  (void)select_account_detail::googleFlow(self, &engine(), QPointer<EventManager>(&_events), [self] {
    if (self) self->_googleBusy = false;
  });
}

void SelectAccountListWidget::connectOutlook() { (void)select_account_detail::outlookFlow(QPointer<SelectAccountListWidget>(this), &engine()); }

void SelectAccountListWidget::show(Engine& engine, QWidget* context, EventManager& events, bool phoneLayout) {
  auto* screen = new SelectAccountListWidget(engine, events, phoneLayout);
  screen->setMinimumSize(phoneLayout ? QSize(300, 520) : QSize(340, 540));
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("添加第三方账号");
  // The add-calendar menu's chooser: 400 × 600.
  options.width = 400;
  if (!phoneLayout) options.height = 600;
  CommonDialog::show(engine, context, screen, options);
}
