#include "picker/ui/calendar/calendar_picker.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_grid/ui/month_view.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "picker/ui/picker_presenter.h"
#include "picker/ui/year_month_picker.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// A vertical scroller as tall as its content wants; the dialog's bounds shrink it.
class CalendarPickerScroller final : public QScrollArea {
 public:
  CalendarPickerScroller(Engine& engine, QWidget* content) {
    setFrameShape(QFrame::NoFrame);
    styleOvScrollBars(engine, this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
  }
  QSize sizeHint() const override { return widget()->sizeHint(); }
  QSize minimumSizeHint() const override { return QSize(widget()->minimumSizeHint().width(), 0); }
};

// The navigator's title: the month in view on one line, scaled down to fit,
// with a small drop-down arrow after it.
class CalendarPickerTitle final : public QAbstractButton {
 public:
  explicit CalendarPickerTitle(Engine& engine) : _engine(engine) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(44);
  }
  static constexpr double kArrow = 18;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.onSurface, isDown() ? 0.10 : 0.06));
      p.drawRoundedRect(QRectF(rect()).adjusted(0, 4, 0, -4), 8, 8);
    }
    QFont font = _engine.get<ThemeProvider>().font(15, 600);
    const double room = std::max(1.0, width() - kArrow - 10);
    double w = QFontMetricsF(font).horizontalAdvance(text());
    if (w > room) {
      font.setPixelSize(std::max(8, int(std::floor(font.pixelSize() * room / w))));
      w = QFontMetricsF(font).horizontalAdvance(text());
    }
    const double left = (width() - w - kArrow - 2) / 2;
    p.setFont(font);
    p.setPen(s.onSurface);
    p.drawText(QRectF(left, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    paintOvIcon(p, OvIconSource(QStringLiteral("arrow_drop_down")), QRectF(left + w + 2, (height() - kArrow) / 2, kArrow, kArrow), s.onSurfaceVariant);
  }
  void enterEvent(QEnterEvent* e) override {
    update();
    QAbstractButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    update();
    QAbstractButton::leaveEvent(e);
  }

 private:
  Engine& _engine;
};

void calendarPickerLabelStyle(QLabel* label, const QFont& font, const QColor& color) {
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

// Widths of header texts: at their size, weight 600.
double calendarPickerTextWidth(const ThemeProvider& theme, const QString& text, double size) {
  return QFontMetricsF(theme.font(size, 600)).horizontalAdvance(text);
}

// The grid's sizes for an available width W: a row may not be lower than the
// number and subtitle need, and two digits must fit a column.
struct CalendarPickerGridSizes {
  double rowHeight, monthHeaderHeight, dayTextSize;
  QSizeF dayCellSize;
  double boxHeight;
};

CalendarPickerGridSizes calendarPickerGridSizes(const ThemeProvider& theme, double W) {
  CalendarPickerGridSizes g{};
  g.rowHeight = std::max({44.0, 16 * 1.4 + 11 * 1.4 + 12, W / 7});
  g.monthHeaderHeight = std::max(32.0, 16 * 1.3 + 8);
  const double digits = QFontMetricsF(theme.font(16)).horizontalAdvance(QStringLiteral("88"));
  const double f = digits > 0 ? std::min(1.0, (W / 7 - 6) / digits) : 1.0;
  g.dayTextSize = 16 * f;
  const double side = std::max(40.0, 16 * f + 11 + 8);
  g.dayCellSize = QSizeF(std::min(W / 7 - 4, std::max(side, digits + 4)), side);
  g.boxHeight = 6 * g.rowHeight + MonthView::weekdayRowHeight + g.monthHeaderHeight;
  return g;
}

}  // namespace

