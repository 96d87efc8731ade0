#include "days_matter/ui/countdown_repeat_panel.h"

#include "common/ov_selector_style.h"

#include "calendar/event/lunar_helper.h"
#include "common/ui/ov_radio_control.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_segmented_control.h"
#include "days_matter/create_special_event_widget_state.h"
#include "days_matter/event_list_row.h"
#include "engine/engine.h"
#include "picker/ui/date_picker.h"
#include "picker/ui/date_picker_service.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

// ---- stepper ------------------------------------------------------------------------------

CountdownStepper::CountdownStepper(Engine& engine, int value, int maximum, QColor accent,
                                   std::function<void(int)> onChanged, QWidget* parent)
    : OvWidget(engine, parent),
      _value(value),
      _maximum(maximum),
      _accent(std::move(accent)),
      _onChanged(std::move(onChanged)),
      _field(new QLineEdit),
      _minus(new QToolButton),
      _plus(new QToolButton) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(0);
  _minus->setText(QStringLiteral("−"));
  _plus->setText(QStringLiteral("+"));
  for (QToolButton* b : {_minus, _plus}) {
    b->setFixedSize(36, 36);
    b->setAutoRaise(true);
    b->setFont(uiFont(18, 600));
  }
  _field->setFixedWidth(46);
  _field->setAlignment(Qt::AlignCenter);
  _field->setFont(uiFont(15, 700));
  _field->setFrame(false);
  _field->setValidator(new QIntValidator(0, 99999, _field));
  _field->setStyleSheet(QStringLiteral("background:transparent;color:%1;").arg(colorops::css(scheme().onSurface)));
  for (QToolButton* b : {_minus, _plus})
    b->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;}QToolButton:disabled{color:%2;}")
                         .arg(colorops::css(_accent), colorops::css(colorops::at(scheme().onSurface, 0.3))));
  _field->setText(QString::number(_value));
  _field->installEventFilter(this);
  row->addWidget(_minus);
  row->addWidget(_field);
  row->addWidget(_plus);
  connect(_minus, &QToolButton::clicked, this, [this] { step(-1); });
  connect(_plus, &QToolButton::clicked, this, [this] { step(1); });
  connect(_field, &QLineEdit::returnPressed, this, &CountdownStepper::commit);
  syncButtons();
}

void CountdownStepper::setValue(int value) {
  _value = value;
  if (!_field->hasFocus()) _field->setText(QString::number(value));
  syncButtons();
}

void CountdownStepper::step(int delta) {
  const int next = std::clamp(_value + delta, 1, _maximum);
  if (next == _value) return;
  setValue(next);
  if (_onChanged) _onChanged(next);
}

void CountdownStepper::commit() {
  bool ok = false;
  int typed = _field->text().toInt(&ok);
  if (!ok) typed = 1;
  typed = std::clamp(typed, 1, _maximum);
  _field->setText(QString::number(typed));
  if (typed == _value) return;
  _value = typed;
  syncButtons();
  if (_onChanged) _onChanged(typed);
}

void CountdownStepper::syncButtons() {
  _minus->setEnabled(_value > 1);
  _plus->setEnabled(_value < _maximum);
}

bool CountdownStepper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field && event->type() == QEvent::FocusIn) {
    QTimer::singleShot(0, _field, [f = QPointer<QLineEdit>(_field)] {
      if (f) f->selectAll();
    });
    // While the number is typed, a press anywhere else takes the focus away and so
    // commits it, also on a part of the form that takes no focus itself.
    qApp->installEventFilter(this);
  }
  if (watched == _field && event->type() == QEvent::FocusOut) {
    qApp->removeEventFilter(this);
    commit();
  }
  if (event->type() == QEvent::MouseButtonPress && _field->hasFocus()) {
    auto* pressed = qobject_cast<QWidget*>(watched);
    if (pressed && pressed != _field && !_field->isAncestorOf(pressed) && pressed->window() == _field->window())
      _field->clearFocus();
  }
  return OvWidget::eventFilter(watched, event);
}

void CountdownStepper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = scheme();
  p.setPen(QPen(c.outlineVariant, 1));
  p.setBrush(c.surfaceContainerHighest.isValid() ? colorops::at(c.surfaceContainerHighest, 0.5) : Qt::transparent);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.drawLine(QPointF(_field->x(), 8), QPointF(_field->x(), height() - 8));
  p.drawLine(QPointF(_field->geometry().right() + 1, 8), QPointF(_field->geometry().right() + 1, height() - 8));
}

// ---- panel --------------------------------------------------------------------------------

