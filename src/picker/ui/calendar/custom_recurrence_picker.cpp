#include "picker/ui/calendar/custom_recurrence_picker.h"

#include "common/ui/common_dialog.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "picker/ui/calendar/picker_option_row.h"
#include "picker/ui/calendar/recurrence_skip_options.h"
#include "picker/ui/date_picker_service.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>

// --- NumberSpinner ---

NumberSpinner::NumberSpinner(Engine& engine, int value, int maximum, std::function<void(int)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _value(value), _maximum(maximum), _onChanged(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _minus = new QPushButton(QStringLiteral("−"));
  _plus = new QPushButton(QStringLiteral("+"));
  _field = new QLineEdit;
  _field->setAlignment(Qt::AlignCenter);
  _field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _field));
  _field->setFont(uiFont(15, 700));
  _field->setFixedSize(40, 40);
  _field->installEventFilter(this);
  const ColorScheme& s = scheme();
  const QString pill = QStringLiteral("background:%1; color:%2; border:none;")
                           .arg(colorops::css(colorops::mix(s.surface, s.onSurface, 0.08)), colorops::css(s.onSurface));
  for (auto* b : {_minus, _plus}) {
    b->setFixedSize(36, 40);
    b->setFont(uiFont(18, 600));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{%1}QPushButton:disabled{color:%2;}")
                         .arg(pill, colorops::css(colorops::at(s.onSurface, 0.3))));
  }
  _minus->setStyleSheet(_minus->styleSheet() + QStringLiteral("QPushButton{border-top-left-radius:20px;border-bottom-left-radius:20px;}"));
  _plus->setStyleSheet(_plus->styleSheet() + QStringLiteral("QPushButton{border-top-right-radius:20px;border-bottom-right-radius:20px;}"));
  _field->setStyleSheet(pill);
  row->addWidget(_minus);
  row->addWidget(_field);
  row->addWidget(_plus);
  connect(_minus, &QPushButton::clicked, this, [this] { step(-1); });
  connect(_plus, &QPushButton::clicked, this, [this] { step(1); });
  connect(_field, &QLineEdit::returnPressed, this, &NumberSpinner::commit);
  sync();
}

void NumberSpinner::setValue(int value) {
  _value = value;
  sync();
}

void NumberSpinner::setMaximum(int maximum) {
  _maximum = maximum;
  sync();
}

void NumberSpinner::step(int delta) {
  const int next = std::clamp(_value + delta, 1, _maximum);
  if (next == _value) return;
  Utils::playVibration();
  _value = next;
  sync();
  if (_onChanged) _onChanged(next);
}

void NumberSpinner::commit() {
  const int next = CustomRecurrenceModel::commitSpinnerText(_field->text(), _maximum);
  const bool changed = next != _value;
  _value = next;
  _field->setText(QString::number(next));
  sync();
  if (changed && _onChanged) _onChanged(next);
}

void NumberSpinner::sync() {
  _minus->setEnabled(_value > 1);
  _plus->setEnabled(_value < _maximum);
  if (!_field->hasFocus()) _field->setText(QString::number(_value));
}

bool NumberSpinner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field) {
    if (event->type() == QEvent::FocusOut) commit();
    if (event->type() == QEvent::FocusIn) QMetaObject::invokeMethod(_field, &QLineEdit::selectAll, Qt::QueuedConnection);
  }
  return OvWidget::eventFilter(watched, event);
}

// --- CustomRecurrencePicker ---

namespace customrecurrenceui {
const QStringList kWeekdayChips{"一", "二", "三", "四", "五", "六", "日"};
const QStringList kWeekdayNames{"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};

QPushButton* chip(const ColorScheme& s, const QString& text, int size, QFont font) {
  auto* b = new QPushButton(text);
  b->setCheckable(true);
  b->setFixedSize(text.size() > 2 ? size * 2 + 6 : size, size);
  b->setFont(font);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:%5px;}"
                                  "QPushButton:checked{background:%3;color:%4;}")
                       .arg(colorops::css(colorops::mix(s.surface, s.onSurface, 0.08)), colorops::css(s.onSurface),
                            colorops::css(s.primary), colorops::css(s.onPrimary))
                       .arg(size / 2));
  return b;
}
}  // namespace customrecurrenceui

