#include "user/checkin/ui/checkin_page.h"

#include "calendar/ui/year_view/mini_calendar.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "user/checkin/checkin_manager.h"
#include "user/checkin/checkin_page_rules.h"
#include "user/checkin/ui/checkin_leaderboard_page.h"
#include "user/ui/account_panel_kit.h"
#include "user/user_manager.h"
#include "user/user_session_ports.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

QString checkinPageText(const char* text) { return QString::fromUtf8(text); }

constexpr QRgb kCheckinGold = 0xFFF3C96B;
constexpr QRgb kCheckinAmber = 0xFFE08A1E;  // the make-up card's colour

// A flat card of the page: rounded, thin border, the section colours.
class CheckinCard final : public OvWidget {
 public:
  explicit CheckinCard(Engine& engine, QWidget* parent = nullptr) : OvWidget(engine, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, OvPanelColors::tonalCard(scheme()),
                         OvPanelColors::tonalCardBorder(scheme()), 1);
  }
};

// A small rounded label with an icon; a button when it can be tapped.
QPushButton* checkinPill(Engine& engine, const QString& icon, const QString& text, QColor color, bool dimmed,
                         QWidget* parent) {
  auto* pill = new QPushButton(text, parent);
  pill->setIcon(materialQIcon(icon, 16, dimmed ? colorops::at(color, 0.5) : color));
  pill->setFont(engine.get<ThemeProvider>().font(12.5, 600));
  pill->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                     " padding: 5px 12px; } QPushButton:hover { background: %3; }")
                          .arg(colorops::css(colorops::at(color, 0.12)), colorops::css(dimmed ? colorops::at(color, 0.5) : color),
                               colorops::css(colorops::at(color, 0.18))));
  return pill;
}

}  // namespace

CheckinPage::CheckinPage(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("checkinPage"));
  const DateTime now = DateTime::now(engine.clock());
  _currentMonth = DateTime::local(now.year(), now.month(), 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);
  auto* titleRow = new QHBoxLayout;
  auto* title = account_ui::panelLabel(engine, checkinPageText("签到"), 18, 700, 1.0, this);
  title->setObjectName(QStringLiteral("checkinTitle"));
  titleRow->addWidget(title, 1);
  auto* help = new QPushButton(this);
  help->setObjectName(QStringLiteral("checkinHelp"));
  help->setToolTip(checkinPageText("规则说明"));
  help->setIcon(materialQIcon(QStringLiteral("info_outlined"), 20, colorops::at(scheme().onSurface, 0.6)));
  help->setFlat(true);
  help->setFixedSize(32, 32);
  help->setCursor(Qt::PointingHandCursor);
  connect(help, &QPushButton::clicked, this, &CheckinPage::_showHelpSheet);
  titleRow->addWidget(help);
  auto* close = account_ui::closeButton(engine, this);
  connect(close, &QPushButton::clicked, this, [this] { account_ui::closePanel(this); });
  titleRow->addWidget(close);
  column->addLayout(titleRow);
  _bodyHolder = new QVBoxLayout;
  column->addLayout(_bodyHolder, 1);
  auto& checkins = engine.get<CheckinManager>();
  // While a load is out its answer rebuilds the page once: a status it brings
  // (or one from elsewhere meanwhile) is shown then.
  connect(&checkins, &CheckinManager::statusChanged, this, [this] {
    if (!_loading) rebuild();
  });
  _loadStatus();
}

void CheckinPage::paintEvent(QPaintEvent*) {
  // Two soft glows behind the content.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const auto glow = [&p](QPointF centre, double radius, QColor c) {
    QRadialGradient g(centre, radius);
    g.setColorAt(0, colorops::at(c, 0.16));
    g.setColorAt(1, colorops::at(c, 0));
    p.fillRect(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), g);
  };
  glow(QPointF(width() * 0.85, 60), 180, QColor::fromRgba(kCheckinGold));
  glow(QPointF(width() * 0.1, height() * 0.55), 200, s.primary);
}

bool CheckinPage::yesterdayDone() const {
  const auto& status = engine().get<CheckinManager>().status();
  return status && status->recentDates.contains(engine().get<CheckinManager>().yesterdayText());
}

void CheckinPage::snack(const QString& text) {
  engine().get<AdaptiveOperationFeedback>().show(this, text);
}

void CheckinPage::_loadStatus(bool silent) {
  if (!silent) _loading = true;
  _error.reset();
  QPointer<CheckinPage> self(this);
  const auto answered = std::make_shared<bool>(false);
  engine().get<CheckinManager>().fetchStatus().then([self, answered](const CheckinReply<CheckinStatus>& reply) {
    *answered = true;
    if (!self) return;
    self->_loading = false;
    if (reply.result.success) self->_error.reset();
    else self->_error = reply.result.message && !reply.result.message->isEmpty() ? *reply.result.message : checkinPageText("加载失败");
    self->rebuild();
  });
  // The loading state (or the status kept from before) until an answer that
  // did not come at once.
  if (!*answered) rebuild();
}

