#include "date_tools/ui/train_ticket_calendar_page.h"

#include "calendar/calendar_manager.h"
#include "calendar/day_grid_keys.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/setting_rows.h"
#include "date_tools/train_ticket_calendar_model.h"
#include "date_tools/ui/date_calc_controls.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace ttc = train_ticket_calendar;

namespace {


QLabel* ticketLabel(OvWidget* owner, double size, int weight, const QString& text = {}) {
  auto* label = new QLabel(text);
  label->setFont(owner->uiFont(size, weight));
  return label;
}

void paintTicketLabelColor(QLabel* label, const QColor& color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

DateTime ticketToday(Engine& engine) {
  const DateTime now = DateTime::now(engine.clock());
  return DateTime::local(now.year(), now.month(), now.day());
}

}  // namespace

// ---- Opening ---------------------------------------------------------------------

int TrainTicketCalendarPage::dialogHeight(int windowHeight) { return std::clamp(windowHeight - 64, 240, 720); }

void TrainTicketCalendarPage::show(Engine& engine, QWidget* context, const DialogHost& dialogHost) {
  QWidget* window = context ? context->window() : nullptr;
  auto* page = new TrainTicketCalendarPage(engine);
  if (window && Utils::isPhoneLayout(window->width())) {
    if (OvNavigator* nav = OvNavigator::of(context)) {
      nav->push(page);
      return;
    }
  }
  dialogHost(context, page, 640, dialogHeight(window ? window->height() : 800));
}

// ---- The page --------------------------------------------------------------------

TrainTicketCalendarPage::TrainTicketCalendarPage(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("train-ticket-calendar"));
  const DateTime now = ticketToday(engine);
  const int startPage = ttc::clampedPageOf(now.year(), now.month());
  _month = ttc::dayInPage(startPage, 1);
  _selectedDay = now.day();
  _selected = ttc::dayInPage(startPage, _selectedDay);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 10, 12, 6);
  bar->addWidget(dateToolLeaveButton(engine, this));
  // One line, cut with "…" on a narrow page.
  _barTitle = new OvElidedLabel(QStringLiteral("抢票日历"), 1);
  _barTitle->setObjectName(QStringLiteral("train-ticket-title"));
  _barTitle->setFont(uiFont(17, 600));
  _barTitle->setAlignment(Qt::AlignCenter);
  bar->addWidget(_barTitle, 1);
  bar->addWidget(OvAppBarActionButton::icon(engine, QStringLiteral("settings_outlined"), [this] { openSettings(); },
                                            QStringLiteral("设置")));
  root->addLayout(bar);

  auto* content = new QWidget;
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(16, 4, 16, 16);
  auto* column = new QWidget;
  column->setMaximumWidth(640);
  auto* cards = new QVBoxLayout(column);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(12);
  centre->addWidget(column, 1, Qt::AlignTop);

  auto* calendarCard = new DateCalcCard(engine);
  QVBoxLayout* calendarLayout = calendarCard->body();
  calendarLayout->setContentsMargins(12, 12, 12, 12);
  auto* toolbar = new QHBoxLayout;
  _title = ticketLabel(this, 17, 700);
  _title->setObjectName(QStringLiteral("train-ticket-month-title"));
  toolbar->addWidget(_title, 1);
  _previous = OvAppBarActionButton::icon(engine, OvIcon::chevronLeft, [this] { moveMonth(-1); }, QStringLiteral("上个月"));
  auto* todayButton = new OvButton(engine, OvButton::Kind::text, QStringLiteral("今天"));
  connect(todayButton, &QPushButton::clicked, this, [this] { today(); });
  _next = OvAppBarActionButton::icon(engine, OvIcon::chevronRight, [this] { moveMonth(1); }, QStringLiteral("下个月"));
  toolbar->addWidget(_previous);
  toolbar->addWidget(todayButton);
  toolbar->addWidget(_next);
  calendarLayout->addLayout(toolbar);
  auto* header = new QHBoxLayout;
  header->setSpacing(0);
  for (const QString& name : engine.get<SettingsManager>().getWeekList()) {
    auto* label = ticketLabel(this, 12, 500, name);
    label->setAlignment(Qt::AlignCenter);
    _weekdays.append(label);
    header->addWidget(label, 1);
  }
  calendarLayout->addLayout(header);
  _view = new TrainTicketMonthView(engine, *this, startPage);
  connect(_view, &TrainTicketMonthView::pageSettled, this, [this](int page) { monthChanged(page); });
  calendarLayout->addWidget(_view);
  cards->addWidget(calendarCard);

  _detailCard = new DateCalcCard(engine);
  _detailCard->setObjectName(QStringLiteral("train-ticket-detail"));
  _detail = static_cast<DateCalcCard*>(_detailCard)->body();
  cards->addWidget(_detailCard);

  auto* scroll = makeSettingsScroll(engine, content);
  root->addWidget(scroll, 1);

  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, [this] { refresh(); });
  refresh();
}

