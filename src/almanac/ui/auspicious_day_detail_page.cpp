#include "almanac/ui/auspicious_day_detail_page.h"
#include "common/ui/ov_tween.h"

#include "almanac/ui/almanac_detail_page.h"
#include "almanac/ui/almanac_page_bar.h"
#include "almanac/ui/almanac_paper_palette.h"
#include "app/theme/theme_provider.h"
#include "calendar/create_schedule_port.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/item_view_keys.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "picker/ui/date_picker_service.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

namespace auspicious_detail_page_detail {

constexpr double kCardHeight = 112;
constexpr double kCardGap = 10;
constexpr double kSide = 16;

DateTriple todayOf(Engine& engine) {
  const DateTime now = DateTime::now(engine.clock());
  return {now.year(), now.month(), now.day()};
}

QString lunarOf(const DateTriple& d) {
  try {
    const Lunar lunar = Solar::fromYmd(d.year, d.month, d.day).getLunar();
    return lunar.getMonthInChinese() + QStringLiteral("月") + CalendarManager::getLunarDayInChinese(lunar.getDay());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace auspicious_detail_page_detail

// ---- The day list -----------------------------------------------------------------------

AuspiciousDayListView::AuspiciousDayListView(Engine& engine, QWidget* parent)
    : QAbstractScrollArea(parent), _engine(engine), _spinner(new QTimer(this)) {
  installPaintedElementsAccessible<AuspiciousDayListView>();
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(30);
  styleOvScrollBars(engine, this);
  viewport()->setCursor(Qt::PointingHandCursor);
  _spinner->setInterval(16);
  connect(_spinner, &QTimer::timeout, this, [this] {
    _spin = (_spin + 8) % 360;
    viewport()->update();
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
  // The cards by the keys: Return opens the day's almanac as a click on the card
  // does, Space presses the card's add button.
  setFocusPolicy(Qt::StrongFocus);
  ItemViewKeys::Rows keys;
  keys.count = [this] { return _loading ? 0 : int(_days.size()); };
  keys.rect = [this](int row) { return cardRect(row).toAlignedRect(); };
  keys.activate = [this](int row) { Q_EMIT dayActivated(row); };
  keys.toggle = [this](int row) { Q_EMIT addRequested(row); };
  new ItemViewKeys(this, std::move(keys));
}

void AuspiciousDayListView::setDays(std::vector<AuspiciousDay> days) {
  _days = std::move(days);
  verticalScrollBar()->setValue(0);
  relayout();
  viewport()->update();
}

void AuspiciousDayListView::setLoading(bool loading) {
  _loading = loading;
  if (loading)
    _spinner->start();
  else
    _spinner->stop();
  relayout();
  viewport()->update();
}

void AuspiciousDayListView::relayout() {
  using namespace auspicious_detail_page_detail;
  const int content = _loading || _days.empty() ? 0 : int(double(_days.size()) * (kCardHeight + kCardGap) + 24);
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void AuspiciousDayListView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void AuspiciousDayListView::scrollContentsBy(int, int) { viewport()->update(); }

QRectF AuspiciousDayListView::cardRect(int index) const {
  using namespace auspicious_detail_page_detail;
  if (_loading || index < 0 || size_t(index) >= _days.size()) return {};
  return QRectF(kSide, 8 + index * (kCardHeight + kCardGap) - verticalScrollBar()->value(),
                viewport()->width() - 2 * kSide, kCardHeight);
}

QRectF AuspiciousDayListView::addButtonRect(int index) const {
  const QRectF card = cardRect(index);
  if (card.isEmpty()) return {};
  return QRectF(card.right() - 29 - 14, card.bottom() - 10 - 28, 28, 28);
}

void AuspiciousDayListView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  for (int i = 0; i < int(_days.size()); ++i) {
    if (!cardRect(i).contains(e->position())) continue;
    if (addButtonRect(i).adjusted(-4, -4, 4, 4).contains(e->position()))
      Q_EMIT addRequested(i);
    else
      Q_EMIT dayActivated(i);
    return;
  }
}

QList<PaintedElement> AuspiciousDayListView::accessibleElements() const {
  QList<PaintedElement> out;
  if (_loading) return out;
  if (_days.empty()) {
    out << PaintedElement{.role = QAccessible::StaticText,
                          .name = QStringLiteral("此日期范围内没有吉日\n可以尝试扩大日期范围"),
                          .rect = viewport()->rect()};
    return out;
  }
  QPointer<AuspiciousDayListView> self(const_cast<AuspiciousDayListView*>(this));
  for (int i = 0; i < int(_days.size()); ++i) {
    const AuspiciousDay& day = _days[size_t(i)];
    PaintedElement card;
    card.role = QAccessible::ListItem;
    card.name = QStringLiteral("%1.%2.%3 ").arg(day.date.year).arg(day.date.month, 2, 10, QLatin1Char('0')).arg(day.date.day) +
                day.weekdayName() + QLatin1Char(' ') + day.lunarDayDesc() + QLatin1Char(' ') + day.daysLabel() +
                QLatin1Char('\n') + day.ganzhiDesc() + QStringLiteral("\n值神：") + day.zhiShen() +
                QStringLiteral("    十二神：") + day.zhiXing() + QStringLiteral("\n星宿：") + day.xiuDesc();
    card.rect = cardRect(i).toAlignedRect();
    card.press = [self, i] {
      if (self) Q_EMIT self->dayActivated(i);
    };
    out << card;
  }
  return out;
}

void AuspiciousDayListView::paintCard(QPainter& p, const QRectF& card, const AuspiciousDay& day) {
  const auto& theme = _engine.get<ThemeProvider>();
  const AlmanacPaperPalette pal = AlmanacPaperPalette::of(theme.scheme());
  const bool weekend = day.isWeekend();
  p.setPen(QPen(weekend ? colorops::at(pal.red, 0.35) : pal.border, 1));
  p.setBrush(pal.box);
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  // Date column.
  const QRectF col(card.left() + 8, card.top() + 10, 56, card.height() - 20);
  const QColor dayInk = weekend ? pal.red : pal.text;
  p.setPen(pal.mutedText);
  p.setFont(theme.font(11, 500));
  p.drawText(QRectF(col.left(), col.top(), col.width(), 18), Qt::AlignCenter,
             QStringLiteral("%1.%2").arg(day.date.year).arg(day.date.month, 2, 10, QLatin1Char('0')));
  p.setPen(dayInk);
  p.setFont(theme.font(30, 700));
  p.drawText(QRectF(col.left(), col.top() + 18, col.width(), 40), Qt::AlignCenter, QString::number(day.date.day));
  p.setFont(theme.font(12, 500));
  p.drawText(QRectF(col.left(), col.top() + 60, col.width(), 20), Qt::AlignCenter, day.weekdayName());
  p.fillRect(QRectF(col.right() + 6, card.top() + 14, 1, card.height() - 28), pal.border);
  // Facts.
  const QRectF facts(col.right() + 18, card.top() + 10, card.width() - 56 - 8 - 18 - 58 - 16, card.height() - 20);
  const double lineH = facts.height() / 4;
  auto line = [&](int i, const QString& text, const QFont& font, const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    const QRectF r(facts.left(), facts.top() + i * lineH, facts.width(), lineH);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(text, Qt::ElideRight, r.width()));
  };
  line(0, day.lunarDayDesc(), theme.font(15, 700), pal.text);
  line(1, day.ganzhiDesc(), theme.font(12, 400), pal.mutedText);
  line(2, QStringLiteral("值神：") + day.zhiShen() + QStringLiteral("    十二神：") + day.zhiXing(), theme.font(12, 400),
       pal.mutedText);
  line(3, QStringLiteral("星宿：") + day.xiuDesc(), theme.font(12, 400), pal.mutedText);
  // Days badge and add button.
  const bool highlight = day.daysFromToday == 0;
  const QString label = day.daysLabel();
  p.setFont(theme.font(12, highlight ? 700 : 500));
  const double bw = QFontMetricsF(p.font()).horizontalAdvance(label) + 14;
  const QRectF badge(card.right() - 14 - std::min(58.0, bw), card.top() + 10, std::min(58.0, bw), 22);
  const QColor badgeInk = highlight ? pal.red : pal.accent;
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(badgeInk, 0.12));
  p.drawRoundedRect(badge, 11, 11);
  p.setPen(badgeInk);
  p.drawText(badge, Qt::AlignCenter, label);
  const QRectF add(card.right() - 29 - 14, card.bottom() - 10 - 28, 28, 28);
  p.setPen(QPen(colorops::at(pal.accent, 0.6), 1));
  p.setBrush(colorops::at(pal.accent, 0.08));
  p.drawRoundedRect(add.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  paintMaterialIcon(p, QStringLiteral("add"), add, 18, pal.accent);
}

void AuspiciousDayListView::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const AlmanacPaperPalette pal = AlmanacPaperPalette::of(theme.scheme());
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(viewport()->rect(), pal.paper);
  const QRectF area(viewport()->rect());
  if (_loading) {
    const QRectF ring(area.center().x() - 16, area.center().y() - 16, 32, 32);
    p.setPen(QPen(pal.accent, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -_spin * 16, 270 * 16);
    return;
  }
  if (_days.empty()) {
    const QPointF c(area.center().x(), area.center().y() - 30);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(pal.accent, 0.12));
    p.drawEllipse(c, 36, 36);
    paintMaterialIcon(p, QStringLiteral("search"), QRectF(c.x() - 18, c.y() - 18, 36, 36), 36, pal.accent);
    p.setPen(pal.text);
    p.setFont(theme.font(15, 600));
    p.drawText(QRectF(area.left(), c.y() + 48, area.width(), 22), Qt::AlignCenter, QStringLiteral("此日期范围内没有吉日"));
    p.setPen(pal.mutedText);
    p.setFont(theme.font(12, 400));
    p.drawText(QRectF(area.left(), c.y() + 72, area.width(), 20), Qt::AlignCenter, QStringLiteral("可以尝试扩大日期范围"));
    return;
  }
  for (int i = 0; i < int(_days.size()); ++i) {
    const QRectF card = cardRect(i);
    if (card.bottom() < 0) continue;
    if (card.top() > area.bottom()) break;
    paintCard(p, card, _days[size_t(i)]);
  }
}

// ---- The page's header: description, range, weekend toggle and summary ------------------

class AuspiciousDayDetailPage::Header final : public QWidget {
 public:
  Header(Engine& engine, AuspiciousDayDetailPage* page) : QWidget(page), _engine(engine), _page(page) {
    setFixedHeight(196);
    setCursor(Qt::PointingHandCursor);
  }

  [[nodiscard]] QRectF startRect() const { return QRectF(16, 66, width() - 32 - 76, 40); }
  [[nodiscard]] QRectF endRect() const { return QRectF(16, 110, width() - 32 - 76, 40); }
  [[nodiscard]] QRectF toggleRect() const { return QRectF(width() - 16 - 68, 66, 68, 84); }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    if (startRect().contains(e->position())) _page->pickStart();
    if (endRect().contains(e->position())) _page->pickEnd();
    if (toggleRect().contains(e->position())) {
      Utils::playVibration();
      _page->setWeekendOnly(!_page->weekendOnly());
    }
  }

  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    const AlmanacPaperPalette pal = AlmanacPaperPalette::of(theme.scheme());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), pal.paper);
    // Description beside a short accent bar (shown also when empty).
    const QRectF desc(16, 12, width() - 32, 44);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.box);
    p.drawRoundedRect(desc.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.accent);
    p.drawRoundedRect(QRectF(desc.left() + 12, desc.center().y() - 9, 3, 18), 1.5, 1.5);
    p.setPen(pal.text);
    p.setFont(theme.font(13, 400));
    const QRectF descText = desc.adjusted(24, 0, -12, 0);
    p.drawText(descText, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(_page->_description, Qt::ElideRight, descText.width()));
    // Range.
    dateButton(p, pal, startRect(), QStringLiteral("开始"), _page->_startDate);
    dateButton(p, pal, endRect(), QStringLiteral("结束"), _page->_endDate);
    const bool on = _page->_weekendOnly;
    // Colours move between the off and on looks; the icon and weight follow the state.
    const double look = _page->weekendLook();
    const QRectF t = toggleRect();
    const QColor ink = colorops::mix(pal.dark ? pal.mutedText : pal.accent, pal.red, look);
    p.setPen(QPen(colorops::mix(pal.border, pal.red, look), 1));
    p.setBrush(colorops::mix(pal.box, colorops::over(colorops::at(pal.red, 0.08), pal.box), look));
    p.drawRoundedRect(t.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // Filled while on, outlined while off.
    paintMaterialIcon(p, on ? QStringLiteral("weekend") : QStringLiteral("weekend_outline"),
                      QRectF(t.left(), t.top() + 10, t.width(), 26), 24, ink);
    p.setPen(ink);
    p.setFont(theme.font(12, on ? 700 : 500));
    p.drawText(QRectF(t.left(), t.top() + 38, t.width(), 40), Qt::AlignCenter, QStringLiteral("只看\n周末"));
    // Summary.
    const QRectF sum(16, 158, width() - 32, 30);
    p.setPen(pal.text);
    p.setFont(theme.font(14, 500));
    const QString text = QStringLiteral("所选范围内宜") + _page->_activity + QStringLiteral("的吉日共有");
    const double tw = QFontMetricsF(p.font()).horizontalAdvance(text);
    p.drawText(QRectF(sum.left(), sum.top(), tw + 2, sum.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    const QString count = QStringLiteral("%1 天").arg(_page->displayItems().size());
    p.setFont(theme.font(13, 700));
    const double cw = QFontMetricsF(p.font()).horizontalAdvance(count) + 16;
    const QRectF badge(sum.left() + tw + 8, sum.center().y() - 11, cw, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.red);
    p.drawRoundedRect(badge, 11, 11);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, count);
  }

 private:
  void dateButton(QPainter& p, const AlmanacPaperPalette& pal, const QRectF& r, const QString& label,
                  const DateTriple& date) {
    const auto& theme = _engine.get<ThemeProvider>();
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.box);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QRectF chip(r.left() + 10, r.center().y() - 10, 36, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(pal.accent, 0.14));
    p.drawRoundedRect(chip, 6, 6);
    p.setPen(pal.accent);
    p.setFont(theme.font(11, 600));
    p.drawText(chip, Qt::AlignCenter, label);
    p.setPen(pal.text);
    p.setFont(theme.font(14, 500));
    const QString text = AuspiciousDaySearch::dateWithWeekday(date) + QLatin1Char(' ') +
                         auspicious_detail_page_detail::lunarOf(date);
    const QRectF textRect(chip.right() + 10, r.top(), r.right() - 28 - chip.right() - 10, r.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, textRect.width()));
    paintOvIcon(p, OvIcon::chevronRight, QRectF(r.right() - 26, r.center().y() - 8, 16, 16), pal.mutedText);
  }

  Engine& _engine;
  AuspiciousDayDetailPage* _page;
};

