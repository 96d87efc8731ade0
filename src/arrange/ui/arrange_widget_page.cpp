#include "arrange/ui/arrange_widget_page.h"

#include "arrange/arrange_manager.h"
#include "arrange/arrange_widget_day.h"
#include "arrange/ui/arrange_edit_page.h"
#include "arrange/ui/arrange_management_page.h"
#include "arrange/ui/arrange_page_parts.h"
#include "calendar/calendar_manager.h"
#include "calendar/day_grid_keys.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "home_widgets/arrange_widget_snapshot.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

using colorops::at;

namespace {

constexpr double kArrangeDaySize = 13;
constexpr double kArrangeNameSize = 11;
// Pixels a press travels sideways before it drags the month instead of tapping a day.
constexpr double kArrangeDragSlop = 8;
constexpr int kArrangeHeaderHeight = 28;
const QString kArrangeWeekdays = QStringLiteral("一二三四五六日");

QDate arrangeToday(Engine& engine) {
  auto& calendar = engine.get<CalendarManager>();
  if (calendar.currentYear() == 0) calendar.refreshToday();
  return QDate(calendar.currentYear(), calendar.currentMonth(), calendar.currentDay());
}

QDate arrangeMonthDay(int page, int day) {
  const QDate first(arrange_month::yearOfPage(page), arrange_month::monthOfPage(page), 1);
  return first.addDays(std::min(day, first.daysInMonth()) - 1);
}

QLabel* arrangeLabel(OvWidget* owner, double size, int weight, const QString& name) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setFont(owner->uiFont(size, weight));
  return label;
}

}  // namespace

// ---- ArrangeMonthView ----------------------------------------------------------

ArrangeMonthView::ArrangeMonthView(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("arrange-month-swipe"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  installPaintedElementsAccessible<ArrangeMonthView>();
}

void ArrangeMonthView::keyPressEvent(QKeyEvent* event) {
  const int year = arrange_month::yearOfPage(_page), month = arrange_month::monthOfPage(_page);
  const QDate from = _selected.isValid() && _selected.year() == year && _selected.month() == month ? _selected
                                                                                                   : QDate(year, month, 1);
  QDate to = dayGridKeyStep(from, event->key()).value_or(QDate());
  if (!to.isValid()) {
    switch (event->key()) {
      case Qt::Key_Home: to = QDate(year, month, 1); break;
      case Qt::Key_End: to = QDate(year, month, from.daysInMonth()); break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space: to = from; break;
      default: return OvWidget::keyPressEvent(event);
    }
  }
  event->accept();
  // A day of the next or the previous month turns the month first, as a swipe does.
  const int toPage = arrange_month::pageOf(to.year(), to.month());
  if (toPage != _page) {
    if (toPage < 0 || toPage >= arrange_month::pageCount) return;
    Q_EMIT swiped(toPage > _page ? 1 : -1);
  }
  Q_EMIT dayTapped(to);
}

int ArrangeMonthView::weekStart() const { return engine().get<SettingsManager>().get(Setting::weekStart); }

double ArrangeMonthView::rowHeight() const { return arrange_month::rowHeight(width(), kArrangeDaySize, kArrangeNameSize); }

void ArrangeMonthView::setPlan(const std::optional<ArrangeItem>& plan) {
  _plan = plan;
  updateGeometry();
  update();
}

void ArrangeMonthView::setSelected(const QDate& date) {
  _selected = date;
  update();
}

void ArrangeMonthView::showPage(int page, bool jump) {
  page = std::clamp(page, 0, arrange_month::pageCount - 1);
  if (_animation) delete _animation.data();
  const int from = _page;
  _page = page;
  if (jump || from == page || !themes().animationsEnabled()) {
    _position = page;
    updateGeometry();
    update();
    return;
  }
  // More than one month away: start next to the target; else from where the
  // pager stands (mid-drag or mid-slide), then slide.
  slideFrom(std::abs(page - from) > 1 ? page + (page > from ? -1 : 1) : _position);
}

void ArrangeMonthView::slideFrom(double start) {
  if (_animation) delete _animation.data();
  if (!themes().animationsEnabled() || start == _page) {
    _position = _page;
    updateGeometry();
    update();
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(start);
  animation->setEndValue(double(_page));
  animation->setDuration(240);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _position = v.toDouble();
    updateGeometry();
    update();
  });
  _animation = animation;
  _position = start;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ArrangeMonthView::checkTextCache() const {
  if (themes().fontFamilies() == _textFamilies) return;
  _textFamilies = themes().fontFamilies();
  _fonts.clear();
  _texts.clear();
  _shownNames.clear();
  _legendNames.clear();
}

int ArrangeMonthView::fontId(double size, int weight, bool underline) const {
  checkTextCache();
  const int id = int(size * 16) * 2048 + weight * 2 + (underline ? 1 : 0);
  if (!_fonts.contains(id)) {
    QFont f = uiFont(size, weight);
    f.setUnderline(underline);
    _fonts.insert(id, f);
  }
  return id;
}

const QFont& ArrangeMonthView::font(int id) const { return *_fonts.constFind(id); }

const ArrangeMonthView::LaidText& ArrangeMonthView::laidText(int fontId, const QString& text, const QSizeF& rectSize,
                                                             bool wrap) const {
  checkTextCache();
  QHash<QString, LaidText>& texts = _texts[fontId];
  // Unwrapped, a line is as long as its text whatever the rectangle.
  const QString key = wrap ? text + u'\x1f' + QString::number(qRound64(rectSize.width() * 1000)) + u'x' +
                                 QString::number(qRound64(rectSize.height() * 1000))
                           : text;
  if (const auto it = texts.constFind(key); it != texts.cend()) return *it;
  if (texts.size() > 512) texts.clear();
  const QFont& f = font(fontId);
  // QPainter::drawText's layout: each line aligned by itself (the layout's own
  // alignment stays left), lines at whole pixels, none below the rectangle.
  QString shown = text;
  shown.replace(u'\r', u' ').replace(u'\n', QChar::LineSeparator);
  auto layout = std::make_shared<QTextLayout>(shown, f);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft);
  if (wrap) option.setWrapMode(QTextOption::WrapAnywhere);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  const double leading = QFontMetricsF(f).leading();
  double height = -leading;
  double width = 0;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(wrap ? std::max(0.0, rectSize.width()) : double(0x01000000));
    height = std::ceil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();  // unrounded, as drawText adds them
    width = std::max(width, line.naturalTextWidth());
    if (height >= rectSize.height()) break;
  }
  layout->endLayout();
  return *texts.insert(key, LaidText{std::move(layout), width, height});
}