void CheckinPage::_doCheckin() {
  if (_checkingIn) return;
  _checkingIn = true;
  rebuild();
  QPointer<CheckinPage> self(this);
  engine().get<CheckinManager>().checkin().then([self](const CheckinReply<CheckinResult>& reply) {
    if (!self) return;
    self->_checkingIn = false;
    if (reply.result.success) {
      self->snack(checkinPageText("签到成功，连续 ") + QString::number(reply.data ? reply.data->currentStreak : 0) +
                  checkinPageText(" 天"));
      if (const auto& report = self->engine().get<UserSessionPorts>().telemetry.reportFeatureUsage)
        report(QStringLiteral("check_in"));
    } else {
      self->snack(reply.result.message && !reply.result.message->isEmpty() ? *reply.result.message : checkinPageText("签到失败"));
    }
    self->rebuild();
  });
}

void CheckinPage::_openMakeupDialog() {
  const auto& status = engine().get<CheckinManager>().status();
  if (!status) return;
  if (const QString refusal = checkin_rules::makeupRefusal(*status, yesterdayDone()); !refusal.isEmpty())
    return snack(refusal);
  QPointer<CheckinPage> self(this);
  account_ui::askYesNo(engine(), this, checkinPageText("确认补签"), checkinPageText("使用 1 张补签卡补昨天的签到"),
                       checkinPageText("取消"), checkinPageText("补签"), [self](bool yes) {
                         if (!yes || !self || self->_usingMakeupCard) return;
                         self->_usingMakeupCard = true;
                         self->rebuild();
                         self->engine().get<CheckinManager>().useMakeupCard().then([self](const ApiResult& result) {
                           if (!self) return;
                           self->_usingMakeupCard = false;
                           self->snack(result.success ? checkinPageText("补签成功")
                                       : result.message && !result.message->isEmpty() ? *result.message
                                                                                      : checkinPageText("补签失败"));
                           self->rebuild();
                         });
                       })
      ->setObjectName(QStringLiteral("makeupConfirm"));
}

void CheckinPage::showPreviousRange() {
  const auto& status = engine().get<CheckinManager>().status();
  if (!checkin_rules::previousEnabled(_currentMonth, status ? checkin_rules::earliestMarkedMonth(status->recentDates) : std::nullopt))
    return;
  _currentMonth = checkin_rules::previousRange(_currentMonth);
  rebuild();
}

void CheckinPage::showNextRange() {
  const DateTime now = DateTime::now(engine().clock());
  if (!checkin_rules::nextEnabled(_currentMonth, now)) return;
  _currentMonth = checkin_rules::nextRange(_currentMonth, now);
  rebuild();
}

void CheckinPage::openLeaderboard() {
  if (const auto& report = engine().get<UserSessionPorts>().telemetry.reportEvent) report(QStringLiteral("view_leaderboard"));
  showCheckinLeaderboardDialog(engine(), this);
}

void CheckinPage::rebuild() {
  const auto& status = engine().get<CheckinManager>().status();
  QWidget* body = nullptr;
  if (_loading && !status) {
    _bodyState = QStringLiteral("loading");
    body = account_ui::loadingBody(engine(), this);
  } else if (!_error || status) {
    _bodyState = status ? QStringLiteral("status") : QStringLiteral("empty");
    if (!status) {
      auto* empty = account_ui::panelLabel(engine(), checkinPageText("暂无签到数据"), 14, 400, 0.55, this);
      empty->setAlignment(Qt::AlignCenter);
      body = empty;
    } else {
      auto* scroll = account_ui::transparentScrollArea(engine(), this);
      scroll->setObjectName(QStringLiteral("checkinScroll"));
      auto* content = new QWidget;
      auto* column = new QVBoxLayout(content);
      column->setContentsMargins(0, 0, 10, 0);  // room for the scroll bar over the cards' edge
      column->setSpacing(14);
      column->addWidget(buildCheckinCard());
      column->addWidget(buildCalendarCard());
      column->addStretch(1);
      scroll->setWidget(content);
      body = scroll;
    }
  } else {
    _bodyState = QStringLiteral("error");
    body = buildErrorView();
  }
  account_ui::replaceBody(_body, body, _bodyHolder);
}

QWidget* CheckinPage::buildErrorView() {
  QWidget* view = account_ui::errorBody(engine(), this, _error.value_or(QString()), QStringLiteral("checkinRetry"), [this] { _loadStatus(); });
  view->setObjectName(QStringLiteral("checkinError"));
  return view;
}