CalendarPicker::CalendarPicker(Engine& engine, const DateTime& initial, PickerDateType pickerDateType,
                               bool initIsLunar, std::function<void(int, int, int)> onSelectCallback,
                               std::function<void(const DateInfo&)> onSelectDateInfoCallback, int width,
                               QWidget* parent)
    : OvWidget(engine, parent),
      _model(initial.year(), initial.month(), initial.day(), pickerDateType == PickerDateType::lunar || initIsLunar),
      _onSelect(std::move(onSelectCallback)),
      _onSelectDateInfo(std::move(onSelectDateInfoCallback)),
      _events(std::make_unique<EventManager>(engine, EventManager::Options{.isTemp = true})),
      _todos(std::make_unique<TodoManager>(engine, TodoManager::Options{.isTemp = true})),
      _innerWidth(width - 2 * kPadding) {
  setFixedWidth(width);
  const ThemeProvider& theme = themes();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(0);

  // Header: the calendar switch, what is picked, and the way back to today.
  if (pickerDateType == PickerDateType::all) {
    OvSegmentedControl::Config config;
    config.height = std::max(44.0, 13 * 1.4 + 16);
    config.minSegmentWidth = 52;
    config.segmentPadding = 12;
    config.fontSize = 13;
    _switch = new OvSegmentedControl(
        engine, {{false, QStringLiteral("公历")}, {true, QStringLiteral("农历")}}, _model.lunarMode(),
        [this](const QVariant& v) {
          Utils::playVibration();
          _model.setLunarMode(v.toBool());
          refresh();
        },
        config);
    _switch->setAccessibleName(QStringLiteral("历法切换"));
  }
  _summary = new QLabel;
  _summary->setAlignment(Qt::AlignCenter);
  calendarPickerLabelStyle(_summary, uiFont(14, 600), scheme().primary);
  _today = new OvButton(engine, OvButton::Kind::tonal, QStringLiteral("今天"));
  _today->setFontSize(13);
  _today->setRadius(17);
  _today->setPadding(6, 12);
  _today->setFixedSize(int(std::ceil(std::max(calendarPickerTextWidth(theme, QStringLiteral("今天"), 13) + 24, 48.0))), 36);
  _today->setToolTip(QStringLiteral("返回今天"));
  connect(_today, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    const DateTime now = DateTime::now(this->engine().clock());
    _model.goToday(DateInfo{now.year(), now.month(), now.day()});
    rebuildGrid();
    refresh();
  });
  // Equal boxes on both sides keep the summary centred.
  auto* header = new QWidget;
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(8);
  auto* left = new QWidget;
  auto* right = new QWidget;
  left->setObjectName(QStringLiteral("calendar_picker_left"));
  right->setObjectName(QStringLiteral("calendar_picker_right"));
  auto* leftRow = new QHBoxLayout(left);
  auto* rightRow = new QHBoxLayout(right);
  leftRow->setContentsMargins(0, 0, 0, 0);
  rightRow->setContentsMargins(0, 0, 0, 0);
  if (_switch) leftRow->addWidget(_switch);
  leftRow->addStretch(1);
  rightRow->addStretch(1);
  rightRow->addWidget(_today);
  headerRow->addWidget(left);
  headerRow->addWidget(_summary, 1);
  headerRow->addWidget(right);
  column->addWidget(header);
  // A summary too wide for the row between the two boxes gets a line of its own.
  _summaryBelow = new QLabel;
  _summaryBelow->setAlignment(Qt::AlignCenter);
  calendarPickerLabelStyle(_summaryBelow, uiFont(14, 600), scheme().primary);
  _summaryBelow->hide();
  column->addSpacing(4);
  column->addWidget(_summaryBelow);
  column->addSpacing(4);

  // The navigator and the grid, scrolling when the window is too low for them.
  auto* body = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(0);
  _navigator = new QWidget;
  auto* navRow = new QHBoxLayout(_navigator);
  navRow->setContentsMargins(0, 0, 0, 0);
  navRow->setSpacing(0);
  OvAppBarActionOptions chevron;
  chevron.buttonSize = 44;
  _prev = OvAppBarActionButton::icon(engine, OvIcon::chevronLeft, [this] { moveMonth(-1); }, QStringLiteral("上个月"), chevron);
  _next = OvAppBarActionButton::icon(engine, OvIcon::chevronRight, [this] { moveMonth(1); }, QStringLiteral("下个月"), chevron);
  _title = new CalendarPickerTitle(engine);
  connect(_title, &QAbstractButton::clicked, this, [this] { openYearMonthPicker(); });
  navRow->addWidget(_prev);
  navRow->addWidget(_title, 1);
  navRow->addWidget(_next);
  bodyColumn->addWidget(_navigator, 0, Qt::AlignHCenter);
  bodyColumn->addSpacing(8);
  _gridBox = new QWidget;
  auto* gridLayout = new QVBoxLayout(_gridBox);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  const CalendarPickerGridSizes sizes = calendarPickerGridSizes(theme, _innerWidth);
  _gridBox->setFixedSize(_innerWidth, int(std::ceil(sizes.boxHeight)));
  bodyColumn->addWidget(_gridBox);
  column->addWidget(new CalendarPickerScroller(engine, body), 1);
  column->addSpacing(8);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  _cancel->setFontSize(14);
  _cancel->setMinimumSize(64, 44);
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  _confirm->setFontSize(14);
  _confirm->setRadius(12);
  _confirm->setMinimumSize(68, 44);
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
  rebuildGrid();
  refresh();
}

