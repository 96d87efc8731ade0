#include "almanac/ui/card_edit_page.h"
#include "common/ui/ov_tween.h"

#include "almanac/almanac_card_manager.h"
#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kEditRowHeight = 68;
constexpr int kEditRowGap = 10;

QString editIconOf(AlmanacCardType type) {
  switch (type) {
    case AlmanacCardType::date: return QStringLiteral("calendar_today");
    case AlmanacCardType::schedule: return QStringLiteral("event_note_outlined");
    case AlmanacCardType::almanac: return QStringLiteral("menu_book_outlined");
    case AlmanacCardType::upcomingEvents: return QStringLiteral("notifications_outlined");
    case AlmanacCardType::weather: return QStringLiteral("wb_sunny_outlined");
    case AlmanacCardType::tools: return QStringLiteral("build_outlined");
  }
  return {};
}

// One row: the kind's icon, title and description, and its switch.
class CardEditRow final : public QWidget {
 public:
  CardEditRow(Engine& engine, const AlmanacCardConfig& config, std::function<void()> onToggle)
      : _engine(engine),
        _config(config),
        _look(new OvTween(this, [this] { update(); }, QEasingCurve::OutCubic)),
        _textLook(new OvTween(this, [this] { update(); }, QEasingCurve::OutCubic)) {
    _look->jumpTo(config.enabled ? 1 : 0);
    _textLook->jumpTo(config.enabled ? 1 : 0);
    setFixedHeight(kEditRowHeight);
    _switch = new OvBoolControl(engine, config.enabled, [onToggle](bool) { onToggle(); }, this);
    _switch->setSemanticLabel(CardEditPage::titleOf(config.type));
  }
  [[nodiscard]] OvBoolControl* control() const { return _switch; }
  [[nodiscard]] std::pair<double, double> look() const { return {_look->value(), _textLook->value()}; }
  // The row eases into its on or off look (220 ms, its texts 200 ms).
  void setCardEnabled(bool on) {
    _config = _config.copyWith(std::nullopt, on);
    if (_switch->value() != on) _switch->setValue(on);  // the page toggled, not the switch
    const bool animate = _engine.get<ThemeProvider>().animationsEnabled();
    _look->animateTo(on ? 1 : 0, animate ? 220 : 0);
    _textLook->animateTo(on ? 1 : 0, animate ? 200 : 0);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize s = _switch->sizeHint();
    _switch->setGeometry(width() - 16 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
  }
  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    const ColorScheme& s = theme.scheme();
    const bool dark = s.isDark();
    // 0 is the off look, 1 the on look; in between while it changes.
    const double on = _look->value();
    const double textOn = _textLook->value();
    auto between = [](const QColor& off, const QColor& onColor, double t) { return colorops::mix(off, onColor, t); };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = dark ? (s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface)
                       : (s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface);
    fill = between(colorops::at(fill, dark ? 0.5 : 0.65), fill, on);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
    const QRectF icon(14, (height() - 40) / 2.0, 40, 40);
    p.setBrush(between(colorops::at(s.onSurface, 0.06), colorops::at(s.primary, 0.12), on));
    p.drawRoundedRect(icon, 10, 10);
    paintMaterialIcon(p, editIconOf(_config.type), icon, 22, between(QColor(0xFF9E9E9Eu), s.primary, on));
    const double x = icon.right() + 12;
    const double w = width() - x - 80;
    p.setFont(theme.font(15, 600));
    p.setPen(between(colorops::at(s.onSurface, 0.45), s.onSurface, textOn));
    p.drawText(QRectF(x, height() / 2.0 - 21, w, 22), Qt::AlignLeft | Qt::AlignVCenter,
               CardEditPage::titleOf(_config.type));
    p.setFont(theme.font(12));
    p.setPen(between(colorops::at(s.onSurfaceVariant, 0.5), s.onSurfaceVariant, textOn));
    p.drawText(QRectF(x, height() / 2.0 + 2, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(CardEditPage::descriptionOf(_config.type), Qt::ElideRight, w));
  }

 private:
  Engine& _engine;
  AlmanacCardConfig _config;
  OvTween* _look;
  OvTween* _textLook;
  OvBoolControl* _switch;
};

}  // namespace