QWidget* CheckinPage::buildCheckinCard() {
  const CheckinStatus status = *engine().get<CheckinManager>().status();
  const bool yesterday = yesterdayDone();
  const ColorScheme& s = scheme();
  auto* card = new CheckinCard(engine());
  card->setObjectName(QStringLiteral("checkinCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(18, 16, 18, 18);
  column->setSpacing(12);
  auto* top = new QHBoxLayout;
  auto* best = checkinPill(engine(), QStringLiteral("star"),
                           checkinPageText("最佳 ") + QString::number(status.bestStreak) + checkinPageText(" 天"),
                           QColor::fromRgba(0xFFC99A2E), false, card);
  best->setObjectName(QStringLiteral("bestStreak"));
  best->setFocusPolicy(Qt::NoFocus);
  best->setAttribute(Qt::WA_TransparentForMouseEvents);
  top->addWidget(best);
  top->addStretch(1);
  auto* board = checkinPill(engine(), QStringLiteral("bar_chart"), checkinPageText("排行榜"), s.primary, false, card);
  board->setObjectName(QStringLiteral("leaderboardButton"));
  board->setCursor(Qt::PointingHandCursor);
  connect(board, &QPushButton::clicked, this, &CheckinPage::openLeaderboard);
  top->addWidget(board);
  column->addLayout(top);

  auto* streak = new QLabel(card);
  streak->setObjectName(QStringLiteral("currentStreak"));
  streak->setAlignment(Qt::AlignCenter);
  streak->setTextFormat(Qt::RichText);
  streak->setText(QStringLiteral("<span style=\"font-size:44px; font-weight:800; color:%1\">%2</span>"
                                 "<span style=\"font-size:14px; color:%3\"> %4</span>")
                      .arg(colorops::css(s.onSurface), QString::number(status.currentStreak),
                           colorops::css(colorops::at(s.onSurface, 0.6)), checkinPageText("天连续签到")));
  column->addWidget(streak);

  const checkin_rules::Chip chip = checkin_rules::makeupChip(status, yesterday);
  auto* chipButton = checkinPill(engine(), QStringLiteral("history"), chip.text,
                                 chip.dimmed ? colorops::at(s.onSurface, 0.6) : QColor::fromRgba(kCheckinAmber), chip.dimmed, card);
  chipButton->setObjectName(QStringLiteral("makeupChip"));
  if (chip.tappable) {
    chipButton->setCursor(Qt::PointingHandCursor);
    connect(chipButton, &QPushButton::clicked, this, &CheckinPage::_openMakeupDialog);
  } else {
    chipButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    chipButton->setFocusPolicy(Qt::NoFocus);
  }
  column->addWidget(chipButton, 0, Qt::AlignCenter);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  const checkin_rules::CheckinButton state = checkin_rules::checkinButton(status, _checkingIn);
  auto* checkin = new account_ui::PanelPrimaryButton(engine(), state.label, card);
  checkin->setObjectName(QStringLiteral("checkinButton"));
  // Its mark before the label: the add-task icon, the check mark, or the turning ring.
  checkin->setBusyKeepsText(true);
  if (state.icon.isEmpty()) checkin->setBusy(true);
  else checkin->setLeadingIcon(state.icon);
  checkin->setEnabled(state.enabled);
  connect(checkin, &QPushButton::clicked, this, &CheckinPage::_doCheckin);
  buttons->addWidget(checkin, 1);
  if (checkin_rules::showsMakeupButton(status, yesterday)) {
    auto* makeup = new account_ui::PanelPrimaryButton(engine(), checkinPageText("补签"), card);
    makeup->setObjectName(QStringLiteral("makeupButton"));
    makeup->setFill(QColor::fromRgba(kCheckinAmber));
    makeup->setFixedWidth(96);
    if (_usingMakeupCard) makeup->setBusy(true);
    connect(makeup, &QPushButton::clicked, this, &CheckinPage::_openMakeupDialog);
    buttons->addWidget(makeup);
  }
  column->addLayout(buttons);
  return card;
}

QWidget* CheckinPage::buildCalendarCard() {
  const CheckinStatus status = *engine().get<CheckinManager>().status();
  const ColorScheme& s = scheme();
  auto* card = new CheckinCard(engine());
  card->setObjectName(QStringLiteral("calendarCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 16);
  column->setSpacing(10);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(card);
  icon->setPixmap(materialQIcon(QStringLiteral("calendar_month_outlined"), 18, s.primary).pixmap(18, 18));
  head->addWidget(icon);
  head->addWidget(account_ui::panelLabel(engine(), checkinPageText("签到记录"), 14, 700, 1.0, card), 1);
  const DateTime now = DateTime::now(engine().clock());
  const bool previous = checkin_rules::previousEnabled(_currentMonth, checkin_rules::earliestMarkedMonth(status.recentDates));
  const bool next = checkin_rules::nextEnabled(_currentMonth, now);
  const auto arrow = [&](const QString& name, const QString& iconName, bool enabled, void (CheckinPage::*step)()) {
    auto* b = new QPushButton(card);
    b->setObjectName(name);
    b->setFlat(true);
    b->setFixedSize(26, 26);
    b->setIcon(materialQIcon(iconName, 18, colorops::at(s.onSurface, enabled ? 0.6 : 0.2)));
    b->setEnabled(enabled);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, step);
    return b;
  };
  head->addWidget(arrow(QStringLiteral("previousRange"), QStringLiteral("chevron_left"), previous, &CheckinPage::showPreviousRange));
  auto* label = account_ui::panelLabel(engine(), checkin_rules::monthRangeLabel(_currentMonth), 12.5, 600, 0.75, card);
  label->setObjectName(QStringLiteral("rangeLabel"));
  label->setWordWrap(false);
  head->addWidget(label);
  head->addWidget(arrow(QStringLiteral("nextRange"), QStringLiteral("chevron_right"), next, &CheckinPage::showNextRange));
  column->addLayout(head);

  auto* grid = new QHBoxLayout;
  grid->setSpacing(8);
  const QHash<qint64, int> marks = checkin_rules::marks(status.recentDates);
  // Both months of the range, the later one first.
  for (const DateTime& month : {_currentMonth, _currentMonth.addMonths(-1)}) {
    auto* box = new QWidget(card);
    box->setObjectName(QStringLiteral("ck-%1-%2").arg(month.year()).arg(month.month()));
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(4);
    boxColumn->addWidget(account_ui::panelLabel(
        engine(), QString::number(month.year()) + checkinPageText("年") + QString::number(month.month()) + checkinPageText("月"),
        11.5, 700, 0.85, box));
    MiniCalendar::Options o;
    o.date = month;
    o.showHeader = false;
    o.showNavigation = false;
    o.showOtherMonthDays = false;
    o.showWeekNumbers = false;
    o.cellSize = 14;
    o.dayTextSize = 8;
    o.weekdayTextSize = 8;
    o.interactive = false;
    o.selectedDates = QList<DateTime>();
    o.dayCounts = marks;
    o.countColor = QColor::fromRgba(kCheckinGold);
    auto* calendar = new MiniCalendar(engine(), o, box);
    calendar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    boxColumn->addWidget(calendar);
    grid->addWidget(box, 1, Qt::AlignTop);
  }
  column->addLayout(grid);
  return card;
}

void CheckinPage::_showHelpSheet() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(account_ui::panelLabel(engine(), checkinPageText("签到规则"), 15, 700, 1.0, content));
  const struct {
    const char* icon;
    const char* text;
  } rules[] = {
      {"today", "每日可签到一次，重复签到不累计。"},
      {"refresh", "漏签一天，连续天数清零；再次签到从第 1 天开始。"},
      {"celebration", "正常签到后，连续天数达到 30 的整数倍时，奖励 1 张补签卡（第 30、60、90…天）。"},
      {"history", "补签卡仅可补昨日漏签，需先完成今天的签到。"},
  };
  for (const auto& r : rules) {
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(content);
    icon->setPixmap(materialQIcon(QString::fromLatin1(r.icon), 18, scheme().primary).pixmap(18, 18));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(account_ui::panelLabel(engine(), checkinPageText(r.text), 13.5, 400, 0.85, content), 1);
    column->addLayout(row);
  }
  column->addStretch(1);
  auto* title = new QWidget;
  auto* titleRow = new QHBoxLayout(title);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(account_ui::panelLabel(engine(), checkinPageText("规则说明"), 16, 700, 1.0, title), 1);
  auto* close = account_ui::closeButton(engine(), title);
  titleRow->addWidget(close);
  CommonDialog::ShowOptions options;
  options.title = title;
  options.width = 420;
  options.height = 520;
  auto* dialog = CommonDialog::show(engine(), this, content, options);
  dialog->setObjectName(QStringLiteral("checkinRules"));
  connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
}

void showCheckinDialog(Engine& engine, QWidget* context, std::function<void()> closed) {
  auto* page = new CheckinPage(engine);
  auto* dialog = account_ui::openPageBoxDialog(engine, context, page, page->sizeHint(), 24, [closed = std::move(closed)](std::optional<QVariant>) {
    if (closed) closed();
  });
  dialog->setObjectName(QStringLiteral("checkinDialog"));
}
