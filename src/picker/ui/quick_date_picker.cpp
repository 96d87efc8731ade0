#include "picker/ui/quick_date_picker.h"

#include "common/ui/accessible_role.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "picker/ui/date_picker_service.h"
#include "picker/ui/picker_presenter.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

// A painted, clickable box: a quick-date cell, the clear button or the
// "选择其他日期" row.
class QuickDateTapBox final : public OvWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&, bool hovered)>;
  // A screen reader hears it as a button named `name`, pressed as a click does.
  QuickDateTapBox(Engine& engine, Paint paint, std::function<void()> onTap, const QString& name = {})
      : OvWidget(engine), _paint(std::move(paint)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    if (!name.isEmpty()) {
      setAccessibleName(name);
      setAccessibleRole(this, QAccessible::Button, [this] {
        if (_onTap) _onTap();
      });
    }
  }
  // Width to height of the box (0: as the layout makes it).
  void setAspectRatio(double ratio) {
    _ratio = ratio;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(ratio > 0);
    setSizePolicy(policy);
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return _ratio > 0; }
  int heightForWidth(int width) const override { return _ratio > 0 ? qRound(width / _ratio) : -1; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paint(p, QRectF(rect()), underMouse());
    if (showFocusRing()) ovpaint::roundedRect(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12, Qt::transparent, scheme().primary, 1.5);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && _onTap) _onTap();
    else OvWidget::keyPressEvent(e);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  Paint _paint;
  std::function<void()> _onTap;
  double _ratio = 0;
};

}  // namespace