CustomRecurrencePicker::CustomRecurrencePicker(Engine& engine, const std::optional<EventRecurrence>& initial,
                                               bool allowDateSkip, bool preferCount, std::optional<DateTime> start,
                                               QWidget* parent)
    : OvWidget(engine, parent), _model(initial, allowDateSkip, preferCount, start, legalWorkdayLookup(engine)) {
  using namespace customrecurrenceui;
  const ColorScheme& s = scheme();
  applyPickerTextColors(engine, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  auto* scrollBody = new QWidget;
  auto* column = new QVBoxLayout(scrollBody);
  column->setContentsMargins(16, 16, 16, 4);
  column->setSpacing(10);
  auto* scroll = pickerScrollArea(this->engine(), scrollBody);
  outer->addWidget(scroll, 1);
  auto* title = new QLabel(QStringLiteral("自定义周期"));
  title->setFont(uiFont(18, 700));
  auto* subtitle = new QLabel(QStringLiteral("设置重复频率、重复时间和结束条件"));
  subtitle->setFont(uiFont(12));
  column->addWidget(title);
  column->addWidget(subtitle);

  // Frequency.
  auto* freqBody = new QVBoxLayout;
  auto* freqRow = new QHBoxLayout;
  _interval = new NumberSpinner(engine, _model.interval(), CustomRecurrenceModel::kMaxInterval, [this](int v) {
    _model.setInterval(v);
    sync();
  });
  _unit = new QComboBox;
  for (FrequencyType f : {FrequencyType::daily, FrequencyType::weekly, FrequencyType::monthly, FrequencyType::yearly})
    _unit->addItem(CustomRecurrenceModel::unitLabel(f), int(f));
  _unit->setCurrentIndex(int(_model.frequency()));
  connect(_unit, &QComboBox::activated, this, [this](int index) {
    _model.setFrequency(FrequencyType(_unit->itemData(index).toInt()));
    sync();
  });
  freqRow->addWidget(_interval);
  freqRow->addWidget(new OvDropdownShell(engine, _unit), 1);
  freqBody->addLayout(freqRow);
  _skip = new RecurrenceSkipOptions(engine, [this](bool on) {
    const EventRecurrence r = toggleRecurrenceSkip(_model.buildResult(), on, std::nullopt, legalWorkdayLookup(this->engine()));
    _model.setSkipFlags(r.skipHolidays(), r.skipAdjustedWorkdays());
    sync();
  }, RecurrenceSkipOptions::Style{13, 600, QMargins()});
  _skip->setObjectName(QStringLiteral("recurrence_skip"));
  freqBody->addWidget(_skip);
  _summary = new QLabel;
  _summary->setFont(uiFont(11));
  column->addWidget(card(QStringLiteral("重复频率"), QString(), nullptr, freqBody, _summary));

  // Weekly.
  auto* weekRow = new QHBoxLayout;
  weekRow->setSpacing(6);
  for (int i = 0; i < 7; ++i) {
    auto* c = chip(s, kWeekdayChips[i], 34, uiFont(13, 600));
    connect(c, &QPushButton::clicked, this, [this, i] {
      Utils::playVibration();
      _model.toggleWeekday(Weekday(i));
      sync();
    });
    weekRow->addWidget(c);
    _weekdayChips << c;
  }
  weekRow->addStretch(1);
  _weeklyCard = card(QStringLiteral("每周重复日"), QString(), nullptr, weekRow);
  column->addWidget(_weeklyCard);

  // Monthly.
  auto* monthBody = new QVBoxLayout;
  auto* modeRow = new QHBoxLayout;
  _monthlyMode = new OvSegmentedControl(
      engine, {{true, QStringLiteral("指定日期")}, {false, QStringLiteral("指定周几")}}, _model.byDay(),
      [this](const QVariant& byDay) {
        _model.setByDay(byDay.toBool());
        sync();
      });
  modeRow->addWidget(_monthlyMode);
  modeRow->addStretch(1);
  monthBody->addLayout(modeRow);
  _monthDayGrid = new QWidget;
  auto* grid = new QGridLayout(_monthDayGrid);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(6);
  for (int d = 1; d <= 32; ++d) {
    const int value = d == 32 ? -1 : d;
    auto* c = chip(s, d == 32 ? QStringLiteral("最后一天") : QString::number(d), 30, uiFont(12, 500));
    c->setProperty("monthDay", value);
    connect(c, &QPushButton::clicked, this, [this, value] {
      Utils::playVibration();
      _model.toggleMonthDay(value);
      sync();
    });
    grid->addWidget(c, (d - 1) / 7, (d - 1) % 7, 1, d == 32 ? 2 : 1);
    _monthDayChips << c;
  }
  monthBody->addWidget(_monthDayGrid);
  _nthRow = new QWidget;
  auto* nth = new QHBoxLayout(_nthRow);
  nth->setContentsMargins(0, 0, 0, 0);
  nth->addWidget(new QLabel(QStringLiteral("第")));
  _weekNumber = new NumberSpinner(engine, std::max(1, _model.weekNumber()), CustomRecurrenceModel::kMaxWeekNumber,
                                  [this](int v) { _model.setWeekNumber(v); sync(); });
  if (_model.weekNumber() < 1) _weekNumber->field()->setText(QString::number(_model.weekNumber()));
  nth->addWidget(_weekNumber);
  nth->addWidget(new QLabel(QStringLiteral("个")));
  _nthWeekday = new QComboBox;
  _nthWeekday->addItems(kWeekdayNames);
  _nthWeekday->setCurrentIndex(int(_model.nthWeekday()));
  connect(_nthWeekday, &QComboBox::activated, this, [this](int i) { _model.setNthWeekday(Weekday(i)); sync(); });
  nth->addWidget(new OvDropdownShell(engine, _nthWeekday), 1);
  monthBody->addWidget(_nthRow);
  _monthlyCard = card(QStringLiteral("每月规则"), QString(), nullptr, monthBody);
  column->addWidget(_monthlyCard);

  // End.
  _endSwitch = new OvBoolControl(engine, _model.endOn(), [this](bool on) { _model.setEndOn(on); sync(); });
  _endBody = new QWidget;
  auto* endRows = new QVBoxLayout(_endBody);
  endRows->setContentsMargins(0, 0, 0, 0);
  auto* countRow = new QHBoxLayout;
  _byCount = new PickerOptionRow(engine, QStringLiteral("按次数"), PickerOptionRow::Mark::leadingRadio);
  _byCount->setFixedWidth(110);
  connect(_byCount, &QAbstractButton::clicked, this, [this] { _model.setEndType(CustomRecurrenceModel::EndType::count); sync(); });
  _count = new NumberSpinner(engine, _model.count(), _model.countMaximum(), [this](int v) { _model.setCount(v); sync(); });
  countRow->addWidget(_byCount);
  countRow->addWidget(_count);
  countRow->addWidget(new QLabel(QStringLiteral("次")));
  countRow->addStretch(1);
  endRows->addLayout(countRow);
  _countHint = new QLabel(QStringLiteral("总次数包含首次。"));
  _countHint->setFont(uiFont(11));
  endRows->addWidget(_countHint);
  auto* dateRow = new QHBoxLayout;
  _byDate = new PickerOptionRow(engine, QStringLiteral("按日期"), PickerOptionRow::Mark::leadingRadio);
  _byDate->setFixedWidth(110);
  connect(_byDate, &QAbstractButton::clicked, this, [this] { _model.setEndType(CustomRecurrenceModel::EndType::until); sync(); });
  _dateButton = new OvButton(engine, OvButton::Kind::tonal, QStringLiteral("请选择"));
  connect(_dateButton, &QPushButton::clicked, this, [this] {
    QPointer<CustomRecurrencePicker> self(this);
    const DateTime initialDate = _model.endDate().value_or(DateTime::now(this->engine().clock()));
    DatePickerService::showSolar(this->engine(), this, initialDate, [self](int y, int m, int d) {
      if (!self) return;
      self->_model.setEndDate(DateTime::local(y, m, d));
      self->sync();
    });
  });
  dateRow->addWidget(_byDate);
  dateRow->addWidget(_dateButton);
  dateRow->addStretch(1);
  endRows->addLayout(dateRow);
  auto* endBody = new QVBoxLayout;
  endBody->addWidget(_endBody);
  column->addWidget(card(QStringLiteral("结束条件"), QStringLiteral("可按次数或日期结束"), _endSwitch, endBody));

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(16, 0, 16, 0);
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  buttons->addWidget(cancel);
  buttons->addWidget(_confirm);
  column->addStretch(1);
  outer->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
  });
  connect(_confirm, &QPushButton::clicked, this, &CustomRecurrencePicker::confirm);
  sync();
}