void ArrangeMonthView::drawText(QPainter& p, const QRectF& rect, int flags, int font, const QString& text, bool wrap) {
  if (text.isEmpty()) return;
  const LaidText& laid = laidText(font, text, rect.size(), wrap);
  const bool centred = flags & Qt::AlignHCenter;
  const double top = rect.top() + ((flags & Qt::AlignVCenter) ? (rect.height() - laid.height) / 2 : 0);
  const QRectF bounds(rect.left() + (centred ? (rect.width() - laid.width) / 2 : 0), top, laid.width, laid.height);
  // Cut to the rectangle only when the text leaves it.
  const bool clip = !rect.contains(bounds);
  if (clip) {
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
  }
  for (int i = 0; i < laid.layout->lineCount(); ++i) {
    const QTextLine line = laid.layout->lineAt(i);
    const double x = centred ? (rect.width() - line.horizontalAdvance()) / 2 : 0;
    line.draw(&p, QPointF(rect.left() + x, top));
  }
  if (clip) p.restore();
}

const QList<double>& ArrangeMonthView::legendItemWidths() const {
  checkTextCache();
  QStringList names;
  if (_plan)
    for (const WorkItem& w : _plan->workList) names << (w.skip ? QString() : u'+' + w.name);
  if (names != _legendNames || _legendWidths.size() != names.size()) {
    _legendNames = names;
    _legendWidths.clear();
    const QFontMetricsF fm(font(fontId(12)));
    for (const QString& name : names) _legendWidths << (name.isEmpty() ? 0 : 14 + fm.horizontalAdvance(name.mid(1)) + 16);
  }
  return _legendWidths;
}

double ArrangeMonthView::legendHeight(double width) const {
  if (!_plan) return 0;
  double x = 0;
  int lines = 0;
  for (const double item : legendItemWidths()) {
    if (item == 0) continue;
    if (lines == 0 || x + item > width) {
      ++lines;
      x = 0;
    }
    x += item;
  }
  return lines == 0 ? 0 : 12 + lines * 22;
}

