#include "calendar/holiday/ui/holiday_edit_page.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "calendar/calendar_manager.h"
#include "calendar/holiday/holiday_date_check.h"
#include "calendar/holiday/holiday_manager.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_tween.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/engine.h"
#include "picker/ui/date_picker.h"
#include "utils/color_ops.h"

#include <algorithm>

#include <QBoxLayout>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>

using colorops::at;

namespace {


int tabIndexOf(HolidayType type) {
  for (int i = 0; i < 3; ++i)
    if (kHolidayTabTypes[i] == type) return i;
  return 0;
}


// A small painted icon.
class Glyph final : public QWidget {
 public:
  Glyph(OvIcon icon, std::function<QColor()> color, int size, QWidget* parent = nullptr)
      : QWidget(parent), _icon(icon), _color(std::move(color)) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintOvIcon(p, _icon, rect(), _color());
  }

 private:
  OvIcon _icon;
  std::function<QColor()> _color;
};

// The fill of a section's card (the fields lie on it).
QColor sectionCardFill(const ColorScheme& s) { return s.isDark() ? at(s.surfaceContainerLow, 0.9) : s.surface; }

// A flat rounded card around a section.
class SectionCard final : public QWidget {
 public:
  SectionCard(HolidayEditPage* page) : _page(page) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const ColorScheme& s = _page->scheme();
    ovpaint::roundedRect(p, rect(), 12, sectionCardFill(s),
                         at(s.outlineVariant, s.isDark() ? 0.5 : 0.8), 1);
  }

 private:
  HolidayEditPage* _page;
};

}  // namespace

HolidayEditPage::HolidayEditPage(Engine& engine, std::optional<HolidayItem> holiday, bool isDialog, QWidget* parent)
    : OvWidget(engine, parent), _holiday(std::move(holiday)), _isDialog(isDialog) {
  // Start values from the holiday (a new one starts on today's month and day).
  const QDate today = QDateTime::fromMSecsSinceEpoch(engine.clock().nowMillis()).date();
  if (_holiday) {
    _selectedType = _holiday->type == HolidayType::remember ? HolidayType::solar : _holiday->type;
    _priority = _holiday->priority;
    if (_holiday->type == HolidayType::variation) {
      _month = (_holiday->year >= 1 && _holiday->year <= 12) ? _holiday->year : today.month();
      _weekOfMonth = (_holiday->month >= 1 && _holiday->month <= 5) ? _holiday->month : 1;
      _weekday = _holiday->day == 0 ? 7 : (_holiday->day >= 1 && _holiday->day <= 6 ? _holiday->day : 1);
      _day = 1;
    } else {
      _month = _holiday->month;
      _day = _holiday->day;
    }
  } else {
    _month = today.month();
    _day = today.day();
  }

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Header: "取消", the title, "保存".
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("holiday_edit_header"));
  header->setFixedHeight(48);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(8, 0, 8, 0);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  cancel->setColors(std::nullopt, scheme().onSurfaceVariant);
  auto* title = new QLabel(_holiday ? QStringLiteral("编辑节日") : QStringLiteral("添加节日"));
  title->setObjectName(QStringLiteral("holiday_edit_title"));
  title->setAlignment(Qt::AlignCenter);
  _captions << title;
  _save = new OvButton(engine, OvButton::Kind::text, QStringLiteral("保存"));
  _save->setDefault(true);
  _save->setAutoDefault(true);
  hl->addWidget(cancel);
  hl->addWidget(title, 1);
  hl->addWidget(_save);
  outer->addWidget(header);
  connect(cancel, &QPushButton::clicked, this, [this] { close(false); });
  connect(_save, &QPushButton::clicked, this, &HolidayEditPage::saveHoliday);

  // Sections in a scrolling area.
  auto* scroll = new QScrollArea;
  styleOvScrollBars(engine, scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 14, 16, 16);
  column->setSpacing(10);
  if (!isReadOnlyVariation()) {
    _typeTabs = new OvTabController(3, tabIndexOf(_selectedType), this);
    _typeBar = new StyledTabBar(engine, _typeTabs, {QStringLiteral("公历"), QStringLiteral("农历"), QStringLiteral("动态")});
    column->addWidget(_typeBar, 0, Qt::AlignHCenter);
    connect(_typeTabs, &OvTabController::indexChanged, this, [this](int index) {
      if (kHolidayTabTypes[index] != _selectedType) {
        _selectedType = kHolidayTabTypes[index];
        refreshDateInput();
      }
    });
  }
  column->addWidget(buildSectionCard(buildNameFields()));
  column->addWidget(buildSectionLabel(QStringLiteral("日期设定")));
  column->addWidget(buildSectionCard(buildDateInput()));
  column->addWidget(buildSectionLabel(QStringLiteral("节日优先级")));
  column->addWidget(buildSectionCard(buildPrioritySlider()));
  column->addStretch();
  scroll->setWidget(body);
  if (isDialog) scroll->setMaximumHeight(460);
  outer->addWidget(scroll, 1);

  setTabOrder(_nameField, _shortNameField);
  refreshDateInput();
  applyStyle();
  _nameField->setFocus();
}