std::optional<TrainTicketSaleInfo> TrainTicketCalendarPage::infoFor(const DateTime& day) {
  return engine().get<CalendarManager>().getTrainTicketSaleInfo(day, false,
                                                                engine().get<SettingsManager>().trainTicketPresaleDays());
}

void TrainTicketCalendarPage::select(const DateTime& day) {
  Utils::playVibration();
  _selected = DateTime::local(day.year(), day.month(), day.day());
  _selectedDay = day.day();
  refresh();
}

void TrainTicketCalendarPage::monthChanged(int page) {
  _month = ttc::dayInPage(page, 1);
  _selected = ttc::dayInPage(page, _selectedDay);
  refresh();
}

bool TrainTicketCalendarPage::canGoPrevious() const { return ttc::pageOf(_month.year(), _month.month()) > 0; }
bool TrainTicketCalendarPage::canGoNext() const {
  return ttc::pageOf(_month.year(), _month.month()) < ttc::pageCount - 1;
}

void TrainTicketCalendarPage::moveMonth(int delta) {
  Utils::playVibration();
  const int page = _view->currentPage() + delta;
  if (page < 0 || page >= ttc::pageCount) return;
  _view->goToPage(page);
}

void TrainTicketCalendarPage::goToMonth(const DateTime& date) {
  const int page = ttc::pageOf(date.year(), date.month());
  if (page < 0 || page >= ttc::pageCount) return;
  _view->goToPage(page);
}

void TrainTicketCalendarPage::today() {
  const DateTime day = ticketToday(engine());
  select(day);
  goToMonth(day);
}

void TrainTicketCalendarPage::openSettings() {
  Utils::playVibration();
  if (OvNavigator* nav = OvNavigator::of(this)) nav->push(new TrainTicketCalendarSettingsPage(engine()));
}

