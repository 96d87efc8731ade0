#include "date_tools/ui/date_calc_controls.h"

#include "common/ui/accessible_role.h"

#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/setting_rows.h"
#include "date_tools/calc_date.h"
#include "date_tools/date_calc_hooks.h"
#include "date_tools/date_work_calendar.h"
#include "engine/engine.h"
#include "picker/ui/date_picker_service.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The logical width: the width divided by the text scale (1 here: the app has
// no text-size factor beyond its fonts).
double dateCalcLogicalWidth(const QWidget* w) { return w->width(); }


}  // namespace

void copyDateCalculation(Engine& engine, QWidget* context, const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QPointer<QWidget> guard(context);
  const bool ok = clipboard != nullptr;
  if (ok) clipboard->setText(text);
  if (!guard || !guard->isVisible()) return;
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  if (ok) feedback.success(context, QStringLiteral("已复制"));
  else feedback.error(context, QStringLiteral("复制失败，请重试"));
}

void openCalculatedDate(Engine& engine, QWidget* context, const DateTime& date) {
  const auto& open = engine.get<DateCalcHooks>().openCalendarDate;
  if (!open || !open(DateTime::local(date.year(), date.month(), date.day())))
    engine.get<AdaptiveOperationFeedback>().show(context, QStringLiteral("请在主窗口中打开日历"));
}

void leaveDateToolPage(QWidget* page) {
  Utils::playVibration();
  if (auto* nav = OvNavigator::of(page); nav && nav->canPop() && nav->top() == page) nav->pop();
  else if (auto* dialog = OvModalDialog::of(page)) dialog->closeWith(std::nullopt);
}

OvAppBarActionButton* dateToolLeaveButton(Engine& engine, QWidget* page) {
  auto* button = OvAppBarActionButton::icon(engine, OvIcon::close, [page] { leaveDateToolPage(page); },
                                            QStringLiteral("关闭"));
  // Asked once the page has been placed: a dialog's first page or a pushed one.
  QTimer::singleShot(0, button, [page, button] {
    if (auto* nav = OvNavigator::of(page); nav && nav->canPop() && nav->top() == page)
      button->setIconAndTooltip(OvIconSource(QStringLiteral("arrow_back")), QStringLiteral("返回"));
  });
  return button;
}

// ---- DateCalcText -------------------------------------------------------------

DateCalcText::DateCalcText(Engine& engine, double size, int weight, DateCalcTextRole role, const QString& text,
                           QWidget* parent)
    : OvTabularLabel(text, parent), _engine(engine), _role(role) {
  setTabularFigures(false);
  setFont(engine.get<ThemeProvider>().font(size, weight));
  setWordWrap(true);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &DateCalcText::applyTheme);
  applyTheme();
}

void DateCalcText::setRole(DateCalcTextRole role) {
  _role = role;
  applyTheme();
}

void DateCalcText::applyTheme() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  QColor c = s.onSurface;
  switch (_role) {
    case DateCalcTextRole::primary: c = DateCalcCard::primaryInk(s); break;
    case DateCalcTextRole::secondary: c = s.onSurfaceVariant; break;
    case DateCalcTextRole::onSurface: c = s.onSurface; break;
    case DateCalcTextRole::error: c = s.error; break;
  }
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  setPalette(p);
}

DateCalcIcon::DateCalcIcon(Engine& engine, const OvIconSource& icon, int size, DateCalcTextRole role, QWidget* parent)
    : OvWidget(engine, parent), _icon(icon), _role(role) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DateCalcIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QColor color = _role == DateCalcTextRole::primary     ? DateCalcCard::primaryInk(s)
                       : _role == DateCalcTextRole::secondary ? s.onSurfaceVariant
                       : _role == DateCalcTextRole::error     ? s.error
                                                              : s.onSurface;
  paintOvIcon(p, _icon, QRectF(rect()), color);
}

// ---- Cards, headings, fields, pairs ------------------------------------------