HolidayEditPage::~HolidayEditPage() = default;

OvModalDialog* HolidayEditPage::open(Engine& engine, QWidget* context, std::optional<HolidayItem> holiday,
                                     bool isDialog, std::function<void(bool)> done, int dialogWidth) {
  auto* card = new OvDialogCard(engine, isDialog ? 16 : 0);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new HolidayEditPage(engine, std::move(holiday), isDialog, card);
  layout->addWidget(page);
  auto* dialog = new OvModalDialog(engine, context, card, [done](std::optional<QVariant> r) {
    if (done) done(r && r->toBool());
  });
  if (isDialog) {
    const int width = dialogWidth > 0 ? std::min(dialogWidth, context->window()->width() - 32) : 0;
    card->setMinimumWidth(width > 0 ? width : 340);
    if (width > 0)
      dialog->setCardBounds(QMargins(16, 60, 16, 60), QSize(width, 560));
    else
      dialog->setCardBounds(QMargins(80, 60, 80, 60), QSize(380, 560));
    card->setMinimumHeight(std::min(520, context->window()->height() - 120));
  } else {
    dialog->fillWindow();
  }
  dialog->open();
  page->nameField()->setFocus();
  return dialog;
}

bool HolidayEditPage::isReadOnlyVariation() const {
  return _holiday && _holiday->type == HolidayType::variation &&
         !(_holiday->year >= 1 && _holiday->year <= 12 && _holiday->month >= 1 && _holiday->month <= 5);
}

QString HolidayEditPage::dateString() const {
  if (_selectedType == HolidayType::lunar) {
    return CalendarManager::getLunarMonthInChinese(_month) + CalendarManager::getLunarDayInChinese(_day);
  }
  return QStringLiteral("%1月%2日").arg(_month).arg(_day);
}

void HolidayEditPage::setDate(int month, int day) {
  _month = month;
  _day = day;
  refreshDateInput();
}

void HolidayEditPage::setSelectedType(HolidayType type) {
  if (_typeTabs) _typeTabs->setIndex(tabIndexOf(type));
}

void HolidayEditPage::setPriority(int priority) {
  _priority = std::clamp(priority, 0, 10);
  if (_slider) _slider->setValue(_priority);
  if (_badge) _badge->setText(QString::number(_priority));
}

QLabel* HolidayEditPage::buildSectionLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setContentsMargins(4, 6, 0, 0);
  _captions << label;
  return label;
}

QWidget* HolidayEditPage::buildSectionCard(QWidget* content) {
  auto* card = new SectionCard(this);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->addWidget(content);
  _cards << card;
  return card;
}