// ---- The page ---------------------------------------------------------------------------

AuspiciousDayDetailPage::AuspiciousDayDetailPage(Engine& engine, std::optional<DateTriple> initialDate,
                                                 QString activity, QString description, QWidget* parent)
    : QWidget(parent), _engine(engine), _activity(std::move(activity)), _description(std::move(description)) {
  setObjectName(QStringLiteral("auspicious_day_detail_page"));
  std::tie(_startDate, _endDate) =
      AuspiciousDaySearch::initialRange(initialDate.value_or(auspicious_detail_page_detail::todayOf(engine)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new AlmanacPageBar(engine, QStringLiteral("宜") + _activity);
  auto* shareButton = OvAppBarActionButton::icon(engine, QStringLiteral("share_outlined"), [this] { share(); },
                                                 QStringLiteral("分享"));
  shareButton->setObjectName(QStringLiteral("auspicious_share"));
  _bar->addAction(shareButton);
  column->addWidget(_bar);
  _weekendLook = new OvTween(this, [this] { _header->update(); });
  _header = new Header(engine, this);
  column->addWidget(_header);
  _list = new AuspiciousDayListView(engine);
  column->addWidget(_list, 1);
  connect(_list, &AuspiciousDayListView::dayActivated, this, &AuspiciousDayDetailPage::openDay);
  connect(_list, &AuspiciousDayListView::addRequested, this, &AuspiciousDayDetailPage::addEventOn);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &AuspiciousDayDetailPage::applyTheme);
  applyTheme();
  compute();
}

AuspiciousDayDetailPage::~AuspiciousDayDetailPage() {
  if (_cancel) _cancel->store(true);
}

void AuspiciousDayDetailPage::applyTheme() {
  const AlmanacPaperPalette pal = AlmanacPaperPalette::of(_engine.get<ThemeProvider>().scheme());
  _bar->setColors(pal.paper, pal.accent, pal.border);
  almanacPaperGround(this, pal);
  _header->update();
}

std::vector<AuspiciousDay> AuspiciousDayDetailPage::displayItems() const {
  return _weekendOnly ? AuspiciousDaySearch::weekendsOnly(_results) : _results;
}

QString AuspiciousDayDetailPage::summaryText() const {
  return QStringLiteral("所选范围内宜") + _activity + QStringLiteral("的吉日共有%1 天").arg(displayItems().size());
}

void AuspiciousDayDetailPage::compute() {
  // A running scan of an older range stops; only the newest one is shown.
  if (_cancel) _cancel->store(true);
  _cancel = std::make_shared<std::atomic_bool>(false);
  const quint64 generation = ++_generation;
  _loading = true;
  refresh();
  runInBackground(
      this,
      [activity = _activity, start = _startDate, end = _endDate, today = auspicious_detail_page_detail::todayOf(_engine),
       cancel = _cancel] { return AuspiciousDaySearch::search(activity, start, end, today, cancel.get()); },
      [this, generation](std::vector<AuspiciousDay> found) {
        if (generation != _generation) return;
        _results = std::move(found);
        _loading = false;
        refresh();
        Q_EMIT resultsChanged();
      });
}

void AuspiciousDayDetailPage::refresh() {
  _list->setLoading(_loading);
  if (!_loading) _list->setDays(displayItems());
  _header->update();
}

void AuspiciousDayDetailPage::setStartDate(const DateTriple& date) {
  _startDate = date;
  _endDate = AuspiciousDaySearch::endAfterStartChange(date, _endDate);
  compute();
}

void AuspiciousDayDetailPage::setEndDate(const DateTriple& date) {
  if (DateTime::daysFromCivil(date.year, date.month, date.day) <
      DateTime::daysFromCivil(_startDate.year, _startDate.month, _startDate.day))
    return;
  _endDate = date;
  compute();
}

void AuspiciousDayDetailPage::setWeekendOnly(bool on) {
  _weekendOnly = on;
  _weekendLook->animateTo(on ? 1 : 0, _engine.get<ThemeProvider>().animationsEnabled() ? 200 : 0);
  refresh();
}

void AuspiciousDayDetailPage::pickStart() {
  Utils::playVibration();
  QPointer<AuspiciousDayDetailPage> self(this);
  DatePickerService::showSolar(_engine, this, DateTime::local(_startDate.year, _startDate.month, _startDate.day),
                               [self](int y, int m, int d) {
                                 if (self) self->setStartDate({y, m, d});
                               });
}

void AuspiciousDayDetailPage::pickEnd() {
  Utils::playVibration();
  QPointer<AuspiciousDayDetailPage> self(this);
  DatePickerService::showSolar(_engine, this, DateTime::local(_endDate.year, _endDate.month, _endDate.day),
                               [self](int y, int m, int d) {
                                 if (self) self->setEndDate({y, m, d});
                               });
}

void AuspiciousDayDetailPage::share() {
  Utils::playVibration();
  QGuiApplication::clipboard()->setText(AuspiciousDaySearch::shareText(_activity, displayItems()));
  _engine.get<AdaptiveOperationFeedback>().show(this, QStringLiteral("已复制到剪贴板"),
                                                AdaptiveOperationFeedbackType::success, 2000);
}

void AuspiciousDayDetailPage::openDay(int index) {
  const auto& days = _list->days();
  if (index < 0 || size_t(index) >= days.size()) return;
  Utils::playVibration();
  if (auto* nav = OvNavigator::of(this)) nav->push(new AlmanacDetailPage(_engine, days[size_t(index)].date));
}

void AuspiciousDayDetailPage::addEventOn(int index) {
  const auto& days = _list->days();
  if (index < 0 || size_t(index) >= days.size()) return;
  Utils::playVibration();
  const DateTriple d = days[size_t(index)].date;
  CreateScheduleOptions options;
  options.style = ShowStyle::bottom;
  options.initTime = CreateSchedulePort::resolveSuggestedInitTime(DateTime::local(d.year, d.month, d.day),
                                                                  DateTime::now(_engine.clock()));
  _engine.get<CreateSchedulePort>().show(this, std::move(options));
}