namespace countdown_panel_detail {

const char16_t* const kWeekdayShort[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

QString weekNumberLabel(int n) {
  if (n == -1) return QStringLiteral("最后");
  if (n < 0) return QStringLiteral("倒数第") + QString::number(-n);
  return QStringLiteral("第") + QString::number(n);
}

}  // namespace countdown_panel_detail

CountdownRepeatPanel::CountdownRepeatPanel(Engine& engine, CreateSpecialEventWidgetState& state, QColor accent,
                                           QWidget* parent)
    : OvWidget(engine, parent), _state(state), _accent(std::move(accent)), _column(new QVBoxLayout(this)) {
  _column->setContentsMargins(0, 0, 0, 0);
  setObjectName(QStringLiteral("countdown_repeat_panel"));
  sync();
}

void CountdownRepeatPanel::edited() {
  // A control may be the sender: the block is rebuilt on the next turn.
  QTimer::singleShot(0, this, &CountdownRepeatPanel::sync);
  Q_EMIT changed();
}

QWidget* CountdownRepeatPanel::chip(const QString& text, bool selected, std::function<void()> onTap, int minWidth,
                                    bool round) {
  auto* b = new QPushButton(text);
  b->setCursor(Qt::PointingHandCursor);
  b->setFlat(true);
  b->setFont(uiFont(13, selected ? 700 : 400));
  const int height = round ? 34 : 32;
  b->setFixedHeight(height);
  if (round)
    b->setFixedWidth(34);
  else if (minWidth > 0)
    b->setMinimumWidth(minWidth);
  const ColorScheme& c = scheme();
  const QString radius = QString::number(height / 2);
  if (selected && round)
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;}")
                         .arg(colorops::css(_accent), radius));
  else if (selected)
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1.5px solid %2;border-radius:%3px;padding:0 12px;}")
                         .arg(colorops::css(colorops::at(_accent, 0.12)), colorops::css(_accent), radius));
  else
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:%3px;padding:0 %4px;}")
                         .arg(colorops::css(c.onSurface), colorops::css(c.outlineVariant), radius,
                              round ? QStringLiteral("0") : QStringLiteral("12")));
  connect(b, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
    Utils::playVibration();
    onTap();
  });
  return b;
}

QWidget* CountdownRepeatPanel::card(const QString& title, const QString& subtitle, QWidget* trailing,
                                    const OvIconSource& icon) {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("countdown_card"));
  const ColorScheme& c = scheme();
  box->setStyleSheet(QStringLiteral("QFrame#countdown_card{background:%1;border-radius:12px;}")
                         .arg(colorops::css(colorops::at(c.onSurface, 0.04))));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(8);
  auto* t = new QLabel(title);
  t->setFont(uiFont(14, 600));
  // Inside the card's sheet a label takes no colour from the page: the theme's ink, said outright.
  t->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(c.onSurface)));
  auto* head = new QHBoxLayout;
  if (!icon.isNone()) {
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("countdown_card_icon"));
    mark->setPixmap(ovIconPixmap(icon, 18, c.primary));
    head->addWidget(mark);
  }
  head->addWidget(t, 1);
  if (trailing) head->addWidget(trailing);
  v->addLayout(head);
  if (!subtitle.isEmpty()) {
    auto* s = new QLabel(subtitle);
    s->setFont(uiFont(12));
    s->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(c.onSurfaceVariant)));
    v->addWidget(s);
  }
  return box;
}