QWidget* HolidayEditPage::buildNameFields() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto field = [this](OvIcon icon, QLineEdit* edit) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new Glyph(icon, [this] { return scheme().onSurfaceVariant; }, 18));
    row->addWidget(edit, 1);
    return row;
  };
  _nameField = new QLineEdit(_holiday ? _holiday->name : QString());
  _nameField->setPlaceholderText(QStringLiteral("节日名称"));
  _nameField->setAccessibleName(QStringLiteral("节日名称"));
  _shortNameField = new QLineEdit(_holiday ? _holiday->shortName : QString());
  _shortNameField->setPlaceholderText(QStringLiteral("短名称（选填，用于日历显示）"));
  _shortNameField->setAccessibleName(QStringLiteral("短名称"));
  column->addLayout(field(OvIcon::celebration, _nameField));
  _nameError = new QLabel;
  _nameError->setObjectName(QStringLiteral("holiday_name_error"));
  _nameError->setContentsMargins(26, 0, 0, 4);
  _nameError->hide();
  column->addWidget(_nameError);
  auto* divider = new QFrame;
  divider->setObjectName(QStringLiteral("holiday_field_divider"));
  divider->setFixedHeight(1);
  column->addWidget(divider);
  column->addLayout(field(OvIcon::shortText, _shortNameField));
  connect(_nameField, &QLineEdit::returnPressed, this, &HolidayEditPage::saveHoliday);
  connect(_shortNameField, &QLineEdit::returnPressed, this, &HolidayEditPage::saveHoliday);
  return box;
}

