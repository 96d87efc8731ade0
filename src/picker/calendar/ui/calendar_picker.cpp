#include "picker/calendar/ui/calendar_picker.h"

#include "calendar/month_view/day_widget.h"
#include "common/color_ops.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "picker/ui/picker_presenter.h"
#include "picker/ui/year_month_picker.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

// The painted 7 × 6 day grid under a weekday row.
class CalendarPickerGrid final : public OvWidget {
 public:
  static constexpr int kCell = 44;
  static constexpr int kHeader = 28;

  CalendarPickerGrid(Engine& engine, CalendarPicker& picker) : OvWidget(engine), _picker(picker) {
    setFixedSize(kCell * 7, kHeader + kCell * 6);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    const CalendarPickerModel& m = _picker.model();
    static const char16_t* const names[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
    p.setFont(uiFont(12));
    p.setPen(s.onSurfaceVariant);
    for (int c = 0; c < 7; ++c) p.drawText(QRectF(c * kCell, 0, kCell, kHeader), Qt::AlignCenter, QString::fromUtf16(names[c]));
    const auto cells = m.cells();
    const DateInfo& sel = m.selectedSolar();
    for (int i = 0; i < 42; ++i) {
      const CalendarPickerCell& cell = cells[size_t(i)];
      const QRectF r((i % 7) * kCell + 2, kHeader + (i / 7) * kCell + 2, kCell - 4, kCell - 4);
      const bool selected = cell.year == sel.year && cell.month == sel.month && cell.day == sel.day;
      if (selected) ovpaint::roundedRect(p, r, 10, s.primary);
      QColor main = selected ? s.onPrimary : s.onSurface;
      QColor minor = selected ? colorops::at(s.onPrimary, 0.85) : s.onSurfaceVariant;
      if (!cell.inShownMonth && !selected) {
        main = colorops::at(main, 0.35);
        minor = colorops::at(minor, 0.35);
      }
      // As the month grid writes a day: the holiday, festival or solar term
      // before the lunar day, and the rest or work mark in the corner.
      const DayCellFacts facts = DayWidget::facts(engine(), cell.year, cell.month, cell.day);
      const QString big = m.lunarMode() ? cell.lunarText : QString::number(cell.day);
      const QString small = m.lunarMode() ? QString::number(cell.day) : facts.strLunar;
      p.setFont(uiFont(m.lunarMode() ? (big.size() > 2 ? 11.5 : 13) : 15, selected ? 600 : 400));
      p.setPen(main);
      p.drawText(r.adjusted(0, 2, 0, -r.height() / 2 + 4), Qt::AlignHCenter | Qt::AlignBottom, big);
      p.setFont(uiFont(small.size() > 3 ? 8.5 : 10));
      QColor subtitle = minor;
      if (facts.isFestival && !m.lunarMode() && !selected) subtitle = s.primary;
      if (!cell.inShownMonth && !selected) subtitle = colorops::at(subtitle, 0.35);
      p.setPen(subtitle);
      p.drawText(r.adjusted(-1, r.height() / 2 + 1, 1, 0), Qt::AlignHCenter | Qt::AlignTop, small);
      if (!facts.workState.isEmpty()) {
        const WorkMarkColours mark = DayWidget::workMarkColours(s, facts.workState);
        p.setFont(uiFont(8, 600));
        p.setPen(selected ? s.onPrimary : (cell.inShownMonth ? mark.text : colorops::at(mark.text, 0.35)));
        p.drawText(QRectF(r.right() - 11, r.top() + 1, 10, 10), Qt::AlignCenter, facts.workState);
      }
    }
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPointF pos = e->position();
    if (pos.y() < kHeader) return;
    const int col = int(pos.x() / kCell);
    const int row = int((pos.y() - kHeader) / kCell);
    if (col < 0 || col > 6 || row < 0 || row > 5) return;
    Utils::playVibration();
    const auto cell = _picker.model().cells()[size_t(row * 7 + col)];
    _picker.select(cell.year, cell.month, cell.day);
  }

 private:
  CalendarPicker& _picker;
};

namespace {

void calendarPickerLabelStyle(QLabel* label, const QFont& font, const QColor& color) {
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

}  // namespace

CalendarPicker::CalendarPicker(Engine& engine, const DateTime& initial, PickerDateType pickerDateType,
                               bool initIsLunar, std::function<void(int, int, int)> onSelectCallback,
                               std::function<void(const DateInfo&)> onSelectDateInfoCallback, QWidget* parent)
    : OvWidget(engine, parent),
      _model(initial.year(), initial.month(), initial.day(), pickerDateType == PickerDateType::lunar || initIsLunar),
      _onSelect(std::move(onSelectCallback)),
      _onSelectDateInfo(std::move(onSelectDateInfoCallback)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The header: the calendar switch, what is picked, and the way back to today.
  auto* header = new QHBoxLayout;
  if (pickerDateType == PickerDateType::all) {
    _switch = new OvSegmentedControl(
        engine, {{false, QStringLiteral("公历")}, {true, QStringLiteral("农历")}}, _model.lunarMode(),
        [this](const QVariant& v) {
          _model.setLunarMode(v.toBool());
          refresh();
        });
    _switch->setAccessibleName(QStringLiteral("历法切换"));
  }
  _summary = new QLabel;
  _summary->setAlignment(Qt::AlignCenter);
  calendarPickerLabelStyle(_summary, uiFont(14, 600), scheme().primary);
  _today = new OvButton(engine, OvButton::Kind::tonal, QStringLiteral("今天"));
  _today->setFontSize(13);
  _today->setMinimumSize(48, 36);
  _today->setToolTip(QStringLiteral("返回今天"));
  connect(_today, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    const DateTime now = DateTime::now(this->engine().clock());
    _model.goToday(DateInfo{now.year(), now.month(), now.day()});
    refresh();
  });
  // Equal boxes on both sides keep the summary centred.
  auto* left = new QWidget;
  auto* right = new QWidget;
  auto* leftRow = new QHBoxLayout(left);
  auto* rightRow = new QHBoxLayout(right);
  leftRow->setContentsMargins(0, 0, 0, 0);
  rightRow->setContentsMargins(0, 0, 0, 0);
  if (_switch) leftRow->addWidget(_switch);
  leftRow->addStretch(1);
  rightRow->addStretch(1);
  rightRow->addWidget(_today);
  const int side = std::max(_switch ? _switch->sizeHint().width() : 0, _today->sizeHint().width());
  left->setFixedWidth(side);
  right->setFixedWidth(side);
  _sideWidth = side;
  header->addWidget(left);
  header->addWidget(_summary, 1);
  header->addWidget(right);
  column->addLayout(header);
  // A summary too wide for the row between the two boxes gets a line of its own.
  _summaryBelow = new QLabel;
  _summaryBelow->setAlignment(Qt::AlignCenter);
  calendarPickerLabelStyle(_summaryBelow, uiFont(14, 600), scheme().primary);
  _summaryBelow->hide();
  column->addWidget(_summaryBelow);