QWidget* CustomRecurrencePicker::card(const QString& title, const QString& subtitle, QWidget* trailing, QLayout* body,
                                      QWidget* underCaption) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("customRecurrenceCard"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  box->setStyleSheet(QStringLiteral("#customRecurrenceCard{background:%1;border-radius:10px;}")
                         .arg(colorops::css(colorops::mix(scheme().surface, scheme().onSurface, 0.035))));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 10, 12, 10);
  auto* head = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  auto* caption = new QLabel(title);
  caption->setFont(uiFont(13, 600));
  texts->addWidget(caption);
  if (!subtitle.isEmpty()) {
    auto* sub = new QLabel(subtitle);
    sub->setFont(uiFont(11));
    texts->addWidget(sub);
  }
  if (underCaption) texts->addWidget(underCaption);
  head->addLayout(texts, 1);
  if (trailing) head->addWidget(trailing, 0, Qt::AlignTop);
  column->setAlignment(Qt::AlignTop);
  column->addLayout(head);
  column->addLayout(body);
  return box;
}

void CustomRecurrencePicker::sync() {
  _summary->setText(_model.summary());
  _interval->setValue(_model.interval());
  _unit->setCurrentIndex(int(_model.frequency()));
  _skip->setState(_model.skipSwitch(), _model.allowDateSkip());
  _weeklyCard->setVisible(_model.frequency() == FrequencyType::weekly);
  for (int i = 0; i < _weekdayChips.size(); ++i) _weekdayChips[i]->setChecked(_model.weekdays().contains(Weekday(i)));
  _monthlyCard->setVisible(_model.frequency() == FrequencyType::monthly);
  _monthlyMode->setValue(_model.byDay());
  _monthDayGrid->setVisible(_model.byDay());
  _nthRow->setVisible(!_model.byDay());
  for (auto* c : _monthDayChips) c->setChecked(_model.monthDays().contains(c->property("monthDay").toInt()));
  _endSwitch->setValue(_model.endOn());
  _endBody->setVisible(_model.endOn());
  const bool byCount = _model.endType() == CustomRecurrenceModel::EndType::count;
  _byCount->setChecked(byCount);
  _byDate->setChecked(_model.endType() == CustomRecurrenceModel::EndType::until);
  _countHint->setVisible(byCount);
  _count->setValue(_model.count());
  _dateButton->setEnabled(_model.endType() == CustomRecurrenceModel::EndType::until);
  const auto& d = _model.endDate();
  _dateButton->setText(d ? QStringLiteral("%1-%2-%3")
                               .arg(d->year(), 4, 10, QChar(u'0'))
                               .arg(d->month(), 2, 10, QChar(u'0'))
                               .arg(d->day(), 2, 10, QChar(u'0'))
                         : QStringLiteral("请选择"));
}

void CustomRecurrencePicker::confirm() {
  _result = _model.buildResult();
  if (auto* d = OvModalDialog::of(this)) d->closeWith(QVariant(true));
}