QWidget* HolidayEditPage::buildDateInput() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _dateStack = new QStackedWidget;

  // Solar or lunar: one row that opens the date picker.
  _dateRow = new QPushButton;
  _dateRow->setObjectName(QStringLiteral("holiday_date_row"));
  _dateRow->setCursor(Qt::PointingHandCursor);
  _dateRow->setMinimumHeight(44);
  auto* rowLayout = new QHBoxLayout(_dateRow);
  rowLayout->setContentsMargins(4, 0, 4, 0);
  rowLayout->addWidget(new Glyph(OvIcon::calendar, [this] { return scheme().primary; }, 18));
  auto* dateText = new QLabel;
  dateText->setObjectName(QStringLiteral("holiday_date_text"));
  rowLayout->addWidget(dateText, 1);
  rowLayout->addWidget(new Glyph(OvIcon::chevronRight, [this] { return scheme().onSurfaceVariant; }, 16));
  connect(_dateRow, &QPushButton::clicked, this, &HolidayEditPage::pickDate);
  _dateStack->addWidget(_dateRow);

  // Variation, editable: month, occurrence and weekday.
  auto* variation = new QWidget;
  auto* vl = new QVBoxLayout(variation);
  vl->setContentsMargins(0, 2, 0, 2);
  vl->setSpacing(8);
  auto dropdown = [this](const QString& hint, const QList<std::pair<int, QString>>& items, int current,
                         std::function<void(int)> onChange) {
    auto* combo = new QComboBox;
    combo->setPlaceholderText(hint);
    combo->setAccessibleName(hint);
    for (const auto& [value, label] : items) combo->addItem(label, value);
    combo->setCurrentIndex(combo->findData(current));
    connect(combo, &QComboBox::activated, this, [combo, onChange](int index) { onChange(combo->itemData(index).toInt()); });
    return combo;
  };
  QList<std::pair<int, QString>> months, weeks, weekdays;
  for (int m = 1; m <= 12; ++m) months.push_back({m, QString::number(m) + QStringLiteral("月")});
  for (int w = 1; w <= 5; ++w) weeks.push_back({w, QStringLiteral("第%1周").arg(w)});
  const QStringList names = {QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
                             QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六"),
                             QStringLiteral("星期日")};
  for (int d = 1; d <= 7; ++d) weekdays.push_back({d, names[d - 1]});
  _monthBox = dropdown(QStringLiteral("选择月份"), months, _month, [this](int v) { _month = v; });
  _weekBox = dropdown(QStringLiteral("第几周"), weeks, _weekOfMonth, [this](int v) { _weekOfMonth = v; });
  _weekdayBox = dropdown(QStringLiteral("星期几"), weekdays, _weekday, [this](int v) { _weekday = v; });
  auto* firstRow = new QHBoxLayout;
  firstRow->setSpacing(8);
  for (QComboBox* combo : {_monthBox, _weekBox}) {
    auto* shell = new OvDropdownShell(engine(), combo);
    shell->setFixedHeight(38);
    firstRow->addWidget(shell, 1);
  }
  vl->addLayout(firstRow);
  auto* weekdayShell = new OvDropdownShell(engine(), _weekdayBox);
  weekdayShell->setFixedHeight(38);
  vl->addWidget(weekdayShell);
  auto* tip = new QWidget;
  tip->setObjectName(QStringLiteral("holiday_variation_tip"));
  auto* tl = new QHBoxLayout(tip);
  tl->setContentsMargins(10, 8, 10, 8);
  tl->addWidget(new Glyph(OvIcon::lightbulb, [this] { return scheme().primary; }, 16));
  auto* tipText = new QLabel(QStringLiteral("例如：5月第2个星期日（母亲节）"));
  tipText->setWordWrap(true);
  _supporting << tipText;
  tl->addWidget(tipText, 1);
  vl->addWidget(tip);
  _dateStack->addWidget(variation);

  // Variation that cannot be edited: the rule in words.
  auto* readOnly = new QWidget;
  readOnly->setObjectName(QStringLiteral("holiday_readonly_rule"));
  auto* rl = new QHBoxLayout(readOnly);
  rl->setContentsMargins(10, 8, 10, 8);
  rl->addWidget(new Glyph(OvIcon::info, [this] { return scheme().primary; }, 18), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* rule = new QLabel(_holiday ? holidayRuleDescription(engine(), *_holiday) : QString());
  rule->setObjectName(QStringLiteral("holiday_rule_text"));
  rule->setWordWrap(true);
  auto* note = new QLabel(QStringLiteral("此节日使用特殊算法计算日期，不支持修改日期规则"));
  note->setWordWrap(true);
  _supporting << note;
  texts->addWidget(rule);
  texts->addWidget(note);
  rl->addLayout(texts, 1);
  _dateStack->addWidget(readOnly);

  column->addWidget(_dateStack);
  _dateError = new QLabel;
  _dateError->setObjectName(QStringLiteral("holiday_date_error"));
  _dateError->setWordWrap(true);
  _dateError->hide();
  column->addWidget(_dateError);
  return box;
}

QWidget* HolidayEditPage::buildPrioritySlider() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 2, 0, 2);
  column->setSpacing(4);
  auto* hint = new QLabel(QStringLiteral("相同日期多节日时，优先级高的优先显示"));
  hint->setWordWrap(true);
  _supporting << hint;
  column->addWidget(hint);
  auto* row = new QHBoxLayout;
  _slider = new QSlider(Qt::Horizontal);
  _slider->setRange(0, 10);
  _slider->setSingleStep(1);
  _slider->setPageStep(1);
  _slider->setTickInterval(1);
  _slider->setAccessibleName(QStringLiteral("节日优先级"));
  _slider->setMinimumHeight(24);  // the 16-pixel thumb stands out of the 4-pixel track
  _slider->setValue(std::clamp(_priority, 0, 10));
  _badge = new QLabel(QString::number(_priority));
  _badge->setObjectName(QStringLiteral("holiday_priority_badge"));
  _badge->setAlignment(Qt::AlignCenter);
  _badge->setFixedSize(30, 24);
  row->addWidget(_slider, 1);
  row->addWidget(_badge);
  column->addLayout(row);
  auto* ends = new QHBoxLayout;
  auto* low = new QLabel(QStringLiteral("低"));
  auto* high = new QLabel(QStringLiteral("高"));
  _supporting << low << high;
  ends->addWidget(low);
  ends->addStretch();
  ends->addWidget(high);
  ends->addSpacing(38);
  column->addLayout(ends);
  connect(_slider, &QSlider::valueChanged, this, [this](int v) {
    _priority = v;  // whole steps only
    _badge->setText(QString::number(v));
  });
  return box;
}