void TrainTicketCalendarPage::refresh() {
  const ColorScheme& s = scheme();
  _title->setText(QStringLiteral("%1年%2月").arg(_month.year()).arg(_month.month()));
  paintTicketLabelColor(_title, s.onSurface);
  paintTicketLabelColor(_barTitle, s.onSurface);
  for (QLabel* w : _weekdays) paintTicketLabelColor(w, s.onSurfaceVariant);
  _previous->setEnabled(canGoPrevious());
  _next->setEnabled(canGoNext());
  _previous->setOnPressed(canGoPrevious() ? std::function<void()>([this] { moveMonth(-1); }) : nullptr);
  _next->setOnPressed(canGoNext() ? std::function<void()>([this] { moveMonth(1); }) : nullptr);
  _view->setAccessibleName(QStringLiteral("%1年%2月%3日").arg(_selected.year()).arg(_selected.month()).arg(_selected.day()));
  _view->update();
  _view->updateGeometry();

  // The detail card.
  while (QLayoutItem* item = _detail->takeAt(0)) {
    if (item->layout()) {
      while (QLayoutItem* inner = item->layout()->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    delete item->widget();
    delete item;
  }
  const auto info = infoFor(_selected);
  if (!info) return;
  if (const QString heading = ttc::detailHeading(*info); !heading.isEmpty()) {
    auto* h = ticketLabel(this, 15, 700, heading);
    h->setObjectName(QStringLiteral("train-ticket-detail-heading"));
    paintTicketLabelColor(h, s.onSurface);
    _detail->addWidget(h);
  }
  const auto block = [this, &s](const QString& label, const DateTime& date, const QString& extra) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* l = ticketLabel(this, 12, 500, label);
    paintTicketLabelColor(l, s.onSurfaceVariant);
    auto* d = ticketLabel(this, 17, 700, ttc::dateText(date));
    paintTicketLabelColor(d, s.primary);
    auto* w = ticketLabel(this, 13, 400, ttc::weekdayText(date));
    paintTicketLabelColor(w, s.onSurface);
    v->addWidget(l);
    v->addWidget(d);
    v->addWidget(w);
    if (!extra.isEmpty()) {
      auto* e = ticketLabel(this, 13, 400, extra);
      paintTicketLabelColor(e, s.onSurfaceVariant);
      v->addWidget(e);
    }
    return box;
  };
  const auto lunar = info->lunarDepartureLabel();
  QWidget* sale = block(QStringLiteral("开售日"), info->saleDate, {});
  QWidget* travel = block(QStringLiteral("出发日"), info->departureDate,
                          lunar ? QStringLiteral("农历") + *lunar : QString());
  sale->setObjectName(QStringLiteral("train-ticket-sale"));
  travel->setObjectName(QStringLiteral("train-ticket-travel"));
  const bool sideBySide = _detailCard->width() - 32 >= 16 * 16 + 48 || _detailCard->width() == 0;
  auto* row = sideBySide ? static_cast<QBoxLayout*>(new QHBoxLayout) : static_cast<QBoxLayout*>(new QVBoxLayout);
  row->addWidget(sale, 1);
  if (sideBySide) {
    auto* arrow = ticketLabel(this, 18, 500, QStringLiteral("→"));
    paintTicketLabelColor(arrow, s.onSurfaceVariant);
    row->addWidget(arrow);
  }
  row->addWidget(travel, 1);
  _detail->addLayout(row);
}

void TrainTicketCalendarPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), scheme().surface);
}

// ---- The month view ----------------------------------------------------------------

TrainTicketMonthView::TrainTicketMonthView(Engine& engine, TrainTicketCalendarPage& page, int startPage, QWidget* parent)
    : OvWidget(engine, parent), _page(page), _position(startPage) {
  setObjectName(QStringLiteral("train-ticket-month-view"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  // The keys move the chosen day as a click chooses one; it is named by the page.
  setFocusPolicy(Qt::StrongFocus);
  installPaintedElementsAccessible<TrainTicketMonthView>();
  _animation.setDuration(240);
  _animation.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPosition(v.toDouble()); });
  connect(&_animation, &QVariantAnimation::finished, this, [this] { Q_EMIT pageSettled(currentPage()); });
  setFixedHeight(int(std::ceil(ttc::viewHeight(_position, engine.get<SettingsManager>().get(Setting::weekStart)))));
}

QSize TrainTicketMonthView::sizeHint() const { return {560, height()}; }

void TrainTicketMonthView::setPosition(double position) {
  _position = std::clamp(position, 0.0, double(ttc::pageCount - 1));
  setFixedHeight(int(std::ceil(ttc::viewHeight(_position, engine().get<SettingsManager>().get(Setting::weekStart)))));
  update();
}

void TrainTicketMonthView::goToPage(int page, bool animate) {
  page = std::clamp(page, 0, ttc::pageCount - 1);
  _animation.stop();
  if (!animate || animationMs(240) == 0) {
    setPosition(page);
    Q_EMIT pageSettled(page);
    return;
  }
  // A long move shows as one page turn.
  if (std::abs(page - _position) > 1) setPosition(page > _position ? page - 1 : page + 1);
  _animation.setStartValue(_position);
  _animation.setEndValue(double(page));
  _animation.start();
}