CalendarPicker::~CalendarPicker() {
  // The grid refers to the temporary stores: it goes first.
  delete _grid;
  _grid = nullptr;
}

QLabel* CalendarPicker::summaryLabel() const { return _summaryBelow->isVisibleTo(this) ? _summaryBelow : _summary; }

OvModalDialog* CalendarPicker::yearMonthOverlay() const { return _overlay && _overlay->isVisible() ? _overlay.data() : nullptr; }

void CalendarPicker::moveMonth(int delta) {
  Utils::playVibration();
  for (int i = 0; i < std::abs(delta); ++i) delta > 0 ? _grid->onNext() : _grid->onPrevious();
}

void CalendarPicker::select(int year, int month, int day) {
  _model.select(year, month, day);
  const DateInfo& picked = _model.selectedSolar();
  _grid->jumpToDate(picked.year, picked.month, picked.day);
  refresh();
}

void CalendarPicker::setRange(const PickerDateRange& range) {
  _model.setRange(range);
  rebuildGrid();
  refresh();
}

void CalendarPicker::rebuildGrid() {
  delete _grid;
  const DateInfo& picked = _model.selectedSolar();
  const CalendarPickerGridSizes sizes = calendarPickerGridSizes(themes(), _innerWidth);
  MonthView::Options o;
  o.initialDate = DateTime::local(_model.gridYear(), _model.gridMonth(), 1);
  o.initialSelectedDate = DateTime::local(picked.year, picked.month, picked.day);
  o.eventManager = _events.get();
  o.todoManager = _todos.get();
  o.isPreview = true;
  o.enableScrollSnap = false;
  o.showEvent = false;
  o.showWeekNumbers = false;
  o.enableRangeCreate = false;
  o.enableScale = false;
  o.enableSelectDay = true;
  o.monthHeaderHeight = sizes.monthHeaderHeight;
  o.monthHeaderTextSize = 16;
  o.weekTextSize = 12;
  o.descTextSize = 11;
  o.workTextSize = 8;
  o.weekNumberTextSize = 8;
  o.dayTextSize = sizes.dayTextSize;
  o.dayCellSize = sizes.dayCellSize;
  _grid = new MonthView(engine(), o, _gridBox);
  _gridBox->layout()->addWidget(_grid);
  connect(_grid, &MonthView::daySelected, this, [this](int year, int month, int day) {
    if (!_model.isSelectable(year, month, day)) {  // outside the range: back to the picked day
      const DateInfo& picked = _model.selectedSolar();
      return _grid->jumpToDate(picked.year, picked.month, picked.day);
    }
    _model.select(year, month, day);
    refresh();
  });
  connect(_grid, &MonthView::monthChanged, this, [this](int year, int month) {
    _model.showMonth(year, month);
    refresh();
  });
}