void HolidayEditPage::refreshDateInput() {
  if (isReadOnlyVariation()) _dateStack->setCurrentIndex(2);
  else if (_selectedType == HolidayType::variation) _dateStack->setCurrentIndex(1);
  else _dateStack->setCurrentIndex(0);
  if (auto* text = findChild<QLabel*>(QStringLiteral("holiday_date_text"))) text->setText(dateString());
  for (int i = 0; i < _dateStack->count(); ++i)
    _dateStack->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                         i == _dateStack->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  // The input resizes to its contents with an ease-in-out of 220 ms (at once the first time).
  const int target = dateInputTargetHeight();
  if (!_dateHeight) {
    _dateHeight = new OvTween(this, [this] { _dateStack->setFixedHeight(qRound(_dateHeight->value())); },
                              QEasingCurve::InOutCubic);
    _dateHeight->jumpTo(target);
    _dateStack->setFixedHeight(target);
  } else if (target != qRound(_dateHeight->target())) {
    _dateHeight->animateTo(target, animationMs(220));
  }
  if (_monthBox) _monthBox->setCurrentIndex(_monthBox->findData(std::clamp(_month, 1, 12)));
  _dateError->hide();
}

int HolidayEditPage::dateInputHeight() const { return _dateStack->height(); }

int HolidayEditPage::dateInputTargetHeight() const {
  const QWidget* shown = _dateStack->currentWidget();
  return std::max(shown->sizeHint().height(), shown->minimumHeight());
}

void HolidayEditPage::pickDate() {
  DateInfo info;
  info.year = QDateTime::fromMSecsSinceEpoch(engine().clock().nowMillis()).date().year();
  info.month = std::clamp(_month, 1, 12);
  info.day = std::max(1, _day);
  info.isLunar = _selectedType == HolidayType::lunar;
  QPointer<HolidayEditPage> self(this);
  DatePicker::show(
      engine(), this, info,
      [self](const DateInfo& picked) {
        if (self) self->setDate(picked.month, picked.day);  // the year and leap flag are not used
      },
      info.isLunar ? PickerDateType::lunar : PickerDateType::solar, PickerFormatType::md);
}

void HolidayEditPage::saveHoliday() {
  const QString name = _nameField->text().trimmed();
  if (name.isEmpty()) {
    _nameError->setText(QStringLiteral("请输入节日名称"));
    _nameError->show();
    _nameField->setFocus();
    return;
  }
  _nameError->hide();
  if (!isReadOnlyVariation() && _selectedType != HolidayType::variation) {
    if (auto error = holidayDateError(_selectedType, _month, _day)) {
      _dateError->setText(*error);
      _dateError->show();
      return;
    }
  }
  _dateError->hide();
  const QString shortName = _shortNameField->text().trimmed();
  HolidayItem item;
  item.id = _holiday ? _holiday->id : 0;
  item.type = _selectedType;
  item.name = name;
  item.shortName = shortName.isEmpty() ? name : shortName;
  if (isReadOnlyVariation()) {
    item.type = HolidayType::variation;
    item.year = _holiday->year;
    item.month = _holiday->month;
    item.day = _holiday->day;
  } else if (_selectedType == HolidayType::variation) {
    item.year = _month;
    item.month = _weekOfMonth;
    item.day = _weekday == 7 ? 0 : _weekday;
  } else {
    item.year = 0;
    item.month = _month;
    item.day = _day;
  }
  item.lunar = _selectedType == HolidayType::lunar;
  item.priority = _priority;
  item.enable = true;  // saving switches a disabled holiday back on
  item.isStar = _holiday && _holiday->isStar;

  auto& manager = engine().get<HolidayManager>();
  const bool isNew = !_holiday;
  const HolidayResult result = isNew ? manager.create(item) : manager.update(item);
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  if (!result.ok) {
    feedback.error(this, QStringLiteral("保存失败: ") + result.error);
    return;
  }
  QWidget* window = this->window();
  close(true);
  feedback.success(window, isNew ? QStringLiteral("节日已创建") : QStringLiteral("节日已更新"));
}