QRectF TrainTicketMonthView::cellRect(const DateTime& day) const {
  const int weekStart = engine().get<SettingsManager>().get(Setting::weekStart);
  const int index = ttc::firstOffset(day.year(), day.month(), weekStart) + day.day() - 1;
  const double w = width() / 7.0;
  const double h = ttc::rowHeight();
  return {(index % 7) * w, (index / 7) * h, w, h};
}

QList<PaintedElement> TrainTicketMonthView::accessibleElements() const {
  QList<PaintedElement> out;
  const int page = currentPage();
  const int year = ttc::yearOfPage(page), month = ttc::monthOfPage(page);
  const DateTime today = ticketToday(engine());
  const DateTime& selected = _page.selected();
  QPointer<TrainTicketMonthView> guard(const_cast<TrainTicketMonthView*>(this));
  for (int d = 1; d <= DateTime::daysInMonth(year, month); ++d) {
    const DateTime day = DateTime::local(year, month, d);
    const auto info = _page.infoFor(day);
    PaintedElement cell;
    cell.role = QAccessible::Button;
    cell.name = info ? ttc::cellLabel(*info, day == today) : ttc::dateText(day);
    cell.rect = cellRect(day).toAlignedRect();
    cell.selected = selected.year() == year && selected.month() == month && selected.day() == d;
    cell.focused = cell.selected && hasFocus();
    cell.press = [guard, day] {
      if (guard) guard->_page.select(day);
    };
    out << cell;
  }
  return out;
}

void TrainTicketMonthView::paintMonth(QPainter& p, int page, double dx) {
  const int year = ttc::yearOfPage(page);
  const int month = ttc::monthOfPage(page);
  const int weekStart = engine().get<SettingsManager>().get(Setting::weekStart);
  const ColorScheme& s = scheme();
  const double w = width() / 7.0;
  const double h = ttc::rowHeight();
  const DateTime today = ticketToday(engine());
  const DateTime& selected = _page.selected();
  const int offset = ttc::firstOffset(year, month, weekStart);
  const int days = DateTime::daysInMonth(year, month);
  const QFont dayFont = uiFont(13, 500);
  const QFont labelFont = uiFont(10, 500);
  for (int d = 1; d <= days; ++d) {
    const int index = offset + d - 1;
    const QRectF cell(dx + (index % 7) * w + 2, (index / 7) * h + 2, w - 4, h - 4);
    const DateTime day = DateTime::local(year, month, d);
    const auto info = _page.infoFor(day);
    const bool holiday = info && info->isHolidayWindow;
    const bool isSelected = selected.year() == year && selected.month() == month && selected.day() == d;
    const bool isToday = today.year() == year && today.month() == month && today.day() == d;
    QPainterPath path;
    path.addRoundedRect(cell, 10, 10);
    p.fillPath(path, colorops::mix(s.surface, s.primary, holiday ? 0.16 : 0.05));
    if (isSelected) p.strokePath(path, QPen(s.primary, 2));
    QFont f = dayFont;
    if (isToday) {
      f.setBold(true);
      f.setUnderline(true);
    }
    p.setFont(f);
    p.setPen(isToday ? s.primary : s.onSurface);
    // The number and the mark's box of three label lines, centred in the cell.
    const double contentHeight = 1.5 * 13 + 2 + 3 * 10 + 4;
    const QRectF numberRect(cell.left(), cell.top() + (cell.height() - contentHeight) / 2, cell.width(), 1.5 * 13);
    p.drawText(numberRect, Qt::AlignCenter, QString::number(d));
    if (!info) continue;
    p.setFont(labelFont);
    const QRectF markRect(cell.left() + 2, numberRect.bottom() + 2, cell.width() - 4, 3 * 10 + 4);
    if (holiday) {
      const QColor c = colorops::mix(s.error, s.isDark() ? QColor(Qt::white) : QColor(Qt::black), 0.35);
      const QString text = p.fontMetrics().elidedText(info->previewLabel(), Qt::ElideRight, int(markRect.width() - 6));
      const double tw = p.fontMetrics().horizontalAdvance(text) + 8;
      const QRectF pill(markRect.center().x() - tw / 2, markRect.top(), tw, 16);
      QPainterPath pillPath;
      pillPath.addRoundedRect(pill, 8, 8);
      p.fillPath(pillPath, colorops::mix(s.surface, c, 0.15));
      p.setPen(c);
      p.drawText(pill, Qt::AlignCenter, text);
    } else {
      p.setPen(s.onSurfaceVariant);
      p.drawText(markRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, info->previewLabel());
    }
  }
}

