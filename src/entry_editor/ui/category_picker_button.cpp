#include "entry_editor/ui/category_picker_button.h"
#include "common/ui/key_press.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "calendar/event/calendar_registry.h"
#include "calendar/add_calendar_action.h"
#include "common/ui/common_color_dot.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ov_tween.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

namespace category_picker_detail {

constexpr int kHeaderHeight = 28, kRowHeight = 34, kPanelPadding = 6;

// The rows of the panel, painted; clicks reach the overlay, which knows the rows.
class MenuContent final : public QWidget {
 public:
  MenuContent(CategoryMenuOverlay& overlay, Engine& engine) : _overlay(overlay), _engine(engine) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  static int rowTop(const QList<CategoryMenuOverlay::Row>& rows, int index) {
    int y = kPanelPadding;
    for (int i = 0; i < index; ++i) y += rows[i].kind == CategoryMenuOverlay::Row::Kind::header ? kHeaderHeight : kRowHeight;
    return y;
  }
  static int rowHeight(const CategoryMenuOverlay::Row& row) {
    return row.kind == CategoryMenuOverlay::Row::Kind::header ? kHeaderHeight : kRowHeight;
  }
  QSize sizeHint() const override {
    return {CategoryPickerLayout::kMenuWidth, rowTop(_overlay.rows(), int(_overlay.rows().size())) + kPanelPadding};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    auto& themes = _engine.get<ThemeProvider>();
    const ColorScheme& s = themes.scheme();
    const auto& rows = _overlay.rows();
    for (int i = 0; i < rows.size(); ++i) {
      const QRect r(0, rowTop(rows, i), width(), rowHeight(rows[i]));
      const auto& row = rows[i];
      if (row.kind == CategoryMenuOverlay::Row::Kind::header) {
        p.setFont(themes.font(11));
        p.setPen(s.onSurfaceVariant);
        p.drawText(r.adjusted(12, 0, row.withAdd ? -32 : -8, 0), Qt::AlignLeft | Qt::AlignBottom,
                   QFontMetrics(p.font()).elidedText(row.title, Qt::ElideRight, r.width() - 44));
        if (row.withAdd)
          paintMaterialIcon(p, QStringLiteral("add"), QRectF(r.right() - 28, r.top() + 6, 20, 20), s.primary);
        continue;
      }
      CommonColorDot::paint(p, QPointF(r.left() + 18, r.center().y() + 0.5), QColor::fromRgba(row.category.color), {}, 10);
      const bool current = _overlay.currentRow() == i;
      p.setFont(themes.font(13));
      p.setPen(s.onSurface);
      p.drawText(r.adjusted(32, 0, current ? -30 : -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(p.font()).elidedText(row.category.name, Qt::ElideRight, r.width() - (current ? 62 : 40)));
      if (current) paintMaterialIcon(p, QStringLiteral("check"), QRectF(r.right() - 26, r.center().y() - 9, 18, 18),
                                     QColor(0xFF2196F3u));
    }
  }

 private:
  CategoryMenuOverlay& _overlay;
  Engine& _engine;
};

}  // namespace category_picker_detail

namespace cpd = category_picker_detail;

CategoryMenuOverlay::CategoryMenuOverlay(Engine& engine, QWidget* window, const QList<CalendarAccount>& accounts,
                                         const CategoryPickerLayout::Filter& filter, QString currentId,
                                         std::function<void(const CalendarCategory&)> onSelected,
                                         std::function<void()> onCreate)
    : OvWidget(engine, window), _currentId(std::move(currentId)), _onSelected(std::move(onSelected)),
      _onCreate(std::move(onCreate)) {
  setObjectName(QStringLiteral("category_picker_menu"));
  for (const CategoryPickerLayout::Section& section : CategoryPickerLayout::sections(accounts, filter)) {
    _rows << Row{Row::Kind::header, section.account, {}, accounts[section.account].displayName, section.withAdd};
    for (const CalendarCategory& c : section.calendars) _rows << Row{Row::Kind::calendar, section.account, c, {}, false};
  }
  setGeometry(window->rect());
  _scroll = new QScrollArea(this);
  styleOvScrollBars(engine, _scroll);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _content = new cpd::MenuContent(*this, engine);
  _content->setFixedSize(_content->sizeHint());
  _scroll->setWidget(_content);
  _scroll->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  _scroll->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
  const int height = std::min(CategoryPickerLayout::kMenuMaxHeight, _content->height());
  _scroll->resize(CategoryPickerLayout::kMenuWidth, height);
  setAttribute(Qt::WA_Hover);
  _addTooltip = new OvTooltip(engine, this);
  _addTooltip->setRegionText([this](QPoint pos) -> std::pair<OvTooltipText, QRect> {
    const QRect add = addButtonRect();
    if (!add.contains(pos)) return {};
    return {OvTooltipText{{}, QStringLiteral("新建分类")}, add};
  });
  show();
  raise();
  // After the first frame: the current row scrolls into view at 30 % of the panel's height.
  QTimer::singleShot(0, this, [this] { revealCurrent(); });
}

QRect CategoryMenuOverlay::panelRect() const { return _scroll->geometry(); }

int CategoryMenuOverlay::scrollValue() const { return _scroll->verticalScrollBar()->value(); }

QRect CategoryMenuOverlay::rowRect(int row) const {
  const QPoint origin = _scroll->geometry().topLeft() - QPoint(0, scrollValue());
  return QRect(origin + QPoint(0, cpd::MenuContent::rowTop(_rows, row)),
               QSize(CategoryPickerLayout::kMenuWidth, cpd::MenuContent::rowHeight(_rows[row])));
}

QRect CategoryMenuOverlay::addButtonRect() const {
  for (int i = 0; i < _rows.size(); ++i)
    if (_rows[i].kind == Row::Kind::header && _rows[i].withAdd) {
      const QRect r = rowRect(i);
      return QRect(r.right() - 32, r.top(), 32, r.height());
    }
  return {};
}

int CategoryMenuOverlay::currentRow() const {
  for (int i = 0; i < _rows.size(); ++i)
    if (_rows[i].kind == Row::Kind::calendar && _rows[i].category.id == _currentId) return i;
  return -1;
}

void CategoryMenuOverlay::placeAt(QPoint topLeft) { _scroll->move(topLeft); }

void CategoryMenuOverlay::revealCurrent() {
  const int row = currentRow();
  if (row < 0) return;
  QScrollBar* bar = _scroll->verticalScrollBar();
  const int target = std::clamp(cpd::MenuContent::rowTop(_rows, row) - int(_scroll->viewport()->height() * 0.3),
                                bar->minimum(), bar->maximum());
  auto* slide = new QVariantAnimation(this);
  slide->setDuration(animationMs(150));
  slide->setStartValue(bar->value());
  slide->setEndValue(target);
  connect(slide, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void CategoryMenuOverlay::pick(int row) {
  if (row < 0 || row >= _rows.size() || _rows[row].kind != Row::Kind::calendar) return;
  const CalendarCategory picked = _rows[row].category;
  auto onSelected = _onSelected;
  close();
  if (onSelected) onSelected(picked);
}

void CategoryMenuOverlay::pressAdd() {
  auto onCreate = _onCreate;
  close();
  if (onCreate) onCreate();
}

void CategoryMenuOverlay::close() {
  hide();
  deleteLater();
}

void CategoryMenuOverlay::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (!panelRect().contains(at)) return close();  // a tap beside the panel
  if (addButtonRect().contains(at)) return pressAdd();
  for (int i = 0; i < _rows.size(); ++i)
    if (rowRect(i).contains(at) && _rows[i].kind == Row::Kind::calendar) return pick(i);
}

void CategoryMenuOverlay::wheelEvent(QWheelEvent* e) {
  // The rows let the pointer through to the layer; the wheel still scrolls the panel.
  if (panelRect().contains(e->position().toPoint())) QCoreApplication::sendEvent(_scroll->verticalScrollBar(), e);
}

void CategoryMenuOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QRectF panel = QRectF(panelRect()).adjusted(-0.5, -0.5, 0.5, 0.5);
  // A raised panel: a soft shadow under a rounded card.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 12 * i));
    p.drawRoundedRect(panel.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
  }
  p.setBrush(s.surfaceContainerHigh);
  p.setPen(QPen(s.outlineVariant, 1));
  p.drawRoundedRect(panel, 10, 10);
}

// --- the button ---

CategoryPickerButton::CategoryPickerButton(Engine& engine, CalendarCategory initialCategory, Options options,
                                           std::function<void(const CalendarCategory&)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _currentCategory(std::move(initialCategory)), _options(std::move(options)),
      _onChanged(std::move(onChanged)) {
  setObjectName(QStringLiteral("category_picker_button"));
  _hover = new OvTween(this, [this] { update(); });
  setFixedSize(_options.width, _options.height);
  setPickerEnabled(_options.enabled);
  setAccessibleName(_currentCategory.name);
  pressWithKeys(this, [this] {
    if (_options.enabled) _showCategoryOverlayMenu(mapToGlobal(QPoint(0, height())));
  }, QAccessible::ComboBox);
}

QList<CalendarAccount> CategoryPickerButton::allAccounts(Engine& engine) {
  QList<CalendarAccount> accounts;
  for (const CalendarAccount& a : calendarRegistry(engine).accounts()) accounts << a;
  return accounts;
}

CalendarCategory CategoryPickerButton::categoryOf(Engine& engine, const QString& id) {
  const auto held = calendarRegistry(engine).getCategory(id);
  return held ? *held : CalendarCategory(id, QString(), id);
}

void CategoryPickerButton::setInitialCategory(const CalendarCategory& category) {
  if (category.id == _currentCategory.id) return;
  _currentCategory = category;
  setAccessibleName(category.name);
  update();
}

void CategoryPickerButton::setPickerEnabled(bool enabled) {
  _options.enabled = enabled;
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (!enabled) {
    _hovered = false;
    _hover->jumpTo(0);
  }
  update();
}

bool CategoryPickerButton::_includeCategory(const CalendarCategory& category) const {
  return CategoryPickerLayout::includeCategory(category, _options.categoryFilter);
}

void CategoryPickerButton::_updateSelected(const CalendarCategory& category) {
  _currentCategory = category;
  setAccessibleName(category.name);
  update();
  if (_onChanged) _onChanged(category);
}

void CategoryPickerButton::_showCategoryOverlayMenu(QPoint globalPos) {
  QWidget* top = window();
  if (_menu) _menu->close();
  QPointer<CategoryPickerButton> self(this);
  _menu = new CategoryMenuOverlay(
      engine(), top, _options.accounts, _options.categoryFilter, _currentCategory.id,
      [self](const CalendarCategory& picked) {
        if (self && picked.id != self->_currentCategory.id) self->_updateSelected(picked);
      },
      [self] {
        if (self) self->openCreateForm();
      });
  _menu->placeAt(CategoryPickerLayout::menuPlacement(top->mapFromGlobal(globalPos), top->size()));
}

void CategoryPickerButton::openCreateForm() {
  if (const auto& open = engine().get<CalendarAccountScreens>().newEmptyCalendar) open(window());
}

void CategoryPickerButton::mousePressEvent(QMouseEvent* e) {
  if (!_options.enabled || e->button() != Qt::LeftButton) return;
  _showCategoryOverlayMenu(e->globalPosition().toPoint());
}

double CategoryPickerButton::hoverProgress() const { return _hover->value(); }

void CategoryPickerButton::enterEvent(QEnterEvent*) {
  if (!_options.enabled) return;
  _hovered = true;
  _hover->animateTo(1, animationMs(150));
}

void CategoryPickerButton::leaveEvent(QEvent*) {
  _hovered = false;
  _hover->animateTo(0, animationMs(150));
}

void CategoryPickerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  const double t = _hover->value();
  if (t > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(QColor(0xFF2196F3u), 0.12 * t));
    p.drawRoundedRect(r.adjusted(-1, 0, 1, 2), 9, 9);
  }
  if (showFocusRing()) ovpaint::roundedRect(p, r, 9, QColor(), s.primary, 2);
  p.setPen(QPen(colorops::mix(s.outlineVariant, QColor(0xFF2196F3u), t), 1));
  p.setBrush(s.surface);
  p.drawRoundedRect(r, 8, 8);
  p.setFont(uiFont(_options.fontSize));
  const QFontMetrics fm(p.font());
  const int arrow = 16, dot = 10, gap = 6;
  const int room = int(r.width()) - 16 - dot - gap - arrow - 2;
  const QString name = fm.elidedText(_currentCategory.name, Qt::ElideRight, room);
  const int lineWidth = dot + gap + fm.horizontalAdvance(name) + 2 + arrow;
  double x = r.center().x() - lineWidth / 2.0;
  CommonColorDot::paint(p, QPointF(x + dot / 2.0, r.center().y()), QColor::fromRgba(_currentCategory.color), {}, dot);
  x += dot + gap;
  p.setPen(s.onSurface);
  p.drawText(QRectF(x, r.top(), fm.horizontalAdvance(name) + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
  x += fm.horizontalAdvance(name) + 2;
  paintMaterialIcon(p, QStringLiteral("expand_more"), QRectF(x, r.center().y() - arrow / 2.0, arrow, arrow),
                    QColor(0xFF9E9E9Eu));
  if (!_options.enabled) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.surface, 0.4));
    p.drawRoundedRect(r, 8, 8);
  }
}