int ArrangeMonthView::heightForWidth(int width) const {
  const double h = arrange_month::rowHeight(width, kArrangeDaySize, kArrangeNameSize);
  const int m = int(std::floor(_position));
  const double f = _position - m;
  auto rows = [&](int page) {
    page = std::clamp(page, 0, arrange_month::pageCount - 1);
    return arrange_month::weekCount(arrange_month::yearOfPage(page), arrange_month::monthOfPage(page), weekStart());
  };
  const double pager = h * (rows(m) * (1 - f) + rows(m + 1) * f);
  return int(std::ceil(kArrangeHeaderHeight + pager + legendHeight(width)));
}

QSize ArrangeMonthView::sizeHint() const { return QSize(560, heightForWidth(560)); }

QString ArrangeMonthView::cellLabel(const QDate& date) const {
  if (!_plan) return {};
  const ArrangeWidgetDay day = arrangeWidgetDay(*_plan, date.year(), date.month(), date.day());
  QString label = day.date + u' ' + day.name;
  if (date == arrangeToday(engine())) label += QStringLiteral("，今天");
  if (day.adjusted) label += QStringLiteral("，自定义班次");
  return label;
}

QPoint ArrangeMonthView::cellCenter(const QDate& date) const {
  const int index = arrange_month::leadingBlanks(date.year(), date.month(), weekStart()) + date.day() - 1;
  const double cw = width() / 7.0;
  return QPointF(cw * (index % 7 + 0.5), kArrangeHeaderHeight + rowHeight() * (index / 7 + 0.5)).toPoint();
}

QList<PaintedElement> ArrangeMonthView::accessibleElements() const {
  QList<PaintedElement> out;
  const int year = arrange_month::yearOfPage(_page), month = arrange_month::monthOfPage(_page);
  const double cw = width() / 7.0;
  const double h = rowHeight();
  QPointer<ArrangeMonthView> guard(const_cast<ArrangeMonthView*>(this));
  for (int d = 1; d <= QDate(year, month, 1).daysInMonth(); ++d) {
    const QDate date(year, month, d);
    const QPoint c = cellCenter(date);
    PaintedElement cell;
    cell.role = QAccessible::Button;
    cell.name = cellLabel(date);
    cell.rect = QRectF(c.x() - cw / 2, c.y() - h / 2, cw, h).toAlignedRect();
    cell.selected = date == _selected;
    cell.focused = cell.selected && hasFocus();
    cell.press = [guard, date] {
      if (guard) Q_EMIT guard->dayTapped(date);
    };
    out << cell;
  }
  return out;
}