DateCalcCard::DateCalcCard(Engine& engine, bool highlighted, QWidget* parent)
    : OvWidget(engine, parent), _highlighted(highlighted), _body(new QVBoxLayout(this)) {
  _body->setContentsMargins(16, 14, 16, 14);
  _body->setSpacing(10);
  setObjectName(highlighted ? QStringLiteral("date-calc-card-highlighted") : QStringLiteral("date-calc-card"));
}

QColor DateCalcCard::fill(const ColorScheme& s, bool highlighted) {
  const QColor surface = s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface;
  return highlighted ? colorops::mix(surface, s.primary, s.isDark() ? 0.16 : 0.08) : surface;
}

QColor DateCalcCard::primaryInk(const ColorScheme& s) {
  return colorops::readableOn(colorops::readableOn(s.primary, fill(s, true)), fill(s, false));
}

void DateCalcCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QColor surface = fill(s, false);
  p.setPen(QPen(_highlighted ? colorops::mix(surface, s.primary, 0.3) : s.outlineVariant, 0.8));
  p.setBrush(fill(s, _highlighted));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

DateCalcHeading::DateCalcHeading(Engine& engine, const QString& title, const QList<QWidget*>& actions, QWidget* parent)
    : OvWidget(engine, parent), _actions(actions) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  _row = new QHBoxLayout;
  _row->setSpacing(4);
  _title = new DateCalcText(engine, 15, 600, DateCalcTextRole::onSurface, title);
  _title->setWordWrap(false);
  _row->addWidget(_title, 1);
  _actionRow = new QHBoxLayout;
  _actionRow->setSpacing(4);
  _actionRow->addStretch(1);
  for (QWidget* a : actions) _row->addWidget(a);
  column->addLayout(_row);
  column->addLayout(_actionRow);
}

void DateCalcHeading::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  const bool wrap = !_actions.isEmpty() && dateCalcLogicalWidth(this) < 260;
  QHBoxLayout* target = wrap ? _actionRow : _row;
  for (QWidget* a : _actions)
    if (target->indexOf(a) < 0) target->addWidget(a);
}

OvAppBarActionButton* dateCalcAction(Engine& engine, const OvIconSource& icon, const QString& label,
                                     std::function<void()> onPressed) {
  auto* button = OvAppBarActionButton::icon(
      engine, icon,
      [onPressed = std::move(onPressed)] {
        Utils::playVibration();
        onPressed();
      },
      label, {.density = OvAppBarActionDensity::compact});
  button->setAccessibleName(label);
  return button;
}

DateCalcField::DateCalcField(Engine& engine, const QString& label, QWidget* child, QWidget* parent)
    : OvWidget(engine, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new DateCalcText(engine, 12, 500, DateCalcTextRole::secondary, label));
  column->addWidget(child);
}

DateCalcPair::DateCalcPair(Engine& engine, QWidget* first, QWidget* second, double breakpoint, int firstFlex,
                           int secondFlex, QWidget* parent)
    : OvWidget(engine, parent),
      _first(first),
      _second(second),
      _breakpoint(breakpoint),
      _firstFlex(firstFlex),
      _secondFlex(secondFlex) {
  first->setParent(this);
  second->setParent(this);
  place(true);
}

void DateCalcPair::place(bool sideBySide) {
  if (_layout && _sideBySide == sideBySide) return;
  _sideBySide = sideBySide;
  delete _layout;
  if (sideBySide) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->addWidget(_first, _firstFlex, Qt::AlignTop);
    row->addWidget(_second, _secondFlex, Qt::AlignTop);
    _layout = row;
  } else {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addWidget(_first);
    column->addWidget(_second);
    _layout = column;
  }
  _layout->setContentsMargins(0, 0, 0, 0);
}

void DateCalcPair::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  place(dateCalcLogicalWidth(this) >= _breakpoint);
}

// ---- Metrics, badges, errors, dividers ---------------------------------------