void CalendarPicker::openYearMonthPicker() {
  // Anchored at the title: without a laid-out title there is nothing to anchor to.
  if (!_title->isVisible() || _title->width() <= 0) return;
  Utils::playVibration();
  QPointer<CalendarPicker> self(this);
  auto* content = new YearMonthPickerContent(engine(), DateTime::local(_model.shownYear(), _model.shownMonth()),
                                             [self](int year, int month) {
                                               if (!self) return;
                                               self->_model.jumpToMonth(year, month);
                                               self->rebuildGrid();
                                               self->refresh();
                                             });
  // The jumper draws its own card; the box around it only centres it.
  constexpr int pad = 12;
  auto* card = new QWidget;
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(pad, 0, pad, 0);
  cardColumn->addWidget(new CalendarPickerScroller(engine(), content));
  auto* overlay = new OvModalDialog(engine(), this, card, {});
  overlay->setAccessibleName(QStringLiteral("yearMonthPicker"));
  overlay->setBarrierColor(Qt::transparent);
  overlay->setCardBounds(QMargins(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  QPointer<QAbstractButton> title(_title);
  YearMonthOverlayLayout layout;
  layout.preferredWidth = std::max(280, YearMonthPickerContent::kWidth + 2 * pad);
  overlay->setCardPlacement([overlay, title, layout](const QSize& area, const QSize& wanted) mutable {
    if (title) layout.anchor = QRect(overlay->mapFromGlobal(title->mapToGlobal(QPoint(0, 0))), title->size());
    return layout.place(area, wanted.height());
  });
  _overlay = overlay;
  overlay->open();
  // It fades in while sliding down from 5 % of its height above its place.
  if (animationMs(150) <= 0) return;
  auto* fade = new QGraphicsOpacityEffect(card);
  fade->setOpacity(0);
  card->setGraphicsEffect(fade);
  const QPoint end = card->pos();
  auto* entrance = new QVariantAnimation(card);
  entrance->setDuration(150);
  entrance->setEasingCurve(QEasingCurve::OutCubic);
  entrance->setStartValue(0.0);
  entrance->setEndValue(1.0);
  connect(entrance, &QVariantAnimation::valueChanged, card, [card, fade, end](const QVariant& v) {
    const double t = v.toDouble();
    fade->setOpacity(t);
    card->move(end.x(), end.y() - int(std::lround((1 - t) * 0.05 * card->height())));
  });
  connect(entrance, &QVariantAnimation::finished, card, [card] { card->setGraphicsEffect(nullptr); });
  entrance->start(QAbstractAnimation::DeleteWhenStopped);
}

void CalendarPicker::refresh() {
  const ThemeProvider& theme = themes();
  const DateTime now = DateTime::now(engine().clock());
  const bool todayShown = _model.offToday(DateInfo{now.year(), now.month(), now.day()});
  _today->setVisible(todayShown);
  const double segment = std::max(calendarPickerTextWidth(theme, QStringLiteral("农历"), 13) + 24, 52.0);
  const double todayWidth = std::max(calendarPickerTextWidth(theme, QStringLiteral("今天"), 13) + 24, 48.0);
  _sideWidth = int(std::ceil(std::max(_switch ? 2 * segment + 4 : 0.0, todayShown ? todayWidth : 0.0)));
  for (auto* box : {findChild<QWidget*>(QStringLiteral("calendar_picker_left")),
                    findChild<QWidget*>(QStringLiteral("calendar_picker_right"))})
    box->setFixedWidth(_sideWidth);
  const QString compact = _model.summary(false);
  const double room = _innerWidth - 2.0 * _sideWidth - 16;
  const bool fits = QFontMetricsF(theme.font(14, 600)).horizontalAdvance(compact) <= room;
  QLabel* shown = fits ? _summary : _summaryBelow;
  _summary->setText(fits ? compact : QString());
  _summaryBelow->setText(fits ? QString() : compact);
  _summaryBelow->setVisible(!fits);
  _summary->parentWidget()->setVisible(fits || _switch || todayShown);
  for (QLabel* label : {_summary, _summaryBelow}) {
    label->setToolTip(label == shown ? _model.summary(true) : QString());
    label->setAccessibleName(label == shown ? _model.summary(true) : QString());
  }
  if (_switch) _switch->setValue(_model.lunarMode());
  // The navigator: as wide as its title needs, within the row.
  const QString title = _model.title();
  _title->setText(title);
  _title->setAccessibleName(title + QStringLiteral("，选择年月"));
  const double titleWidth = calendarPickerTextWidth(theme, title, 15);
  _navigator->setFixedWidth(int(std::ceil(std::min<double>(_innerWidth, titleWidth + 116))));
}

OvModalDialog* CalendarPicker::show(Engine& engine, QWidget* context, const DateTime& initial, bool initIsLunar,
                                    std::function<void(int, int, int)> onSelectCallback,
                                    std::function<void(const DateInfo&)> onSelectDateInfoCallback,
                                    PickerDateType pickerDateType, std::optional<PickerDateRange> range,
                                    double cornerRadius) {
  DateTime start = initial;
  if (start.year() < 1) {
    const int year = DateTime::now(engine.clock()).year();
    start = DateTime::local(year, initial.month(), std::min(initial.day(), CalendarManager::getMonthDays(year, initial.month())));
  }
  if (PickerPresenter::isPhoneLayout(context)) {
    auto* picker = new CalendarPicker(engine, start, pickerDateType, initIsLunar, std::move(onSelectCallback),
                                      std::move(onSelectDateInfoCallback), context->window()->width());
    if (range) picker->setRange(*range);
    return PickerPresenter::showSheet(engine, context, picker, picker->sizeHint().height() + 8, 20);
  }
  auto* picker = new CalendarPicker(engine, start, pickerDateType, initIsLunar, std::move(onSelectCallback),
                                    std::move(onSelectDateInfoCallback));
  if (range) picker->setRange(*range);
  auto* dialog = PickerPresenter::showCard(engine, context, picker, kWidth, cornerRadius, {}, QMargins());
  dialog->setCardMaxHeightFraction(0.9);
  return dialog;
}