  auto* top = new QHBoxLayout;
  auto* prev = OvAppBarActionButton::icon(engine, OvIcon::chevronLeft, [this] { moveMonth(-1); }, QStringLiteral("上个月"));
  auto* next = OvAppBarActionButton::icon(engine, OvIcon::chevronRight, [this] { moveMonth(1); }, QStringLiteral("下个月"));
  _title = new OvButton(engine, OvButton::Kind::text, {});
  _title->setFontSize(16);
  _title->setColors(std::nullopt, scheme().onSurface);
  _title->setToolTip(QString());
  connect(_title, &QPushButton::clicked, this, [this] { openYearMonthPicker(); });
  top->addStretch(1);
  top->addWidget(prev);
  top->addWidget(_title);
  top->addWidget(next);
  top->addStretch(1);
  column->addLayout(top);
  _grid = new CalendarPickerGrid(engine, *this);
  column->addWidget(_grid, 0, Qt::AlignHCenter);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  actions->addWidget(_cancel);
  actions->addWidget(_confirm);
  column->addLayout(actions);
  connect(_cancel, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    if (_closed) return;
    _closed = true;
    if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
  });
  connect(_confirm, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    if (_closed) return;
    _closed = true;
    const DateInfo picked = _model.result();
    const DateInfo& day = _model.selectedSolar();
    // This picker reports first and then closes.
    if (_onSelectDateInfo) _onSelectDateInfo(picked);
    else if (_onSelect) _onSelect(day.year, day.month, day.day);
    if (auto* d = OvModalDialog::of(this)) d->closeWith(true);
  });
  refresh();
}

QWidget* CalendarPicker::grid() const { return _grid; }

QLabel* CalendarPicker::summaryLabel() const { return _summaryBelow->isVisibleTo(this) ? _summaryBelow : _summary; }

void CalendarPicker::moveMonth(int delta) {
  _model.moveMonth(delta);
  refresh();
}

void CalendarPicker::select(int year, int month, int day) {
  _model.select(year, month, day);
  refresh();
}

void CalendarPicker::openYearMonthPicker() {
  Utils::playVibration();
  QPointer<CalendarPicker> self(this);
  auto* card = new YearMonthPickerContent(engine(), DateTime::local(_model.shownYear(), _model.shownMonth()),
                                          [self](int year, int month) {
                                            if (!self) return;
                                            self->_model.showMonth(year, month);
                                            self->refresh();
                                          });
  auto* popup = new OvModalDialog(engine(), this, card, {});
  popup->setBarrierColor(Qt::transparent);
  popup->open();
}

void CalendarPicker::refresh() {
  _title->setText(_model.title());
  const QString compact = _model.summary(false);
  // The room between the two side boxes: as laid out, else as the sizes say.
  const int room = _summary->width() > 0 && isVisible() ? _summary->width() : std::max(width(), 360) - 2 * _sideWidth - 16;
  const bool fits = QFontMetrics(_summary->font()).horizontalAdvance(compact) <= room;
  QLabel* shown = fits ? _summary : _summaryBelow;
  _summary->setText(fits ? compact : QString());
  _summaryBelow->setText(fits ? QString() : compact);
  _summaryBelow->setVisible(!fits);
  shown->setToolTip(_model.summary(true));
  shown->setAccessibleName(_model.summary(true));
  if (_switch) _switch->setValue(_model.lunarMode());
  const DateTime now = DateTime::now(engine().clock());
  _today->setVisible(_model.offToday(DateInfo{now.year(), now.month(), now.day()}));
  _grid->update();
}

OvModalDialog* CalendarPicker::show(Engine& engine, QWidget* context, const DateTime& initial, bool initIsLunar,
                                    std::function<void(int, int, int)> onSelectCallback,
                                    std::function<void(const DateInfo&)> onSelectDateInfoCallback,
                                    PickerDateType pickerDateType) {
  DateTime start = initial;
  if (start.year() < 1) start = DateTime::now(engine.clock());
  auto* picker = new CalendarPicker(engine, start, pickerDateType, initIsLunar, std::move(onSelectCallback),
                                    std::move(onSelectDateInfoCallback));
  if (PickerPresenter::isPhoneLayout(context))
    return PickerPresenter::showSheet(engine, context, picker, picker->sizeHint().height() + 8);
  return PickerPresenter::showCard(engine, context, picker, 360);
}