void ArrangeMonthView::paintMonth(QPainter& p, int page, double dx, double width) {
  if (page < 0 || page >= arrange_month::pageCount) return;
  const ColorScheme& s = scheme();
  const int year = arrange_month::yearOfPage(page);
  const int month = arrange_month::monthOfPage(page);
  const int blanks = arrange_month::leadingBlanks(year, month, weekStart());
  const int days = QDate(year, month, 1).daysInMonth();
  const double cw = width / 7;
  const double h = rowHeight();
  const int lines = arrange_month::nameLines(width, kArrangeNameSize);
  const QDate today = arrangeToday(engine());
  const int dayFont = fontId(kArrangeDaySize);
  const int todayFont = fontId(kArrangeDaySize, 700, true);
  const int nameFont = fontId(kArrangeNameSize);
  const int markFont = fontId(9, 600);
  // A plan has a few kinds: each name is measured and elided once for a width.
  if (_shownNamesWidth != cw || _shownNamesLines != lines) {
    _shownNames.clear();
    _shownNamesWidth = cw;
    _shownNamesLines = lines;
  }
  for (int d = 1; d <= days; ++d) {
    const int index = blanks + d - 1;
    const QRectF cell(dx + cw * (index % 7) + 2, kArrangeHeaderHeight + h * (index / 7) + 2, cw - 4, h - 4);
    const QDate date(year, month, d);
    const ArrangeWidgetDay info = _plan ? arrangeWidgetDay(*_plan, year, month, d) : ArrangeWidgetDay{};
    const bool shift = info.state == ArrangeWidgetDay::State::shift;
    const QColor kind = QColor::fromRgba(QRgb(info.color));
    ovpaint::roundedRect(p, cell, 10, shift ? at(kind, s.isDark() ? 0.28 : 0.16) : s.surface,
                         date == _selected ? s.primary : QColor(), date == _selected ? 2 : 0);
    p.setPen(date == today ? s.primary : s.onSurface);
    drawText(p, QRectF(cell.left(), cell.top() + 6, cell.width(), kArrangeDaySize * 1.5), Qt::AlignHCenter | Qt::AlignTop,
             date == today ? todayFont : dayFont, QString::number(d));
    const QString name = info.state == ArrangeWidgetDay::State::outside ? QStringLiteral("—") : info.name;
    p.setPen(shift ? (s.isDark() ? kind.lighter(150) : kind.darker(130)) : s.onSurfaceVariant);
    const QRectF nameRect(cell.left() + 4, cell.top() + 8 + kArrangeDaySize * 1.5, cell.width() - 8,
                          kArrangeNameSize * 1.5 * lines);
    auto shown = _shownNames.constFind(name);
    if (shown == _shownNames.cend()) {
      const QFontMetricsF fm(font(nameFont));
      QString text = name;
      if (lines == 1) text = fm.elidedText(name, Qt::ElideRight, nameRect.width());
      else if (fm.horizontalAdvance(name) > nameRect.width() * 2) text = fm.elidedText(name, Qt::ElideRight, nameRect.width() * 2 - 4);
      if (_shownNames.size() > 256) _shownNames.clear();
      shown = _shownNames.insert(name, text);
    }
    drawText(p, nameRect, Qt::AlignHCenter | Qt::AlignTop, nameFont, *shown, true);
    if (info.adjusted) {
      p.setPen(s.error);
      drawText(p, QRectF(cell.right() - 16, cell.top() + 2, 14, 14), Qt::AlignCenter, markFont, QStringLiteral("调"));
    }
  }
}

void ArrangeMonthView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const double w = width();
  // The weekday header, from the week-start setting.
  p.setPen(s.onSurfaceVariant);
  const QStringList week = engine().get<SettingsManager>().getWeekList();
  for (int i = 0; i < week.size() && i < 7; ++i)
    drawText(p, QRectF(w / 7 * i, 0, w / 7, kArrangeHeaderHeight), Qt::AlignCenter, fontId(12, 500), week[i]);
  const int base = int(std::floor(_position));
  const double f = _position - base;
  const double pagerBottom = height() - legendHeight(w);
  p.save();
  p.setClipRect(QRectF(0, kArrangeHeaderHeight, w, pagerBottom - kArrangeHeaderHeight));
  paintMonth(p, base, -f * w, w);
  if (f > 0) paintMonth(p, base + 1, (1 - f) * w, w);
  // The keys' day, while they drive the month and it stands still.
  if (showFocusRing() && f == 0 && _selected.isValid() &&
      arrange_month::pageOf(_selected.year(), _selected.month()) == _page) {
    const QPointF c = cellCenter(_selected);
    const QRectF cell(c.x() - w / 14, c.y() - rowHeight() / 2, w / 7, rowHeight());
    ovpaint::roundedRect(p, cell.adjusted(2, 2, -2, -2), 10, {}, s.primary, 2);
  }
  p.restore();
  // The legend: every kind that is not a skip kind, in the plan's order.
  if (!_plan) return;
  const QList<double>& items = legendItemWidths();
  double x = 0;
  double y = pagerBottom + 12;
  bool first = true;
  for (int i = 0; i < _plan->workList.size() && i < items.size(); ++i) {
    const WorkItem& work = _plan->workList[i];
    if (work.skip) continue;
    const double item = items[i];
    if (!first && x + item > w) {
      x = 0;
      y += 22;
    }
    first = false;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(QRgb(work.color)));
    p.drawEllipse(QPointF(x + 5, y + 11), 5, 5);
    p.setPen(s.onSurface);
    drawText(p, QRectF(x + 14, y, item - 14, 22), Qt::AlignLeft | Qt::AlignVCenter, fontId(12), work.name);
    x += item;
  }
}