QuickDatePickerWidget::QuickDatePickerWidget(Engine& engine, std::vector<QuickDateGridItem> items, DateTime initial,
                                             bool showClear, QWidget* parent)
    : OvWidget(engine, parent), _items(std::move(items)), _initial(initial) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("设置日期"));
  title->setFont(uiFont(16, 600));
  QPalette pal = title->palette();
  pal.setColor(QPalette::WindowText, scheme().onSurface);
  title->setPalette(pal);
  header->addWidget(title);
  header->addStretch(1);
  if (showClear) {
    _clear = new QuickDateTapBox(
        engine,
        [this](QPainter& p, const QRectF& r, bool hovered) {
          const ColorScheme& s = scheme();
          if (hovered) ovpaint::roundedRect(p, r, 8, colorops::at(s.onSurface, 0.06));
          const QColor muted = colorops::at(s.onSurfaceVariant, 0.85);
          paintMaterialIcon(p, QStringLiteral("close"), QRectF(r.left() + 8, r.center().y() - 7, 14, 14), muted);
          p.setFont(uiFont(12.5));
          p.setPen(muted);
          p.drawText(r.adjusted(26, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("清除日期"));
        },
        [this] { clearDate(); }, QStringLiteral("清除日期"));
    _clear->setFixedSize(88, 28);
    header->addWidget(_clear);
  }
  column->addLayout(header);

  auto* grid = new QGridLayout;
  grid->setSpacing(10);
  for (size_t i = 0; i < _items.size(); ++i) {
    auto* cell = new QuickDateTapBox(
        engine,
        [this, i](QPainter& p, const QRectF& r, bool hovered) {
          const QuickDateGridItem& item = _items[i];
          const ColorScheme& s = scheme();
          const bool dark = themes().isDark();
          QColor fill = dark ? colorops::at(item.accent, hovered ? 0.26 : 0.18)
                             : colorops::at(item.accent, hovered ? 0.16 : 0.10);
          ovpaint::roundedRect(p, r, 12, fill);
          const QRectF inner = r.adjusted(10, 9, -10, -9);
          paintMaterialIcon(p, item.icon, QRectF(inner.left(), inner.top(), 18, 18), item.accent);
          p.setFont(uiFont(12, 600));
          p.setPen(item.accent);
          p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 18), Qt::AlignRight | Qt::AlignVCenter, item.caption);
          p.setFont(uiFont(14.5, 700));
          p.setPen(s.onSurface);
          p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, item.label);
        },
        [this, i] {
          Utils::playVibration();
          choose(_items[i].date);
        },
        _items[i].label + QLatin1Char(' ') + _items[i].caption);
    cell->setObjectName(QStringLiteral("quick_date_cell_%1").arg(i));
    cell->setMinimumWidth(96);
    cell->setAspectRatio(1.6);
    _cells.push_back(cell);
    grid->addWidget(cell, int(i / 3), int(i % 3));
  }
  column->addLayout(grid);

  _other = new QuickDateTapBox(
      engine,
      [this](QPainter& p, const QRectF& r, bool hovered) {
        const ColorScheme& s = scheme();
        ovpaint::roundedRect(p, r, 12, colorops::at(s.primary, hovered ? 0.14 : 0.08));
        p.setFont(uiFont(14, 600));
        const QString text = QStringLiteral("选择其他日期");
        const double textWidth = QFontMetricsF(p.font()).horizontalAdvance(text);
        const double left = r.center().x() - (textWidth + 24) / 2;
        paintMaterialIcon(p, QStringLiteral("calendar_month_outlined"), QRectF(left, r.center().y() - 9, 18, 18), s.primary);
        p.setPen(s.primary);
        p.drawText(QRectF(left + 24, r.top(), textWidth + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
      },
      [this] { openFullPicker(); }, QStringLiteral("选择其他日期"));
  _other->setFixedHeight(46);
  column->addWidget(_other);
}

void QuickDatePickerWidget::finish(std::optional<QuickDatePickerResult> result) {
  auto* dialog = OvModalDialog::of(this);
  if (!dialog) return;
  dialog->closeWith(result ? std::optional<QVariant>(QVariant::fromValue(result->cleared)) : std::nullopt);
}

void QuickDatePickerWidget::choose(const DateTime& date) {
  _answer = QuickDatePickerResult{false, date};
  finish(QuickDatePickerResult{false, date});
}

void QuickDatePickerWidget::clearDate() {
  Utils::playVibration();
  _answer = QuickDatePickerResult{true, std::nullopt};
  finish(QuickDatePickerResult{true, std::nullopt});
}

void QuickDatePickerWidget::openFullPicker() {
  Utils::playVibration();
  QPointer<QuickDatePickerWidget> self(this);
  DatePickerService::showSolar(engine(), this, _initial, [self](int y, int m, int d) {
    // Close only after the full picker has finished closing, and only if still open.
    QTimer::singleShot(0, [self, y, m, d] {
      if (self) self->choose(DateTime::local(y, m, d));
    });
  });
}

OvModalDialog* showQuickDatePicker(Engine& engine, QWidget* context, std::optional<DateTime> initial,
                                   QuickDatePickerWidget::Done done, bool showClear) {
  const DateTime now = DateTime::now(engine.clock());
  auto* widget = new QuickDatePickerWidget(engine, QuickDatePickerModel::items(now), initial.value_or(now), showClear);
  QPointer<QuickDatePickerWidget> source(widget);
  auto onClosed = [source, done = std::move(done)](std::optional<QVariant> result) {
    if (!done) return;
    if (!result || !source) return done(std::nullopt);
    done(source->answer());
  };
  if (PickerPresenter::isPhoneLayout(context)) {
    // The sheet's drag handle above the content.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(10);
    auto* handle = new QuickDateTapBox(
        engine,
        [&engine](QPainter& p, const QRectF& r, bool) {
          ovpaint::roundedRect(p, QRectF(r.center().x() - 18, r.top() + 2, 36, 4), 2,
                               colorops::at(engine.get<ThemeProvider>().scheme().onSurfaceVariant, 0.4));
        },
        nullptr);
    handle->setFocusPolicy(Qt::NoFocus);
    handle->setCursor(Qt::ArrowCursor);
    handle->setFixedHeight(8);
    column->addWidget(handle);
    column->addWidget(widget);
    return PickerPresenter::showSheet(engine, context, body, body->sizeHint().height(), 16, std::move(onClosed));
  }
  return PickerPresenter::showCard(engine, context, widget, 360, 16, std::move(onClosed));
}

OvButton* makeQuickDateButton(Engine& engine, QWidget* parent) {
  auto* quick = new OvButton(engine, OvButton::Kind::tonal, QStringLiteral("快捷"), parent);
  quick->setFontSize(11);
  quick->setPadding(2, 10);
  quick->setRadius(13);
  quick->setFixedHeight(26);
  return quick;
}
