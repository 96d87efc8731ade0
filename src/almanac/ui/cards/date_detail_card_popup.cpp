#include "almanac/ui/cards/date_detail_card_popup.h"

#include "almanac/almanac_page_geometry.h"
#include "almanac/date_card_data.h"
#include "almanac/life_progress_store.h"
#include "almanac/ui/cards/date_detail_card.h"
#include "almanac/ui/cards/swipe_card_viewer.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "engine/engine.h"
#include "picker/ui/date_picker.h"
#include "settings/settings_manager.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QPainter>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

DateDetailCardPopup::DateDetailCardPopup(Engine& engine, const DateTriple& date, EventManager& events,
                                         std::function<void()> signIn, QWidget* parent)
    : QWidget(parent), _engine(engine), _date(date), _events(events), _signIn(std::move(signIn)) {
  setObjectName(QStringLiteral("date_detail_popup"));
  setAttribute(Qt::WA_TranslucentBackground);
  _viewer = new SwipeCardViewer(engine, [this](int index) -> QWidget* {
    // The ring's tap opens a dialog: on a later turn, outside the card's own event.
    std::function<void()> lifeTap = [this] {
      QMetaObject::invokeMethod(this, [this] { pickBirthday(); }, Qt::QueuedConnection);
    };
    return new DateDetailCard(_engine, dateAt(index), _events, _birthday, _lifeExpectancyYears, lifeTap);
  });
  _viewer->onIndexChanged = [this](int index) { readAhead(index); };
  // The card's rounded panel casts a soft shadow, stronger in the dark theme.
  const auto castShadow = [this] {
    const bool dark = _engine.get<ThemeProvider>().scheme().isDark();
    _viewer->cardShadow = SwipeCardViewer::CardShadow{.radius = 22, .color = QColor(0, 0, 0, dark ? 92 : 36),
                                                      .offsetY = dark ? 6.0 : 4.0, .blur = dark ? 28.0 : 20.0};
    _viewer->update();
  };
  castShadow();
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, castShadow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_viewer);
  connect(&engine.get<UserManager>().birthdayVersion, &ChangeCounter::changed, this, &DateDetailCardPopup::loadSettings);
  loadSettings();
}

DateTriple DateDetailCardPopup::dateAt(int index) const { return AlmanacPageGeometry::shiftDay(_date, index); }

void DateDetailCardPopup::readAhead(int index) {
  auto& cache = _engine.get<DateCardDataCache>();
  for (int k = -2; k <= 2; ++k) (void)cache.compute(dateAt(index + k), _events);
}

void DateDetailCardPopup::loadSettings() {
  if (const auto b = _engine.get<UserManager>().getBirthday()) _birthday = DateTriple{b->year(), b->month(), b->day()};
  // A stored lifetime outside 50 to 120 is not ours: keep the default.
  _lifeExpectancyYears = _engine.get<LifeProgressStore>().lifeExpectancyYears();
  rebuildCards();
}

void DateDetailCardPopup::rebuildCards() { _viewer->rebuildCards(); }