void ArrangeMonthView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _press = event->position();
  _dragging = false;
}

void ArrangeMonthView::mouseMoveEvent(QMouseEvent* event) {
  if (!_press || !(event->buttons() & Qt::LeftButton) || width() <= 0) return;
  const QPointF travel = event->position() - *_press;
  // A drag that starts sideways moves the pager under the pointer, at most a month.
  if (!_dragging && std::abs(travel.x()) >= kArrangeDragSlop && std::abs(travel.x()) > std::abs(travel.y())) {
    _dragging = true;
    if (_animation) delete _animation.data();
  }
  if (!_dragging) return;
  const double low = std::max(0, _page - 1);
  const double high = std::min(arrange_month::pageCount - 1, _page + 1);
  _position = std::clamp(_page - travel.x() / width(), low, high);
  updateGeometry();
  update();
}

void ArrangeMonthView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _press.reset();
  if (std::exchange(_dragging, false)) {
    // A quarter of the width turns the month; less springs back.
    const double moved = _position - _page;
    if (std::abs(moved) >= 0.25) Q_EMIT swiped(moved > 0 ? 1 : -1);
    else slideFrom(_position);
    if (_position != _page && !_animation) slideFrom(_position);
    return;
  }
  const int year = arrange_month::yearOfPage(_page);
  const int month = arrange_month::monthOfPage(_page);
  const int day = arrange_month::dayAt(event->position().x(), event->position().y() - kArrangeHeaderHeight, width(),
                                       rowHeight(), year, month, weekStart());
  if (day > 0) Q_EMIT dayTapped(QDate(year, month, day));
}

void ArrangeMonthView::wheelEvent(QWheelEvent* event) {
  // Only sideways travel turns months; a vertical wheel scrolls the page.
  const int dx = event->angleDelta().x();
  if (dx == 0 || std::abs(dx) < std::abs(event->angleDelta().y())) {
    event->ignore();
    return;
  }
  _swipe += dx;
  if (std::abs(_swipe) >= 120) {
    Q_EMIT swiped(_swipe > 0 ? -1 : 1);
    _swipe = 0;
  }
  event->accept();
}

// ---- ArrangeWidgetPage ---------------------------------------------------------