// The rows, placed by hand so that a dragged row can leave its gap.
class CardEditPage::ListArea final : public QWidget {
 public:
  explicit ListArea(CardEditPage* page) : _page(page) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_page->_dragRow < 0 || _page->_dragPicture.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap& pic = _page->_dragPicture;
    const QSizeF size = QSizeF(pic.size()) / pic.devicePixelRatio();
    // Picked up: the row grows to 3 % larger where the pointer holds it.
    const double scale = _page->dragScale();
    const QPointF centre(width() / 2.0, _page->_dragY - _page->_grabOffset + size.height() / 2);
    p.translate(centre);
    p.scale(scale, scale);
    p.drawPixmap(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), pic, QRectF(pic.rect()));
  }

 private:
  CardEditPage* _page;
};

QString CardEditPage::titleOf(AlmanacCardType type) {
  switch (type) {
    case AlmanacCardType::date: return QStringLiteral("日期信息");
    case AlmanacCardType::schedule: return QStringLiteral("今日日程");
    case AlmanacCardType::almanac: return QStringLiteral("老黄历");
    case AlmanacCardType::upcomingEvents: return QStringLiteral("近期事件");
    case AlmanacCardType::weather: return QStringLiteral("天气预报");
    case AlmanacCardType::tools: return QStringLiteral("实用工具");
  }
  return {};
}

QString CardEditPage::descriptionOf(AlmanacCardType type) {
  switch (type) {
    case AlmanacCardType::date: return QStringLiteral("年月日 · 干支 · 生肖 · 星座");
    case AlmanacCardType::schedule: return QStringLiteral("今日待办与日历事件");
    case AlmanacCardType::almanac: return QStringLiteral("宜忌 · 吉凶 · 老黄历");
    case AlmanacCardType::upcomingEvents: return QStringLiteral("节假日 · 节气与纪念日");
    case AlmanacCardType::weather: return QStringLiteral("实时气象 · 7天预报");
    case AlmanacCardType::tools: return QStringLiteral("万年历 · 日期换算工具");
  }
  return {};
}

CardEditPage::CardEditPage(Engine& engine, QWidget* parent)
    : QWidget(parent), _engine(engine), _manager(engine.get<AlmanacCardManager>()) {
  setObjectName(QStringLiteral("card_edit_page"));
  const auto& theme = engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  // The header and the list stand on one surface-coloured page.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, s.surface);
  setPalette(palette);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The header: the back arrow in a small rounded square, then the title over its subtitle.
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("card_edit_header"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 12, 16, 8);
  headerRow->setSpacing(12);
  OvAppBarActionOptions backLook;
  backLook.circle = false;
  backLook.buttonSize = 36;
  backLook.iconSize = 20;
  backLook.backgroundColor = colorops::at(s.onSurface, 0.06);
  backLook.foregroundColor = s.onSurface;
  auto* back = OvAppBarActionButton::icon(
      engine, QStringLiteral("arrow_back"),
      [this] {
        Utils::playVibration();
        if (auto* nav = OvNavigator::of(this); nav && nav->canPop()) nav->pop();
      },
      QStringLiteral("返回"), backLook);
  back->setObjectName(QStringLiteral("card_edit_back"));
  headerRow->addWidget(back, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("管理卡片"));
  title->setObjectName(QStringLiteral("card_edit_title"));
  title->setFont(theme.font(20, 700));
  title->setStyleSheet(QStringLiteral("color: %1").arg(s.onSurface.name()));
  titles->addWidget(title);
  auto* subtitle = new QLabel(QStringLiteral("自定义显示内容与排列顺序"));
  subtitle->setObjectName(QStringLiteral("card_edit_subtitle"));
  subtitle->setFont(theme.font(12));
  subtitle->setStyleSheet(QStringLiteral("color: %1").arg(s.onSurfaceVariant.name()));
  titles->addWidget(subtitle);
  headerRow->addLayout(titles, 1);
  column->addWidget(header);
  auto* body = new QWidget;
  auto* inner = new QVBoxLayout(body);
  inner->setContentsMargins(16, 12, 16, 16);
  inner->setSpacing(8);
  auto* hint = new QWidget;
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(0, 0, 0, 4);
  hintRow->setSpacing(6);
  auto* hintIcon = new QLabel;
  hintIcon->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("touch_app")), 16, s.onSurfaceVariant));
  hintRow->addWidget(hintIcon);
  auto* hintText = new QLabel(QStringLiteral("长按拖动排序，轻触开关显示或隐藏"));
  hintText->setFont(theme.font(12));
  hintText->setStyleSheet(QStringLiteral("color: %1").arg(s.onSurfaceVariant.name()));
  hintRow->addWidget(hintText, 1);
  inner->addWidget(hint);
  _list = new ListArea(this);
  _list->installEventFilter(this);
  inner->addWidget(_list);
  auto* reset = new OvButton(engine, OvButton::Kind::text, QStringLiteral("恢复默认设置"));
  reset->setObjectName(QStringLiteral("card_edit_reset"));
  reset->setIcon(ovIconPixmap(OvIconSource(QStringLiteral("refresh")), 18, s.primary));
  connect(reset, &QPushButton::clicked, this, [this] { (void)_confirmReset(); });
  inner->addWidget(reset, 0, Qt::AlignHCenter);
  inner->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleOvScrollBars(engine, scroll);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  _longPress.setSingleShot(true);
  _longPress.setInterval(kLongPressMs);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (_pressedRow >= 0) beginDrag(_pressedRow);
  });
  _loadCards();
}