void TrainTicketMonthView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(rect());
  const int a = int(std::floor(_position));
  const double t = _position - a;
  paintMonth(p, a, -t * width());
  if (t > 0 && a + 1 < ttc::pageCount) paintMonth(p, a + 1, (1 - t) * width());
  // The chosen day's ring while the keys drive the grid and its month stands still.
  const DateTime& selected = _page.selected();
  if (showFocusRing() && t == 0 && ttc::pageOf(selected.year(), selected.month()) == a)
    ovpaint::roundedRect(p, cellRect(selected).adjusted(1.5, 1.5, -1.5, -1.5), 8, QColor(), scheme().primary, 2);
}

void TrainTicketMonthView::keyPressEvent(QKeyEvent* event) {
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return OvWidget::keyPressEvent(event);
  if (event->key() == Qt::Key_Home) return _page.today();
  const auto to = dayGridKeyStep(_page.selected(), event->key());
  if (!to) return OvWidget::keyPressEvent(event);
  const int page = ttc::pageOf(to->year(), to->month());
  if (page < 0 || page >= ttc::pageCount) return;  // beyond the months the calendar shows
  _page.select(*to);
  if (page != currentPage()) goToPage(page);
}

void TrainTicketMonthView::mousePressEvent(QMouseEvent* event) {
  _pressAt = event->position();
  _pressPosition = _position;
  _dragging = false;
}

void TrainTicketMonthView::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressAt || width() <= 0) return;
  const double dx = event->position().x() - _pressAt->x();
  if (!_dragging && std::abs(dx) < 8) return;
  _dragging = true;
  _animation.stop();
  setPosition(_pressPosition - dx / width());
}

void TrainTicketMonthView::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressAt) return;
  const QPointF at = event->position();
  _pressAt.reset();
  if (_dragging) {
    _dragging = false;
    // A quarter-turn past the page it started on turns to the neighbour.
    const double moved = _position - _pressPosition;
    const int from = int(std::lround(_pressPosition));
    goToPage(moved > 0.2 ? from + 1 : moved < -0.2 ? from - 1 : from);
    return;
  }
  const int page = currentPage();
  const int day = ttc::dayAt(at.x(), at.y(), width(), ttc::yearOfPage(page), ttc::monthOfPage(page),
                             engine().get<SettingsManager>().get(Setting::weekStart));
  if (day > 0) _page.select(DateTime::local(ttc::yearOfPage(page), ttc::monthOfPage(page), day));
}

void TrainTicketMonthView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  if (std::abs(delta.x()) > std::abs(delta.y()) && std::abs(delta.x()) >= 60 && _animation.state() != QAbstractAnimation::Running)
    goToPage(currentPage() + (delta.x() < 0 ? 1 : -1));
  event->accept();
}

// ---- Settings --------------------------------------------------------------------------

TrainTicketCalendarSettingsPage::TrainTicketCalendarSettingsPage(Engine& engine, QWidget* parent)
    : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("train-ticket-settings"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 10, 12, 6);
  bar->addWidget(OvAppBarActionButton::icon(
      engine, OvIcon::chevronLeft,
      [this] {
        if (auto* nav = OvNavigator::of(this)) nav->pop();
      },
      QStringLiteral("返回")));
  auto* title = new DateCalcText(engine, 17, 600, DateCalcTextRole::onSurface, QStringLiteral("抢票日历设置"));
  title->setWordWrap(false);
  title->setAlignment(Qt::AlignCenter);
  bar->addWidget(title, 1);
  bar->addSpacing(40);
  root->addLayout(bar);
  auto* content = new QWidget;
  _rows = new QVBoxLayout(content);
  _rows->setContentsMargins(16, 4, 16, 16);
  _rows->setSpacing(12);
  root->addWidget(makeSettingsScroll(engine, content), 1);
  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, [this] { rebuild(); });
  rebuild();
}