DateCalcMetric::DateCalcMetric(Engine& engine, const QString& label, bool emphasised, const OvIconSource& icon,
                               const QString& unit, double minHeight, QWidget* parent)
    : OvWidget(engine, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  _label = new DateCalcText(engine, 12, 500, DateCalcTextRole::secondary, label);
  if (icon.isNone()) {
    column->addWidget(_label);
  } else {
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(4);
    _icon = new DateCalcIcon(engine, icon, 14, DateCalcTextRole::secondary);
    labelRow->addWidget(_icon, 0, Qt::AlignVCenter);
    labelRow->addWidget(_label, 1);
    column->addLayout(labelRow);
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  _value = new DateCalcText(engine, emphasised ? 28 : 20, emphasised ? 700 : 600,
                            emphasised ? DateCalcTextRole::primary : DateCalcTextRole::onSurface);
  _value->setWordWrap(false);
  _value->setTabularFigures(true);
  _value->setMinimumHeight(int(minHeight));
  row->addWidget(_value, 0, Qt::AlignBottom);
  if (!unit.isEmpty()) row->addWidget(new DateCalcText(engine, 13, 500, DateCalcTextRole::secondary, unit), 0, Qt::AlignBottom);
  row->addStretch(1);
  column->addLayout(row);
}

void DateCalcMetric::setLabel(const QString& label) { _label->setText(label); }
void DateCalcMetric::setValue(const QString& value) { _value->setText(value); }
QString DateCalcMetric::valueText() const { return _value->text(); }
QString DateCalcMetric::labelText() const { return _label->text(); }

DateCalcBadge::DateCalcBadge(Engine& engine, const QString& text, DateCalcBadgeTone tone, QWidget* parent)
    : OvWidget(engine, parent), _text(text), _tone(tone) {
  setFont(uiFont(12, 500));
  setAccessibleName(text);
}

void DateCalcBadge::setText(const QString& text) {
  _text = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

QColor DateCalcBadge::toneColor(DateCalcBadgeTone tone, bool dark) {
  switch (tone) {
    case DateCalcBadgeTone::blue: return QColor::fromRgba(dark ? 0xFF9CC5FF : 0xFF285FA8);
    case DateCalcBadgeTone::teal: return QColor::fromRgba(dark ? 0xFF80D5CC : 0xFF19716A);
    case DateCalcBadgeTone::amber: return QColor::fromRgba(dark ? 0xFFE8C480 : 0xFF876018);
    case DateCalcBadgeTone::purple: return QColor::fromRgba(dark ? 0xFFCAB2ED : 0xFF76529D);
  }
  return {};
}

QSize DateCalcBadge::sizeHint() const { return {fontMetrics().horizontalAdvance(_text) + 20, 26}; }

void DateCalcBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = scheme().isDark();
  const QColor c = toneColor(_tone, dark);
  const QColor surface = scheme().surface;
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::mix(surface, c, dark ? 0.14 : 0.08));
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setPen(c);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, _text);
}

DateCalcWorkDetails::DateCalcWorkDetails(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  for (const DateCalcBadgeTone tone :
       {DateCalcBadgeTone::blue, DateCalcBadgeTone::teal, DateCalcBadgeTone::amber, DateCalcBadgeTone::purple})
    _badges.append(new DateCalcBadge(engine, {}, tone, this));
  new QGridLayout(this);
  layout()->setContentsMargins(0, 0, 0, 0);
  static_cast<QGridLayout*>(layout())->setSpacing(8);
  place();
}

void DateCalcWorkDetails::setSummary(const DateWorkSummary& s) {
  _badges[0]->setText(QStringLiteral("统计 %1 天").arg(s.totalDays));
  _badges[1]->setText(QStringLiteral("周末 %1 天").arg(s.weekendDays));
  _badges[2]->setText(QStringLiteral("放假 %1 天").arg(s.holidayDays));
  _badges[3]->setText(QStringLiteral("补班 %1 天").arg(s.makeupWorkdays));
}

QStringList DateCalcWorkDetails::texts() const {
  QStringList out;
  for (const DateCalcBadge* b : _badges) out.append(b->text());
  return out;
}