OvBoolControl* CardEditPage::switchOf(int index) const {
  auto* row = static_cast<CardEditRow*>(_rows.value(index));
  return row ? row->control() : nullptr;
}

std::pair<double, double> CardEditPage::rowLook(int index) const {
  auto* row = static_cast<CardEditRow*>(_rows.value(index));
  return row ? row->look() : std::pair(0.0, 0.0);
}

void CardEditPage::_loadCards() {
  _cards = _manager.getAllCards();
  rebuildRows();
}

void CardEditPage::rebuildRows() {
  qDeleteAll(_rows);
  _rows.clear();
  for (const AlmanacCardConfig& config : _cards) {
    const AlmanacCardType type = config.type;
    auto* row = new CardEditRow(_engine, config, [this, type] { _toggleCard(type); });
    row->setParent(_list);
    row->setObjectName(QStringLiteral("card_row_") + almanacCardTypeName(type));
    row->installEventFilter(this);
    row->show();
    _rows << row;
  }
  _list->setMinimumHeight(int(_rows.size()) * (kEditRowHeight + kEditRowGap));
  layoutRows();
}

void CardEditPage::layoutRows() {
  // While a row is dragged the others close up around the place it would drop at.
  const int drop = _dragRow >= 0 ? dropIndexAt(_dragY - _grabOffset + kEditRowHeight / 2.0) : -1;
  int slot = 0;
  for (int i = 0; i < _rows.size(); ++i) {
    if (i == _dragRow) continue;
    if (slot == drop) ++slot;
    _rows[i]->setGeometry(0, slot * (kEditRowHeight + kEditRowGap), _list->width(), kEditRowHeight);
    ++slot;
  }
  if (_dragRow >= 0) _rows[_dragRow]->hide();
  _list->update();
}

int CardEditPage::dropIndexAt(double y) const {
  const int n = int(_rows.size());
  return std::clamp(int(y / (kEditRowHeight + kEditRowGap)), 0, std::max(0, n - 1));
}

double CardEditPage::dragScale() const { return 1 + 0.03 * (_lift ? _lift->value() : 0); }

void CardEditPage::beginDrag(int index) {
  if (!_lift) _lift = new OvTween(this, [this] { _list->update(); }, QEasingCurve::OutCubic);
  _lift->jumpTo(0);
  _lift->animateTo(1, _engine.get<ThemeProvider>().animationsEnabled() ? 200 : 0);
  _dragRow = index;
  _dragPicture = _rows[index]->grab();
  _dragY = _list->mapFromGlobal(QCursor::pos()).y();
  _grabOffset = _pressPos.y();
  _dragY = _rows[index]->y() + _grabOffset;
  // The page keeps the pointer until the drop, whatever is under it.
  _list->grabMouse();
  layoutRows();
}

void CardEditPage::moveDrag(QPointF listPos) {
  _dragY = std::clamp(listPos.y(), 0.0, double(_list->height()));
  layoutRows();
}