ArrangeWidgetPage::ArrangeWidgetPage(Engine& engine, std::optional<qint64> arrangePlanId,
                                     std::optional<QDate> initialDate, bool toolRoot, QWidget* parent)
    : OvWidget(engine, parent), _planId(arrangePlanId), _account(ArrangeWidgetSelection::account(engine)) {
  const QDate start = initialDate.value_or(arrangeToday(engine));
  _monthPage = std::clamp(arrange_month::pageOf(start.year(), start.month()), 0, arrange_month::pageCount - 1);
  _selected = arrangeMonthDay(_monthPage, start.day());
  _selectedDay = _selected.day();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  // The top bar.
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 10, 12, 6);
  const bool onStack = !toolRoot;
  _back = OvAppBarActionButton::icon(
      engine, onStack ? OvIconSource(OvIcon::chevronLeft) : OvIconSource(OvIcon::close),
      [this] {
        // Leave the page, or close the tool dialog it is the first page of.
        if (auto* nav = OvNavigator::of(this); nav && nav->canPop() && nav->top() == this) {
          nav->pop();
        } else if (auto* dialog = OvModalDialog::of(this)) {
          dialog->closeWith(std::nullopt);
        }
      },
      onStack ? QStringLiteral("返回") : QStringLiteral("关闭"));
  bar->addWidget(_back);
  auto* title = arrangeLabel(this, 17, 600, QStringLiteral("arrange-title"));
  title->setText(QStringLiteral("排班日历"));
  title->setAlignment(Qt::AlignCenter);
  bar->addWidget(title, 1);
  auto* manage = new OvButton(engine, OvButton::Kind::text, QStringLiteral("管理"));
  manage->setObjectName(QStringLiteral("arrange-manage"));
  connect(manage, &QPushButton::clicked, this, [this] { openManagement(); });
  bar->addWidget(manage);
  root->addLayout(bar);

  // The empty state.
  _empty = new QWidget;
  auto* emptyLayout = new QVBoxLayout(_empty);
  emptyLayout->addStretch();
  emptyLayout->addWidget(new ArrangeEmptyIcon(engine, QStringLiteral("calendar_month_outlined")), 0, Qt::AlignHCenter);
  auto* emptyTitle = arrangeLabel(this, 16, 600, QStringLiteral("arrange-empty-title"));
  emptyTitle->setText(QStringLiteral("还没有排班方案"));
  emptyTitle->setAlignment(Qt::AlignCenter);
  auto* emptyLine = arrangeLabel(this, 13, 400, QStringLiteral("arrange-empty-line"));
  emptyLine->setText(QStringLiteral("创建排班方案后，就能在这里查看每天的班次。"));
  emptyLine->setAlignment(Qt::AlignCenter);
  emptyLine->setWordWrap(true);
  auto* create = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("新建排班"));
  create->setObjectName(QStringLiteral("arrange-empty-create"));
  connect(create, &QPushButton::clicked, this, [this] { openEditor(true); });
  emptyLayout->addWidget(emptyTitle);
  emptyLayout->addWidget(emptyLine);
  emptyLayout->addSpacing(12);
  emptyLayout->addWidget(create, 0, Qt::AlignHCenter);
  emptyLayout->addStretch();
  root->addWidget(_empty, 1);

  // The three cards, at most 640 wide, centred, scrolling together.
  _scroll = new QScrollArea;
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  auto* outer = new QHBoxLayout(content);
  outer->setContentsMargins(16, 4, 16, 16);
  auto* column = new QVBoxLayout;
  column->setSpacing(12);
  auto* columnBox = new QWidget;
  columnBox->setMaximumWidth(640);
  columnBox->setLayout(column);
  outer->addStretch();
  outer->addWidget(columnBox, 100);
  outer->addStretch();

  auto* planCard = new ArrangeSectionCard(engine, {}, nullptr, 16);
  _planCard = planCard;
  _planCard->setObjectName(QStringLiteral("arrange-plan-card"));
  auto* planRow = new QHBoxLayout;
  planCard->body->addLayout(planRow);
  auto* planTexts = new QVBoxLayout;
  _planPicker = new OvPickerButton(engine, {}, {}, {}, {});
  planTexts->addWidget(_planPicker, 0, Qt::AlignLeft);
  _validity = arrangeLabel(this, 12, 400, QStringLiteral("arrange-validity"));
  planTexts->addWidget(_validity);
  planRow->addLayout(planTexts, 1);
  auto* edit = OvAppBarActionButton::icon(engine, QStringLiteral("edit_outlined"), [this] { openEditor(false); },
                                          QStringLiteral("编辑方案"));
  planRow->addWidget(edit, 0, Qt::AlignVCenter);
  column->addWidget(_planCard);

  auto* calendarCard = new ArrangeSectionCard(engine, {}, nullptr, 16);
  calendarCard->setObjectName(QStringLiteral("arrange-calendar-card"));
  QVBoxLayout* calendarLayout = calendarCard->body;
  auto* toolbar = new QHBoxLayout;
  _monthTitle = arrangeLabel(this, 16, 600, QStringLiteral("arrange-month-title"));
  toolbar->addWidget(_monthTitle, 1);
  _prev = OvAppBarActionButton::icon(engine, QStringLiteral("chevron_left"), [this] { moveMonth(-1); },
                                     QStringLiteral("上个月"));
  auto* todayButton = new OvButton(engine, OvButton::Kind::text, QStringLiteral("今天"));
  todayButton->setObjectName(QStringLiteral("arrange-today"));
  connect(todayButton, &QPushButton::clicked, this, [this] { today(); });
  _next = OvAppBarActionButton::icon(engine, QStringLiteral("chevron_right"), [this] { moveMonth(1); },
                                     QStringLiteral("下个月"));
  toolbar->addWidget(_prev);
  toolbar->addWidget(todayButton);
  toolbar->addWidget(_next);
  calendarLayout->addLayout(toolbar);
  _monthView = new ArrangeMonthView(engine);
  _monthView->showPage(_monthPage, true);
  connect(_monthView, &ArrangeMonthView::dayTapped, this, [this](const QDate& d) { selectDate(d); });
  connect(_monthView, &ArrangeMonthView::swiped, this, [this](int delta) { moveMonth(delta); });
  calendarLayout->addWidget(_monthView);
  column->addWidget(calendarCard);

  auto* dayCard = new ArrangeSectionCard(engine, {}, nullptr, 16);
  dayCard->setObjectName(QStringLiteral("arrange-day-card"));
  QVBoxLayout* dayLayout = dayCard->body;
  _dayTitle = arrangeLabel(this, 13, 400, QStringLiteral("arrange-day-title"));
  _dayName = arrangeLabel(this, 22, 700, QStringLiteral("arrange-day-name"));
  _dayTime = arrangeLabel(this, 13, 500, QStringLiteral("arrange-day-time"));
  _dayAdjusted = arrangeLabel(this, 12, 500, QStringLiteral("arrange-day-adjusted"));
  _dayAdjusted->setText(QStringLiteral("自定义班次"));
  for (QLabel* l : {_dayTitle, _dayName, _dayTime, _dayAdjusted}) dayLayout->addWidget(l);
  column->addWidget(dayCard);
  column->addStretch();
  _scroll->setWidget(content);
  // The page shows the surface behind it, under the app's scroll bars.
  styleOvScrollArea(engine, _scroll);
  root->addWidget(_scroll, 1);

  connect(&engine.get<ArrangeManager>(), &ArrangeManager::changed, this, [this] { changed(); });
  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, [this] { changed(); });
  themeChanged();
  rebuild();
}

