#include "almanac/ui/almanac_detail_page.h"

#include "almanac/ui/almanac_day_board.h"
#include "almanac/ui/almanac_page_bar.h"
#include "almanac/ui/almanac_paper_palette.h"
#include "almanac/ui/auspicious_day_page.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

// The day named in both calendars, with the arrows to the days around it.
class AlmanacDetailPage::Header final : public QWidget {
 public:
  Header(Engine& engine, AlmanacDetailPage* page) : QWidget(page), _engine(engine) {
    setFixedHeight(178);
    const QColor accent = AlmanacPaperPalette::of(engine.get<ThemeProvider>().scheme()).accent;
    OvAppBarActionOptions options;
    options.buttonSize = 40;
    options.iconSize = 24;
    options.foregroundColor = accent;
    _prev = OvAppBarActionButton::icon(engine, OvIcon::chevronLeft, [page] {
      Utils::playVibration();
      page->switchDay(-1);
    }, QStringLiteral("上一日"), options, this);
    _next = OvAppBarActionButton::icon(engine, OvIcon::chevronRight, [page] {
      Utils::playVibration();
      page->switchDay(1);
    }, QStringLiteral("下一日"), options, this);
    _prev->setObjectName(QStringLiteral("almanac_prev_day"));
    _next->setObjectName(QStringLiteral("almanac_next_day"));
  }

  void setData(std::optional<AlmanacDetailData> data) {
    _data = std::move(data);
    // The painted day, for a screen reader.
    setAccessibleName(_data ? text() + QStringLiteral("\n宜 ") + _data->yiChips.join(QLatin1Char(' ')) +
                                  QStringLiteral("\n忌 ") + _data->jiChips.join(QLatin1Char(' '))
                            : QString());
    update();
  }
  [[nodiscard]] QString text() const {
    if (!_data) return {};
    return QStringList{_data->solarLine, _data->lunarDate, _data->ganZhiLine, _data->naYinLine}.join(QLatin1Char('\n'));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QRectF box = boxRect();
    _prev->move(int(box.left() + 10), int(box.top() + 36));
    _next->move(int(box.right() - 10 - 40), int(box.top() + 36));
  }

  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    const AlmanacPaperPalette pal = AlmanacPaperPalette::of(theme.scheme());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), pal.paper);
    const QRectF box = boxRect();
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.box);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    if (!_data) return;
    p.setPen(pal.text);
    p.setFont(theme.font(15, 500));
    p.drawText(QRectF(box.left(), box.top() + 10, box.width(), 22), Qt::AlignCenter, _data->solarLine);
    QFont lunar = theme.font(46, 700);
    lunar.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(lunar);
    p.setPen(pal.red);
    p.drawText(QRectF(box.left() + 56, box.top() + 30, box.width() - 112, 54), Qt::AlignCenter, _data->lunarDate);
    p.setPen(pal.text);
    p.setFont(theme.font(14, 500));
    p.drawText(QRectF(box.left(), box.top() + 88, box.width(), 22), Qt::AlignCenter, _data->ganZhiLine);
    p.fillRect(QRectF(box.left() + 24, box.top() + 118, box.width() - 48, 1), pal.border);
    p.setPen(pal.accent);
    p.setFont(theme.font(13, 500));
    p.drawText(QRectF(box.left(), box.top() + 126, box.width(), 22), Qt::AlignCenter, _data->naYinLine);
  }

 private:
  [[nodiscard]] QRectF boxRect() const { return QRectF(12, 12, width() - 24, height() - 14); }

  Engine& _engine;
  std::optional<AlmanacDetailData> _data;
  OvAppBarActionButton* _prev;
  OvAppBarActionButton* _next;
};