void TrainTicketCalendarSettingsPage::update(std::optional<int> days, std::optional<bool> enabled,
                                             std::optional<int> fontSize, std::optional<bool> onlyHoliday) {
  auto& settings = engine().get<SettingsManager>();
  settings.updateTrainTicketCalendar(enabled.value_or(settings.trainTicketCalendarEnabled()),
                                     fontSize ? TrainTicketFontSize(*fontSize) : settings.trainTicketFontSize(),
                                     onlyHoliday.value_or(settings.trainTicketOnlyHoliday()),
                                     days.value_or(settings.trainTicketPresaleDays()));
}

void TrainTicketCalendarSettingsPage::rebuild() {
  clearSettingRows(_rows);
  Engine& e = engine();
  auto& settings = e.get<SettingsManager>();
  const auto card = [&e](const QList<QWidget*>& rows) {
    auto* c = new DateCalcCard(e);
    QVBoxLayout* v = c->body();
    v->setContentsMargins(16, 6, 16, 6);
    v->setSpacing(0);
    for (QWidget* r : rows) v->addWidget(r);
    return c;
  };
  SettingRowStyle divided;
  divided.showDivider = true;
  auto* shown = new SettingSwitchTile(e, QStringLiteral("在主日历显示"), QStringLiteral("在月历日期格中显示可购票的出行日期"),
                                      settings.trainTicketCalendarEnabled(),
                                      [this](bool on) { update(std::nullopt, on, std::nullopt, std::nullopt); }, divided);
  auto* holidays = new SettingSwitchTile(e, QStringLiteral("仅显示节假日抢票"),
                                         QStringLiteral("只影响主日历；关闭后显示全部日期的抢票信息"),
                                         settings.trainTicketOnlyHoliday(),
                                         [this](bool on) { update(std::nullopt, std::nullopt, std::nullopt, on); }, divided);
  auto* sizes = new SettingToggleGroup(
      e, int(settings.trainTicketFontSize()),
      {{0, QStringLiteral("小")}, {1, QStringLiteral("中")}, {2, QStringLiteral("大")}},
      [this](const QVariant& v) { update(std::nullopt, std::nullopt, v.toInt(), std::nullopt); });
  auto* size = new SettingOptionTile(e, QStringLiteral("抢票字号"), QStringLiteral("调整月历中抢票信息的文字大小"), sizes);
  _rows->addWidget(card({shown, holidays, size}));

  QList<OvPickerItem> items;
  for (int n = 1; n <= 60; ++n) items.append({QString::number(n), QStringLiteral("%1 天").arg(n)});
  const int days = settings.trainTicketPresaleDays();
  auto* picker = new OvPickerButton(e, QStringLiteral("%1 天").arg(days), items, QString::number(days),
                                    [this](const QString& key) {
                                      bool ok = false;
                                      const int n = key.toInt(&ok);
                                      if (ok) update(n, std::nullopt, std::nullopt, std::nullopt);
                                    });
  picker->setObjectName(QStringLiteral("train-ticket-presale-days"));
  SettingRowStyle presaleStyle;
  presaleStyle.showDivider = days != 15;
  QList<QWidget*> second{new SettingOptionTile(e, QStringLiteral("网络购票预售期"),
                                               QStringLiteral("默认 15 天，可按实际购票规则调整"), picker, {}, presaleStyle)};
  if (days != 15) {
    auto* reset = new OvButton(e, OvButton::Kind::text, QStringLiteral("恢复 15 天"));
    connect(reset, &QPushButton::clicked, this, [this] {
      Utils::playVibration();
      update(15, std::nullopt, std::nullopt, std::nullopt);
    });
    auto* holder = new QWidget;
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(reset);
    second.append(holder);
  }
  _rows->addWidget(card(second));
  _rows->addStretch(1);
}

void TrainTicketCalendarSettingsPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), scheme().surface);
}