std::optional<ArrangeItem> ArrangeWidgetPage::shownPlan() const {
  const QList<ArrangeItem> plans = engine().get<ArrangeManager>().getAll();
  const ArrangeItem* chosen = nullptr;
  const ArrangeItem* enabled = nullptr;
  for (const ArrangeItem& p : plans) {
    if (p.isDelete) continue;
    if (_planId && p.id == *_planId) chosen = &p;
    if (!enabled && p.enable) enabled = &p;
  }
  if (chosen) return *chosen;
  if (enabled) return *enabled;
  for (const ArrangeItem& p : plans)
    if (!p.isDelete) return p;
  return std::nullopt;
}

void ArrangeWidgetPage::changed() {
  const QString account = ArrangeWidgetSelection::account(engine());
  if (account != _account) {
    _account = account;
    _planId.reset();
  }
  rebuild();
}

void ArrangeWidgetPage::rebuild() {
  const std::optional<ArrangeItem> plan = shownPlan();
  _empty->setVisible(!plan);
  _scroll->setVisible(plan.has_value());
  if (!plan) return;
  QList<OvPickerItem> items;
  QStringList itemKeys;
  for (const ArrangeItem& p : engine().get<ArrangeManager>().getAll())
    if (!p.isDelete) {
      items.push_back({QString::number(p.id), p.name});
      itemKeys << items.back().key + u'\x1f' + p.name;
    }
  // A day tap or a month turn keeps the plans: the picker stays and only its label follows.
  if (itemKeys == _planPickerKeys) {
    _planPicker->setLabel(plan->name, QString::number(plan->id));
  } else {
    auto* picker = new OvPickerButton(engine(), plan->name, items, QString::number(plan->id),
                                      [this](const QString& key) { choosePlan(key.toLongLong()); });
    OvPickerButton::Options options;
    options.maxWidth = 320;
    options.menuWidth = 240;
    options.height = 32;
    picker->setOptions(options);
    picker->setObjectName(QStringLiteral("arrange-plan-picker"));
    // The layout hands back the item that held the old picker: ours to delete.
    delete _planPicker->parentWidget()->layout()->replaceWidget(_planPicker, picker);
    _planPicker->deleteLater();
    _planPicker = picker;
    _planPickerKeys = itemKeys;
  }
  _validity->setText(QStringLiteral("%1.%2.%3 — %4.%5.%6")
                         .arg(plan->startYear)
                         .arg(plan->startMonth)
                         .arg(plan->startDay)
                         .arg(plan->endYear)
                         .arg(plan->endMonth)
                         .arg(plan->endDay));
  const int year = arrange_month::yearOfPage(_monthPage);
  const int month = arrange_month::monthOfPage(_monthPage);
  _monthTitle->setText(QStringLiteral("%1年%2月").arg(year).arg(month));
  _prev->setOnPressed(_monthPage > 0 ? std::function<void()>([this] { moveMonth(-1); }) : std::function<void()>());
  _next->setOnPressed(_monthPage < arrange_month::pageCount - 1 ? std::function<void()>([this] { moveMonth(1); })
                                                                 : std::function<void()>());
  _monthView->setPlan(plan);
  _monthView->setSelected(_selected);
  const QStringList texts = dayCardTexts();
  _dayTitle->setText(texts.value(0));
  _dayName->setText(texts.value(1));
  const ArrangeWidgetDay day = arrangeWidgetDay(*plan, _selected.year(), _selected.month(), _selected.day());
  _dayTime->setText(day.time);
  _dayTime->setVisible(!day.time.isEmpty());
  _dayAdjusted->setVisible(day.adjusted);
  const ColorScheme& s = scheme();
  const QString nameStyle = QStringLiteral("color: %1;").arg(
      (day.state == ArrangeWidgetDay::State::shift ? QColor::fromRgba(QRgb(day.color)) : s.onSurface).name());
  // Setting a style sheet re-polishes the label even when it is the same.
  if (_dayName->styleSheet() != nameStyle) _dayName->setStyleSheet(nameStyle);
}