void HolidayEditPage::close(bool saved) {
  if (auto* d = OvModalDialog::of(this)) d->closeWith(saved ? std::optional<QVariant>(true) : std::nullopt);
}

void HolidayEditPage::themeChanged() {
  applyStyle();
  update();
}

void HolidayEditPage::applyStyle() {
  const ColorScheme& s = scheme();
  auto& themes = this->themes();
  auto setColor = [](QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
  };
  for (QLabel* c : _captions) {
    c->setFont(themes.font(c->objectName() == QLatin1String("holiday_edit_title") ? 16 : 13, 600));
    setColor(c, c->objectName() == QLatin1String("holiday_edit_title") ? s.onSurface : at(s.onSurface, 0.62));
  }
  for (QLabel* l : _supporting) {
    l->setFont(themes.font(12));
    setColor(l, at(s.onSurface, 0.55));
  }
  for (QLineEdit* e : {_nameField, _shortNameField}) {
    e->setFont(themes.font(15));
    e->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 10px 2px; }"));
    setOvFieldInk(e, s, colorops::opaque(colorops::over(sectionCardFill(s), s.surface)));
  }
  if (auto* divider = findChild<QFrame*>(QStringLiteral("holiday_field_divider")))
    divider->setStyleSheet(QStringLiteral("background: %1; margin-left: 26px;").arg(colorops::css(at(s.outlineVariant, 0.6))));
  for (QLabel* e : {_nameError, _dateError}) {
    e->setFont(themes.font(12));
    setColor(e, s.error);
  }
  // Its focus mark is the shared one, shown for the keyboard's focus only.
  _dateRow->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; }"
                                         "QPushButton:hover { background: %1; }")
                              .arg(colorops::css(at(s.primary, 0.06))));
  if (auto* text = findChild<QLabel*>(QStringLiteral("holiday_date_text"))) {
    text->setFont(themes.font(15, 500));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colorops::css(s.onSurface)));
  }
  if (auto* rule = findChild<QLabel*>(QStringLiteral("holiday_rule_text"))) {
    rule->setFont(themes.font(14, 500));
    setColor(rule, s.onSurface);
  }
  for (const QString& name : {QStringLiteral("holiday_variation_tip"), QStringLiteral("holiday_readonly_rule")})
    if (auto* box = findChild<QWidget*>(name)) {
      box->setAttribute(Qt::WA_StyledBackground);
      box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }").arg(name, colorops::css(at(s.primary, 0.08))));
    }
  _badge->setFont(themes.font(13, 600));
  _badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px;")
                            .arg(colorops::css(at(s.primary, 0.12)), colorops::css(s.primary)));
  _slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                                        "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                        "QSlider::handle:horizontal { background: %2; width: 16px; height: 16px;"
                                        " margin: -6px 0; border-radius: 8px; }")
                             .arg(colorops::css(at(s.onSurface, 0.12)), colorops::css(s.primary)));
  if (auto* header = findChild<QWidget*>(QStringLiteral("holiday_edit_header"))) {
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#holiday_edit_header { border-bottom: 1px solid %1; }")
                              .arg(colorops::css(at(s.outlineVariant, 0.6))));
  }
}

void HolidayEditPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = scheme();
  // The page sits on the secondary container; as a dialog on the opaque surface.
  if (_isDialog) ovpaint::roundedRect(p, rect(), 16, colorops::opaque(s.surface));
  else p.fillRect(rect(), OvPanelColors::mobileHeaderPanel(s));
}