AlmanacDetailPage::AlmanacDetailPage(Engine& engine, const DateTriple& date, QWidget* parent)
    : QWidget(parent), _engine(engine), _date(date), _currentDate(date) {
  setObjectName(QStringLiteral("almanac_detail_page"));
  // Its keys (the arrows move the day) reach it from every control on it; Tab
  // stops on those, not on the page, where it would say nothing.
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new AlmanacPageBar(engine, QStringLiteral("黄历详情"));
  auto* find = new AlmanacTextAction(engine, QStringLiteral("吉日查询"),
                                     AlmanacPaperPalette::of(engine.get<ThemeProvider>().scheme()).accent);
  find->setObjectName(QStringLiteral("almanac_find_days"));
  connect(find, &AlmanacTextAction::clicked, this, &AlmanacDetailPage::openAuspiciousDay);
  _bar->addAction(find);
  column->addWidget(_bar);
  _header = new Header(engine, this);
  column->addWidget(_header);
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleOvScrollBars(engine, _scroll);
  _board = new AlmanacDayBoard(engine);
  _scroll->setWidget(_board);
  // Not opaque to Qt (it paints its own paper): an opaque content widget is
  // scrolled by copying pixels, and the copy takes along the dialog card's
  // cut-off rounded corners, which then show as notches along the left edge.
  _board->setAutoFillBackground(false);
  _scroll->viewport()->installEventFilter(this);
  column->addWidget(_scroll, 1);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &AlmanacDetailPage::applyTheme);
  applyTheme();
  showCurrent();
}

QString AlmanacDetailPage::headerText() const { return _header->text(); }

void AlmanacDetailPage::applyTheme() {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const AlmanacPaperPalette pal = AlmanacPaperPalette::of(s);
  QColor title = pal.accent;
  if (pal.dark) title.setAlphaF(0.9);
  _bar->setColors(pal.paper, title, pal.dark ? colorops::at(pal.border, 0.35) : pal.border);
  QPalette palette = _scroll->palette();
  palette.setColor(QPalette::Window, pal.paper);
  _scroll->setPalette(palette);
  _scroll->viewport()->setAutoFillBackground(true);
  _scroll->viewport()->setPalette(palette);
  almanacPaperGround(this, pal);
  update();
}

void AlmanacDetailPage::showCurrent() {
  _header->setData(AlmanacDetailData::forDate(_currentDate.year, _currentDate.month, _currentDate.day));
  _board->setDate(_currentDate.year, _currentDate.month, _currentDate.day);
  _scroll->verticalScrollBar()->setValue(0);
}

void AlmanacDetailPage::switchDay(int delta) {
  const DateTriple next = CalendarManager::addDays(_currentDate.year, _currentDate.month, _currentDate.day, delta);
  // The engine's range ends the pager: a day it cannot show is not moved to.
  if (!AlmanacDetailData::forDate(next.year, next.month, next.day)) return;
  _currentDate = next;
  showCurrent();
}

void AlmanacDetailPage::setDate(const DateTriple& date) {
  if (date == _date) return;
  _date = date;
  _currentDate = date;
  showCurrent();
}

void AlmanacDetailPage::openAuspiciousDay() {
  Utils::playVibration();
  if (auto* nav = OvNavigator::of(this)) nav->push(new AuspiciousDayPage(_engine, std::nullopt));
}

void AlmanacDetailPage::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
    switchDay(e->key() == Qt::Key_Left ? -1 : 1);
    return;
  }
  QWidget::keyPressEvent(e);
}

// A horizontal drag or a sideways wheel over the board moves one day, as a swipe of the pager.
bool AlmanacDetailPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _scroll->viewport()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      _pressed = e->button() == Qt::LeftButton;
      _pressAt = e->position();
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!_pressed) return false;
      _pressed = false;
      const QPointF d = e->position() - _pressAt;
      if (std::abs(d.x()) > 60 && std::abs(d.x()) > 2 * std::abs(d.y())) {
        switchDay(d.x() < 0 ? 1 : -1);
        return true;
      }
      return false;
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      const QPoint delta = e->angleDelta();
      if (std::abs(delta.x()) <= std::abs(delta.y())) return false;
      _wheelX += delta.x();
      if (std::abs(_wheelX) >= 240) {
        switchDay(_wheelX < 0 ? 1 : -1);
        _wheelX = 0;
      }
      return true;
    }
    default: return false;
  }
}