OvModalDialog* DateDetailCardPopup::show(Engine& engine, QWidget* context, const DateTriple& date, EventManager& events,
                                         bool vibrate, std::function<void()> closed, std::function<void()> signIn) {
  if (vibrate) Utils::playVibration();
  auto* popup = new DateDetailCardPopup(engine, date, events, std::move(signIn));
  popup->readAhead(0);
  auto* dialog = new OvModalDialog(engine, context, popup, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  dialog->setBarrierColor(QColor(0, 0, 0, 46));
  dialog->setCardBounds(QMargins(0, 0, 0, 0), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  dialog->setAccessibleName(QStringLiteral("关闭日期详情"));
  dialog->setOpenTransition(220);
  QPointer<OvModalDialog> guard(dialog);
  popup->viewer()->onBackgroundTap = [guard] {
    if (guard) guard->closeWith(std::nullopt);
  };
  popup->viewer()->showArrows = !(context && context->window() && context->window()->width() < 640);
  dialog->open();
  return dialog;
}

// --- The life ring: birthday and target lifetime ---------------------------

OvModalDialog* DateDetailCardPopup::choice(Engine& engine, QWidget* context, const QString& title, const QString& text,
                                           const QString& no, const QString& yes, std::function<void(bool)> done) {
  const auto& theme = engine.get<ThemeProvider>();
  auto* card = new OvDialogCard(engine);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 22, 20, 18);
  column->setSpacing(12);
  const QString ink = QStringLiteral("color: %1").arg(theme.scheme().onSurface.name());
  auto* heading = new QLabel(title);
  heading->setFont(theme.font(17, 600));
  heading->setStyleSheet(ink);
  column->addWidget(heading);
  auto* body = new QLabel(text);
  body->setWordWrap(true);
  body->setFont(theme.font(14));
  body->setStyleSheet(ink);
  column->addWidget(body);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* noButton = new OvButton(engine, OvButton::Kind::text, no);
  auto* yesButton = new OvButton(engine, OvButton::Kind::filled, yes);
  noButton->setObjectName(QStringLiteral("choice_no"));
  yesButton->setObjectName(QStringLiteral("choice_yes"));
  buttons->addWidget(noButton);
  buttons->addWidget(yesButton);
  column->addLayout(buttons);
  card->setMinimumWidth(300);
  card->setMaximumWidth(400);
  auto* dialog = new OvModalDialog(engine, context, card, [done](std::optional<QVariant> r) {
    if (done) done(r && r->toBool());
  });
  QObject::connect(noButton, &QPushButton::clicked, dialog, [dialog] {
    Utils::playVibration();
    dialog->closeWith(false);
  });
  QObject::connect(yesButton, &QPushButton::clicked, dialog, [dialog] {
    Utils::playVibration();
    dialog->closeWith(true);
  });
  dialog->open();
  return dialog;
}

void DateDetailCardPopup::pickBirthday() {
  if (!_engine.get<UserManager>().isLoggedIn()) {
    QPointer<DateDetailCardPopup> self(this);
    choice(_engine, this, QStringLiteral("设置生日"), QStringLiteral("登录后即可设置生日，激活人生进度并让小澜助手更懂你。"),
           QStringLiteral("取消"), QStringLiteral("去登录"), [self](bool signIn) {
             if (signIn && self && self->_signIn) self->_signIn();
           });
    return;
  }
  (void)showLifeSettings();
}

namespace {

// The settings dialog's body: birthday row, lifetime stepper, remaining years.
// The birthday row and the stepper's minus and plus are buttons, so the keys
// reach them as the pointer does.
class LifeSettingsForm final : public QWidget {
 public:
  LifeSettingsForm(Engine& engine, const std::optional<DateTriple>& birthday, int years)
      : _engine(engine), _birthday(birthday), _years(years) {
    setMinimumSize(320, 210);
    _birthdayRow = new QPushButton(this);
    _birthdayRow->setObjectName(QStringLiteral("life_birthday_row"));
    _birthdayRow->setFlat(true);
    _birthdayRow->setCursor(Qt::PointingHandCursor);
    _birthdayRow->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none}"));
    _birthdayRow->setAccessibleName(QStringLiteral("生日，") + birthdayText());
    connect(_birthdayRow, &QPushButton::clicked, this, [this] {
      if (onBirthdayTap) onBirthdayTap();
    });
    OvAppBarActionOptions round;
    round.buttonSize = 30;
    round.iconSize = 18;
    round.density = OvAppBarActionDensity::dense;
    _minus = new OvAppBarActionButton(engine, OvIconSource(QStringLiteral("remove_circle_outline")), {}, QStringLiteral("减少"), round, this);
    _minus->setObjectName(QStringLiteral("life_years_minus"));
    _plus = new OvAppBarActionButton(engine, OvIconSource(QStringLiteral("add_circle_outline")), {}, QStringLiteral("增加"), round, this);
    _plus->setObjectName(QStringLiteral("life_years_plus"));
    syncStepper();
  }
  std::function<void()> onBirthdayTap;
  [[nodiscard]] int years() const { return _years; }
  [[nodiscard]] QRectF birthdayRect() const { return QRectF(0, 0, width(), 64); }
  [[nodiscard]] QRectF minusRect() const { return QRectF(width() - 126, 82, 30, 30); }
  [[nodiscard]] QRectF plusRect() const { return QRectF(width() - 30, 82, 30, 30); }
  void step(int delta) {
    const int next = _years + delta;
    if (next < LifeProgressStore::kMinYears || next > LifeProgressStore::kMaxYears) return;
    _years = next;
    syncStepper();
    update();
  }
  [[nodiscard]] std::optional<AgeInfo> age() const {
    if (!_birthday) return std::nullopt;
    return _engine.get<CalendarManager>().calcAge(_birthday->year, _birthday->month, _birthday->day, false);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    _birthdayRow->setGeometry(birthdayRect().toRect());
    _minus->setGeometry(minusRect().toRect());
    _plus->setGeometry(plusRect().toRect());
  }
  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    const ColorScheme& s = theme.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, QStringLiteral("cake_outlined"), QRectF(0, 12, 22, 22), s.primary);
    p.setFont(theme.font(14, 600));
    p.setPen(s.onSurface);
    p.drawText(QRectF(32, 6, 60, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("生日"));
    p.setFont(theme.font(14));
    p.drawText(QRectF(32, 26, width() - 64, 20), Qt::AlignLeft | Qt::AlignVCenter, birthdayText());
    if (const auto a = age()) {
      p.setFont(theme.font(12));
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(32, 44, width() - 64, 18), Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("%1 周岁（%2 虚岁）").arg(a->zhouSui).arg(a->xuSui));
    }
    paintMaterialIcon(p, QStringLiteral("edit_outlined"), QRectF(width() - 22, 20, 18, 18), s.onSurfaceVariant);
    p.fillRect(QRectF(0, 70, width(), 1), colorops::at(s.outlineVariant, 0.5));
    paintMaterialIcon(p, QStringLiteral("favorite_border"), QRectF(0, 86, 22, 22), QColor(0xFFE57373u));
    p.setFont(theme.font(14, 600));
    p.setPen(s.onSurface);
    p.drawText(QRectF(32, 80, 120, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("目标寿命"));
    p.setFont(theme.font(11));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(32, 100, width() - 170, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("中国2024年人均预期寿命79岁"));
    p.setFont(theme.font(15, 600));
    p.setPen(s.onSurface);
    p.drawText(QRectF(minusRect().right(), 82, plusRect().left() - minusRect().right(), 30), Qt::AlignCenter,
               QStringLiteral("%1 岁").arg(_years));
    if (const auto a = age()) {
      const int remaining = std::clamp(_years - a->zhouSui, 0, _years);
      if (remaining > 0) {
        p.setFont(theme.font(12));
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRectF(32, 124, width() - 32, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("预计剩余约 %1 年").arg(remaining));
      }
    }
  }

 private:
  [[nodiscard]] QString birthdayText() const {
    return _birthday ? QStringLiteral("%1年%2月%3日").arg(_birthday->year).arg(_birthday->month).arg(_birthday->day)
                     : QStringLiteral("未设置");
  }
  // Minus only above 50 and plus only below 120; a button that cannot step greys its icon.
  void syncStepper() {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    const bool canMinus = _years > LifeProgressStore::kMinYears, canPlus = _years < LifeProgressStore::kMaxYears;
    for (auto [button, can, delta] : {std::tuple{_minus, canMinus, -1}, std::tuple{_plus, canPlus, 1}}) {
      OvAppBarActionOptions options = button->options();
      options.foregroundColor = can ? s.primary : colorops::at(s.onSurface, 0.3);
      button->setOptions(options);
      button->setOnPressed(can ? std::function<void()>([this, delta = delta] { step(delta); }) : std::function<void()>());
    }
  }

  QPushButton* _birthdayRow = nullptr;
  OvAppBarActionButton* _minus = nullptr;
  OvAppBarActionButton* _plus = nullptr;
  Engine& _engine;
  std::optional<DateTriple> _birthday;
  int _years;
};

}  // namespace