QStringList ArrangeWidgetPage::dayCardTexts() const {
  const std::optional<ArrangeItem> plan = shownPlan();
  if (!plan) return {};
  const ArrangeWidgetDay day = arrangeWidgetDay(*plan, _selected.year(), _selected.month(), _selected.day());
  QStringList out{QStringLiteral("%1月%2日 · 星期").arg(_selected.month()).arg(_selected.day()) +
                      kArrangeWeekdays.at(_selected.dayOfWeek() - 1),
                  day.name};
  if (!day.time.isEmpty()) out << day.time;
  if (day.adjusted) out << QStringLiteral("自定义班次");
  return out;
}

void ArrangeWidgetPage::choosePlan(qint64 id) {
  _planId = id;
  rebuild();
}

void ArrangeWidgetPage::selectDate(const QDate& date) {
  _selected = date;
  _selectedDay = date.day();
  rebuild();
}

void ArrangeWidgetPage::settleMonth(int page) {
  _monthPage = page;
  _selected = arrangeMonthDay(page, _selectedDay);
  rebuild();
}

void ArrangeWidgetPage::goToMonth(int year, int month) {
  const int page = arrange_month::pageOf(year, month);
  if (page < 0 || page >= arrange_month::pageCount) return;
  _monthView->showPage(page, false);
  settleMonth(page);
}

void ArrangeWidgetPage::moveMonth(int delta) {
  const int page = _monthPage + delta;
  if (page < 0 || page >= arrange_month::pageCount) return;
  goToMonth(arrange_month::yearOfPage(page), arrange_month::monthOfPage(page));
}

void ArrangeWidgetPage::today() {
  const QDate now = arrangeToday(engine());
  _selectedDay = now.day();
  if (arrange_month::pageOf(now.year(), now.month()) == _monthPage) {
    _selected = now;
    rebuild();
    return;
  }
  goToMonth(now.year(), now.month());
}

void ArrangeWidgetPage::openManagement() {
  if (auto* nav = OvNavigator::of(this)) nav->push(new ArrangeManagementPage(engine()));
}

void ArrangeWidgetPage::openEditor(bool newPlan) {
  const std::optional<ArrangeItem> plan = newPlan ? std::nullopt : shownPlan();
  if (auto* nav = OvNavigator::of(this)) nav->push(new ArrangeEditPage(engine(), plan));
}

void ArrangeWidgetPage::themeChanged() {
  const ColorScheme& s = scheme();
  const QString text = QStringLiteral("color: %1;");
  for (QLabel* l : findChildren<QLabel*>()) l->setStyleSheet(text.arg(s.onSurface.name()));
  _validity->setStyleSheet(text.arg(s.onSurfaceVariant.name()));
  _dayTitle->setStyleSheet(text.arg(s.onSurfaceVariant.name()));
  _dayAdjusted->setStyleSheet(text.arg(s.error.name()));
  update();
  if (_monthView) rebuild();
}

void ArrangeWidgetPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), scheme().surface);
}

ArrangePage::ArrangePage(Engine& engine, QWidget* parent)
    : ArrangeWidgetPage(engine, std::nullopt, std::nullopt, true, parent) {}