void DateCalcWorkDetails::place() {
  const double w = dateCalcLogicalWidth(this);
  const int columns = w >= 520 ? 4 : w >= 240 ? 2 : 1;
  if (columns == _columns) return;
  _columns = columns;
  auto* grid = static_cast<QGridLayout*>(layout());
  for (DateCalcBadge* b : _badges) grid->removeWidget(b);
  for (int i = 0; i < _badges.size(); ++i) grid->addWidget(_badges[i], i / columns, i % columns);
  for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void DateCalcWorkDetails::resizeEvent(QResizeEvent* event) {
  OvWidget::resizeEvent(event);
  place();
}

DateCalcErrorCard::DateCalcErrorCard(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("date-calc-error"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  _text = new DateCalcText(engine, 14, 500, DateCalcTextRole::error);
  column->addWidget(_text);
  markLiveRegion(this);
}

void DateCalcErrorCard::setMessage(const QString& message) {
  if (message == _text->text()) return;
  _text->setText(message);
  setAccessibleName(message);
  // A live region: the new message is read out.
  if (!message.isEmpty()) announceLiveRegion(this);
}

QString DateCalcErrorCard::message() const { return _text->text(); }

void DateCalcErrorCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  p.setPen(QPen(s.outlineVariant, 0.8));
  p.setBrush(s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

DateCalcDivider::DateCalcDivider(Engine& engine, QWidget* parent) : OvWidget(engine, parent) { setFixedHeight(9); }

void DateCalcDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(scheme().outlineVariant, 1));
  p.drawLine(QPointF(0, 4.5), QPointF(width(), 4.5));
}

// ---- Date button ---------------------------------------------------------------

DateCalcDateButton::DateCalcDateButton(Engine& engine, const QString& label,
                                       std::function<void(const DateTime&)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _onChanged(std::move(onChanged)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleRole(this, QAccessible::Button, [this] { open(); });
  setAccessibleName(label);
  setAccessibleDescription(QStringLiteral("选择日期"));
  setMinimumHeight(40);
  setFont(uiFont(15, 600));
}

void DateCalcDateButton::setDate(const DateTime& date) {
  _date = CalcDate::civil(date);
  update();
}

void DateCalcDateButton::setLunarDisplay(bool lunar) {
  _lunarDisplay = lunar;
  update();
}

QString DateCalcDateButton::dateText() const {
  if (_lunarDisplay)
    if (const auto l = CalcDate::lunar(_date))
      return QString::number(l->getYear()) + QStringLiteral("年 ") + l->getMonthInChinese() + QStringLiteral("月") +
             CalcDate::lunarDayName(l->getDay());
  return CalcDate::isoDate(_date);
}

void DateCalcDateButton::select(const DateTime& day) {
  if (!CalcDate::supported(day)) {
    engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("请选择 1900—2100 年内的日期"));
    return;
  }
  if (_onChanged) _onChanged(CalcDate::civil(day));
}

void DateCalcDateButton::open() {
  Utils::playVibration();
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  const QPointer<DateCalcDateButton> self(this);
  const auto lunar = CalcDate::lunar(_date);
  if (_lunarInput && lunar) {
    DateInfo initial;
    if (_lunarDisplay) {
      initial = {lunar->getYear(), std::abs(lunar->getMonth()), lunar->getDay(), true, lunar->getMonth() < 0};
    } else {
      initial = {_date.year(), _date.month(), _date.day(), false, false};
    }
    DatePickerService::showAll(engine(), this, initial, [self](const DateInfo& info) {
      if (!self) return;
      if (!info.isLunar) return self->select(DateTime::utc(info.year, info.month, info.day));
      // A lunar pick that has no Gregorian day (a leap month the year lacks) is refused, never thrown.
      const auto day = CalcDate::fromLunar(info.year, info.isLeapMonth ? -info.month : info.month, info.day);
      if (day) self->select(*day);
      else self->engine().get<AdaptiveOperationFeedback>().show(self, QStringLiteral("请选择 1900—2100 年内的日期"));
    });
    return;
  }
  DatePickerService::showSolar(engine(), this, DateTime::local(_date.year(), _date.month(), _date.day()),
                               [self](int year, int month, int day) {
                                 if (self) self->select(DateTime::utc(year, month, day));
                               });
}

void DateCalcDateButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  // The fields' input surface over the card, so it reads as one of them.
  const QColor fill = OvPanelColors::inputSurface(s, DateCalcCard::fill(s, false));
  p.setPen(showFocusRing() ? QPen(s.primary, 1.5) : Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
  p.setPen(s.onSurface);
  p.setFont(font());
  p.drawText(rect().adjusted(12, 0, -32, 0), Qt::AlignVCenter | Qt::AlignLeft, dateText());
  paintOvIcon(p, OvIcon::chevronDown, QRectF(width() - 28, height() / 2.0 - 8, 16, 16), s.onSurfaceVariant);
}

void DateCalcDateButton::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) open();
}

void DateCalcDateButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    open();
    return;
  }
  OvWidget::keyPressEvent(event);
}

// ---- Segments, pickers, options ------------------------------------------------

OvSegmentedControl* dateCalcSegments(Engine& engine, const QList<OvSegmentedOption>& options, const QVariant& value,
                                     std::function<void(const QVariant&)> onChanged) {
  OvSegmentedControl::Config config;
  config.expand = true;
  config.height = 36;
  config.style = OvSegmentedStyle::raised;
  return new OvSegmentedControl(engine, options, value, std::move(onChanged), config);
}

OvPickerButton* dateCalcPicker(Engine& engine, const QString& label, const QString& key,
                               const QList<OvPickerItem>& items, std::function<void(const QString&)> onSelected,
                               double width) {
  auto* picker = new OvPickerButton(engine, label, items, key, std::move(onSelected));
  OvPickerButton::Options options;
  options.menuWidth = width;
  options.maxWidth = width;
  options.height = 32;
  picker->setOptions(options);
  return picker;
}

QWidget* dateCalcOption(Engine& engine, const QString& title, OvPickerButton* picker) {
  SettingRowStyle style;
  style.padding = QMargins(0, 0, 0, 0);
  return new SettingOptionTile(engine, title, {}, picker, {}, style);
}

// ---- Amount field ----------------------------------------------------------------

DateCalcAmountField::DateCalcAmountField(Engine& engine, const QString& accessibleLabel, const QString& suffix,
                                         QWidget* parent)
    : QLineEdit(parent), _engine(engine), _suffix(suffix) {
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), this));
  setMaxLength(6);
  setPlaceholderText(QStringLiteral("0"));
  setAccessibleName(accessibleLabel);
  setToolTip(QStringLiteral("↑↓ 调整，按住 Shift 每次调整 10"));
  setMinimumHeight(40);
  styleOvLineEdit(engine, this);
  if (!suffix.isEmpty()) setTextMargins(0, 0, 24, 0);
  connect(this, &QLineEdit::textEdited, this, &DateCalcAmountField::amountEdited);
  connect(this, &QLineEdit::returnPressed, this, [this] { clearFocus(); });
}

void DateCalcAmountField::setAmount(const QString& text) {
  if (text != this->text()) setText(text);
}

void DateCalcAmountField::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    Utils::playVibration();
    const int step = (key == Qt::Key_Up ? 1 : -1) * ((event->modifiers() & Qt::ShiftModifier) ? 10 : 1);
    bool ok = false;
    const qint64 n = text().toLongLong(&ok);
    setText(QString::number(std::clamp<qint64>((ok ? n : 0) + step, 0, 999'999)));
    setCursorPosition(int(text().size()));
    Q_EMIT amountEdited(text());
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void DateCalcAmountField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (_suffix.isEmpty()) return;
  QPainter p(this);
  p.setPen(_engine.get<ThemeProvider>().scheme().onSurfaceVariant);
  p.setFont(font());
  p.drawText(rect().adjusted(0, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight, _suffix);
}

// ---- Body ------------------------------------------------------------------------

DateCalcBody::DateCalcBody(Engine& engine, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(16, 8, 16, 16);
  auto* column = new QWidget;
  column->setMaximumWidth(720);
  _column = new QVBoxLayout(column);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(12);
  _column->addStretch(1);
  centre->addWidget(column, 1, Qt::AlignTop);
  _scroll = makeSettingsScroll(engine, content);
  outer->addWidget(_scroll);
}

void DateCalcBody::addSection(QWidget* section) { _column->insertWidget(_column->count() - 1, section); }