OvModalDialog* DateDetailCardPopup::showLifeSettings() {
  if (!_pendingBirthday) _birthdayBeforeEdit = _birthday;
  const auto& theme = _engine.get<ThemeProvider>();
  auto* card = new OvDialogCard(_engine);
  card->setObjectName(QStringLiteral("life_settings"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(14);
  auto* heading = new QLabel(QStringLiteral("人生进度设置"));
  heading->setFont(theme.font(17, 600));
  heading->setStyleSheet(QStringLiteral("color: %1").arg(theme.scheme().onSurface.name()));
  column->addWidget(heading);
  auto* form = new LifeSettingsForm(_engine, _birthday, _lifeExpectancyYears);
  form->setObjectName(QStringLiteral("life_settings_form"));
  column->addWidget(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("取消"));
  auto* save = new OvButton(_engine, OvButton::Kind::filled, QStringLiteral("保存"));
  cancel->setObjectName(QStringLiteral("life_cancel"));
  save->setObjectName(QStringLiteral("life_save"));
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  card->setMinimumWidth(360);
  auto* dialog = new OvModalDialog(_engine, this, card, {});
  _settingsDialog = dialog;
  QPointer<DateDetailCardPopup> self(this);
  form->onBirthdayTap = [self, dialog] {
    dialog->closeWith(std::nullopt);
    QTimer::singleShot(300, self, [self] {
      if (!self) return;
      self->pickBirthdayDate([self] {
        if (self) (void)self->showLifeSettings();
      });
    });
  };
  connect(cancel, &QPushButton::clicked, dialog, [self, dialog] {
    Utils::playVibration();
    if (self) self->cancelLifeSettings();
    dialog->closeWith(std::nullopt);
  });
  connect(save, &QPushButton::clicked, dialog, [self, dialog, form] {
    Utils::playVibration();
    const int years = form->years();
    dialog->closeWith(true);
    if (self) self->saveLifeSettings(years);
  });
  dialog->open();
  return dialog;
}

void DateDetailCardPopup::cancelLifeSettings() {
  if (!_pendingBirthday) return;
  _pendingBirthday.reset();
  _birthday = _birthdayBeforeEdit;
  rebuildCards();
}

void DateDetailCardPopup::saveLifeSettings(int years) {
  _lifeExpectancyYears = years;
  rebuildCards();
  const std::optional<DateInfo> picked = _pendingBirthday;
  _pendingBirthday.reset();
  QPointer<DateDetailCardPopup> self(this);
  _engine.get<LifeProgressStore>().save(years, picked, [self, picked](bool ok) {
    if (!self || !ok || !picked) return;
    const auto solar = UserManager::_dateInfoToSolar(*picked);
    if (!solar) return;
    (void)self->offerCreateBirthdayEvent(*picked, {solar->year(), solar->month(), solar->day()});
  });
}

bool DateDetailCardPopup::takePickedBirthday(const DateInfo& info) {
  const auto solar = UserManager::_dateInfoToSolar(info);
  const DateTime now = DateTime::now(_engine.clock());
  if (solar && solar->startOfDay().isAfter(now.startOfDay())) {
    _engine.get<AdaptiveOperationFeedback>().show(this, QStringLiteral("生日不能晚于今天"));
    return false;
  }
  _pendingBirthday = info;
  _birthday = solar ? std::optional<DateTriple>(DateTriple{solar->year(), solar->month(), solar->day()}) : std::nullopt;
  rebuildCards();
  return true;
}

void DateDetailCardPopup::pickBirthdayDate(std::function<void()> followUp) {
  const DateTime now = DateTime::now(_engine.clock());
  DateInfo initial{now.year() - 25, now.month(), std::min(now.day(), DateTime::daysInMonth(now.year() - 25, now.month()))};
  if (_birthday) initial = DateInfo{_birthday->year, _birthday->month, _birthday->day};
  QPointer<DateDetailCardPopup> self(this);
  DatePicker::show(_engine, this, initial, [self, followUp](const DateInfo& info) {
    if (self && self->takePickedBirthday(info) && followUp) followUp();
  }, PickerDateType::all);
}

OvModalDialog* DateDetailCardPopup::offerCreateBirthdayEvent(const DateInfo& info, const DateTriple& solar) {
  // One birthday event per date: a second save of the same birthday offers nothing.
  // Stored events, hidden calendars included: a birthday series that starts on that date.
  for (const auto& item : _events.getAllEvents())
    if (item && item->specialData && item->specialData->type == SpecialEventType::birthday && item->start &&
        item->start->year() == solar.year && item->start->month() == solar.month && item->start->day() == solar.day)
      return nullptr;
  const auto& users = _engine.get<UserManager>();
  QString name = users.currentUser ? users.currentUser->nickName.trimmed() : QString();
  if (name.isEmpty()) name = QStringLiteral("我的");
  QPointer<DateDetailCardPopup> self(this);
  return choice(_engine, this, QStringLiteral("添加生日日历"),
                QStringLiteral("要将「") + name + QStringLiteral("」添加到日历的生日吗？\n每年生日将自动提醒。"),
                QStringLiteral("不用了"), QStringLiteral("添加"), [self, info, solar, name](bool add) {
                  if (!add || !self) return;
                  auto event = std::make_shared<CalendarEvent>();
                  event->title = name + QStringLiteral("生日");
                  event->start = DateTime::local(solar.year, solar.month, solar.day);
                  event->end = event->start;
                  event->allDay = true;
                  event->categoryId = QStringLiteral("default_category_birthday");
                  event->recurrence = EventRecurrence(FrequencyType::yearly);
                  SpecialEventData special(SpecialEventType::birthday);
                  special.isLunar = info.isLunar;
                  special.isLeapMonth = info.isLeapMonth;
                  special.originYear = info.year < 1 ? solar.year : info.year;
                  if (info.isLunar) {
                    special.lunarMonth = info.month;
                    special.lunarDay = info.day;
                  }
                  event->specialData = special;
                  // The popup's store hands the event to the main window's.
                  self->_events.addEvent(event);
                  self->_engine.get<AdaptiveOperationFeedback>().show(self, QStringLiteral("生日日历已添加 ✨"));
                });
}