void CardEditPage::endDrag() {
  const int from = _dragRow;
  const int to = dropIndexAt(_dragY - _grabOffset + kEditRowHeight / 2.0);
  _list->releaseMouse();
  _dragRow = -1;
  _dragPicture = {};
  _rows[from]->show();
  // The drop index counts the moved row itself when it goes down.
  if (from != to) {
    _onReorder(from, to > from ? to + 1 : to);
  } else {
    layoutRows();
  }
}

bool CardEditPage::eventFilter(QObject* watched, QEvent* event) {
  auto* row = qobject_cast<QWidget*>(watched);
  const int index = _rows.indexOf(row);
  if (watched == _list && event->type() == QEvent::Resize) layoutRows();
  if (watched == _list && _dragRow >= 0) {
    if (event->type() == QEvent::MouseMove) {
      moveDrag(static_cast<QMouseEvent*>(event)->position());
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      endDrag();
      return true;
    }
  }
  if (index < 0) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      _pressedRow = index;
      _pressPos = e->position();
      _longPress.start();
      break;
    }
    case QEvent::MouseMove:
      if (_pressedRow >= 0 && _dragRow < 0 &&
          (static_cast<QMouseEvent*>(event)->position() - _pressPos).manhattanLength() > 12)
        _longPress.stop();
      break;
    case QEvent::MouseButtonRelease:
      _longPress.stop();
      _pressedRow = -1;
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void CardEditPage::_onReorder(int oldIndex, int newIndex) {
  if (oldIndex < newIndex) newIndex -= 1;
  if (oldIndex < 0 || oldIndex >= _cards.size()) return;
  newIndex = std::clamp(newIndex, 0, int(_cards.size()) - 1);
  _cards.move(oldIndex, newIndex);
  rebuildRows();
  _manager.updateCardsOrder(_cards);
  Utils::playVibration();
}

void CardEditPage::_toggleCard(AlmanacCardType type) {
  for (int i = 0; i < _cards.size(); ++i) {
    AlmanacCardConfig& c = _cards[i];
    if (c.type != type) continue;
    c = c.copyWith(std::nullopt, !c.enabled);
    // The row stays and eases into its new look; its switch already shows the state.
    if (auto* row = static_cast<CardEditRow*>(_rows.value(i))) row->setCardEnabled(c.enabled);
    break;
  }
  _manager.toggleCard(type);
  Utils::playVibration();
}

OvModalDialog* CardEditPage::_confirmReset() {
  const auto& theme = _engine.get<ThemeProvider>();
  auto* card = new OvDialogCard(_engine);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 22, 20, 18);
  column->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("恢复默认"));
  title->setFont(theme.font(17, 600));
  title->setStyleSheet(QStringLiteral("color: %1").arg(theme.scheme().onSurface.name()));
  column->addWidget(title);
  auto* text = new QLabel(QStringLiteral("将恢复所有卡片的默认显示顺序与开关状态。"));
  text->setWordWrap(true);
  text->setFont(theme.font(14));
  text->setStyleSheet(QStringLiteral("color: %1").arg(theme.scheme().onSurface.name()));
  column->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("取消"));
  auto* restore = new OvButton(_engine, OvButton::Kind::filled, QStringLiteral("恢复"));
  cancel->setObjectName(QStringLiteral("reset_cancel"));
  restore->setObjectName(QStringLiteral("reset_confirm"));
  buttons->addWidget(cancel);
  buttons->addWidget(restore);
  column->addLayout(buttons);
  card->setMinimumWidth(300);
  card->setMaximumWidth(380);
  QPointer<CardEditPage> self(this);
  auto* dialog = new OvModalDialog(_engine, this, card, [self](std::optional<QVariant> result) {
    if (!self || !result || !result->toBool()) return;
    self->_manager.resetToDefault([self] {
      if (self) self->_loadCards();
    });
  });
  connect(cancel, &QPushButton::clicked, dialog, [dialog] {
    Utils::playVibration();
    dialog->closeWith(std::nullopt);
  });
  connect(restore, &QPushButton::clicked, dialog, [dialog] {
    Utils::playVibration();
    dialog->closeWith(true);
  });
  dialog->open();
  return dialog;
}