void CountdownRepeatPanel::sync() {
  using namespace countdown_panel_detail;
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _content = new QWidget;
  auto* v = new QVBoxLayout(_content);
  v->setContentsMargins(12, 8, 12, 8);
  v->setSpacing(10);
  auto& s = _state;
  const bool lunar = s._date && s._date->isLunar;

  auto* title = new QLabel(QStringLiteral("重复规则"));
  title->setFont(uiFont(15, 600));
  title->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(scheme().onSurface)));
  v->addWidget(title);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  const struct {
    CountdownFrequency freq;
    const char* label;
  } freqs[] = {{CountdownFrequency::single, "单次"},
               {CountdownFrequency::weekly, "每周"},
               {CountdownFrequency::monthly, "每月"},
               {CountdownFrequency::yearly, "每年"}};
  for (const auto& f : freqs) {
    // A stored rule the chips cannot show leaves every chip unchosen until one is picked.
    const bool chosen = !s.keepsStoredRule() && s._cdFreq == f.freq;
    auto* c = chip(QString::fromUtf8(f.label), chosen, [this, freq = f.freq] {
      _state.chooseFrequency(freq);
      edited();
    });
    c->setObjectName(QStringLiteral("countdown_freq_") + QString::fromUtf8(f.label));
    chips->addWidget(c);
  }
  chips->addStretch(1);
  v->addLayout(chips);

  if (s._cdFreq != CountdownFrequency::single && !s.keepsStoredRule()) {
    // Interval.
    auto* interval = card(QStringLiteral("重复间隔"), {}, nullptr, OvIcon::repeat);
    auto* row = new QHBoxLayout;
    const QString unit = s._cdFreq == CountdownFrequency::weekly    ? QStringLiteral("周")
                         : s._cdFreq == CountdownFrequency::monthly ? QStringLiteral("月")
                                                                    : QStringLiteral("年");
    auto* every = new QLabel(QStringLiteral("每 %1 ").arg(s._cdInterval) + unit);
    every->setObjectName(QStringLiteral("countdown_interval_text"));
    every->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(scheme().onSurface)));
    row->addWidget(every);
    row->addStretch(1);
    auto* stepper = new CountdownStepper(engine(), s._cdInterval, 99, _accent, [this](int value) {
      _state._cdInterval = value;
      edited();
    });
    stepper->setObjectName(QStringLiteral("countdown_interval"));
    row->addWidget(stepper);
    static_cast<QVBoxLayout*>(interval->layout())->addLayout(row);
    v->addWidget(interval);

    if (s._cdFreq == CountdownFrequency::weekly) {
      auto* weekly = card(QStringLiteral("选择每周重复日"));
      auto* days = new QHBoxLayout;
      for (int i = 0; i < 7; ++i) {
        const Weekday day = Weekday(i);
        auto* c = chip(QString::fromUtf16(kWeekdayShort[i]), s._cdWeekdays.contains(day), [this, day] {
          _state.chooseWeekday(day);
          edited();
        }, 0, true);
        c->setObjectName(QStringLiteral("countdown_weekday_%1").arg(i + 1));
        days->addWidget(c);
        if (i < 6) days->addStretch(1);
      }
      static_cast<QVBoxLayout*>(weekly->layout())->addLayout(days);
      v->addWidget(weekly);
    }

    if (s._cdFreq == CountdownFrequency::monthly) {
      auto* monthly = card(QStringLiteral("每月规则"));
      auto* mv = static_cast<QVBoxLayout*>(monthly->layout());
      if (!lunar) {
        OvSegmentedControl::Config config;
        config.height = OvSelectorStyle::formHeight;
        auto* mode = new OvSegmentedControl(
            engine(), {{true, QStringLiteral("按日期")}, {false, QStringLiteral("按星期")}}, s._cdByMonthDay,
            [this](const QVariant& v) {
              _state._cdByMonthDay = v.toBool();
              edited();
            },
            config);
        mode->setObjectName(QStringLiteral("countdown_monthly_mode"));
        mv->addWidget(mode);
      }
      if (s._cdByMonthDay || lunar) {
        auto* grid = new QGridLayout;
        grid->setSpacing(6);
        const int last = lunar ? 30 : 31;
        for (int day = 1; day <= last; ++day) {
          const QString label = lunar ? SpecialEventRows::lunarDayShortName(day) : QString::number(day);
          auto* c = chip(label, s._cdMonthDays.contains(day), [this, day] {
            _state.chooseMonthDay(day);
            edited();
          }, 40);
          c->setObjectName(QStringLiteral("countdown_month_day_%1").arg(day));
          grid->addWidget(c, (day - 1) / 7, (day - 1) % 7);
        }
        if (!lunar) {
          auto* c = chip(QStringLiteral("最后一天"), s._cdMonthDays.contains(-1), [this] {
            _state.chooseMonthDay(-1);
            edited();
          });
          c->setObjectName(QStringLiteral("countdown_month_day_last"));
          grid->addWidget(c, 4, 3, 1, 4);
        }
        mv->addLayout(grid);
      } else {
        QList<OvChoiceChipOption> weeks;
        QList<int> numbers{1, 2, 3, 4, -1};
        if (!numbers.contains(s._cdWeekNumber)) numbers << s._cdWeekNumber;
        for (int n : numbers) weeks << OvChoiceChipOption{n, weekNumberLabel(n), std::nullopt, _accent};
        auto* group = new OvChoiceChipGroup(engine(), weeks, s._cdWeekNumber, [this](const QVariant& v) {
          _state._cdWeekNumber = v.toInt();
          edited();
        });
        OvChoiceChipGroup::Options o;
        o.minHeight = Utils::isPhoneLayout(window()->width()) ? 44 : 36;
        group->setGroupOptions(o);
        group->setObjectName(QStringLiteral("countdown_week_number"));
        mv->addWidget(group);
        auto* weekdays = new QComboBox;
        weekdays->setObjectName(QStringLiteral("countdown_monthly_weekday"));
        for (int i = 0; i < 7; ++i) weekdays->addItem(QStringLiteral("星期") + QString::fromUtf16(kWeekdayShort[i]), i);
        weekdays->setCurrentIndex(int(s._cdWeekday));
        connect(weekdays, &QComboBox::activated, this, [this](int index) {
          _state._cdWeekday = Weekday(index);
          edited();
        });
        auto* shell = new OvDropdownShell(engine(), weekdays);
        shell->setHeight(38);
        mv->addWidget(shell);
      }
      v->addWidget(monthly);
    }

    // End.
    auto* hasEnd = new OvBoolControl(engine(), s._cdHasEnd, [this](bool on) {
      _state.setHasEnd(on);
      edited();
    });
    hasEnd->setActiveColor(_accent);
    hasEnd->setObjectName(QStringLiteral("countdown_has_end"));
    auto* end = card(QStringLiteral("结束条件"), QStringLiteral("可按次数或截止日期结束"), hasEnd);
    auto* ev = static_cast<QVBoxLayout*>(end->layout());
    if (s._cdHasEnd) {
      auto* byCount = new QHBoxLayout;
      // The app's radio marks in the countdown's accent, each with its word beside it.
      const auto endMark = [this, &s](CountdownEndType type, const QString& word, const QString& name, QHBoxLayout* row) {
        auto* mark = new OvRadioControl(engine(), int(type), int(s._cdEndType), [this, type](const QVariant&) {
          _state._cdEndType = type;
          edited();
        });
        mark->setActiveColor(_accent);
        mark->setObjectName(name);
        mark->setAccessibleName(word);
        row->addWidget(mark);
        auto* label = new QLabel(word);
        label->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(scheme().onSurface)));
        row->addWidget(label);
      };
      endMark(CountdownEndType::count, QStringLiteral("重复"), QStringLiteral("countdown_end_count"), byCount);
      auto* count = new CountdownStepper(engine(), s._cdCount, 999, _accent, [this](int value) {
        _state._cdCount = value;
        edited();
      });
      count->setObjectName(QStringLiteral("countdown_count"));
      byCount->addWidget(count);
      auto* times = new QLabel(QStringLiteral("次"));
      times->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(scheme().onSurface)));
      byCount->addWidget(times);
      byCount->addStretch(1);
      ev->addLayout(byCount);
      auto* byDate = new QHBoxLayout;
      endMark(CountdownEndType::until, QStringLiteral("截止"), QStringLiteral("countdown_end_until"), byDate);
      auto* untilButton = new OvButton(engine(), OvButton::Kind::outlined,
                                       s._cdUntil ? s._formatUntilDate(*s._cdUntil) : QStringLiteral("选择截止日"));
      untilButton->setObjectName(QStringLiteral("countdown_until_button"));
      untilButton->setEnabled(s._cdEndType == CountdownEndType::until);
      connect(untilButton, &QPushButton::clicked, this, &CountdownRepeatPanel::pickUntil);
      byDate->addWidget(untilButton);
      byDate->addStretch(1);
      ev->addLayout(byDate);
    }
    v->addWidget(end);
  }
  _column->addWidget(_content);
}

void CountdownRepeatPanel::pickUntil() {
  Utils::playVibration();
  QPointer<CountdownRepeatPanel> self(this);
  if (!_state.untilPickerIsLunar()) {
    const DateTime initial = _state._cdUntil.value_or(_state.today());
    DatePickerService::showSolar(engine(), this, initial, [self](int y, int m, int d) {
      if (!self) return;
      self->_state._cdUntil = DateTime::local(y, m, d);
      self->edited();
    });
    return;
  }
  DateInfo initial;
  if (_state._cdUntil) {
    const auto lunar = LunarHelper::solarToLunar(_state._cdUntil->year(), _state._cdUntil->month(), _state._cdUntil->day());
    if (lunar) initial = DateInfo{lunar->year, std::abs(lunar->month), lunar->day, true, lunar->isLeap()};
  } else {
    const DateTime now = _state.today();
    initial = DateInfo{now.year(), now.month(), now.day(), false, false};
  }
  DatePicker::show(engine(), this, initial, [self](const DateInfo& picked) {
    if (!self) return;
    const auto solar = CreateSpecialEventWidgetState::_toSolarDateTime(picked);
    if (!solar) return;
    self->_state._cdUntil = *solar;
    self->edited();
  }, PickerDateType::all);
}
