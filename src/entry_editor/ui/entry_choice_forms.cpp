#include "entry_editor/ui/entry_choice_forms.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/todo_priority.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_radio_control.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>

namespace entry_choice_detail {

void styleChoiceLabel(QLabel* label, const QFont& font, const QColor& color) {
  label->setFont(font);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

// A filled dot in a calendar's or list's colour.
class ChoiceDot final : public QWidget {
 public:
  ChoiceDot(QColor color, QWidget* parent) : QWidget(parent), _color(color) { setFixedSize(12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }

 private:
  QColor _color;
};

// One option of the priority dialog: its flag, its label and, on the current
// priority, a check mark. A button, so keys and screen readers work.
class PriorityOption final : public QAbstractButton {
 public:
  PriorityOption(Engine& engine, TodoPriority priority, bool current, QWidget* parent)
      : QAbstractButton(parent), _engine(engine), _priority(priority), _current(current) {
    setText(TodoPriorityExt::toDescription(priority));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(44);
    setMinimumWidth(220);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    auto& themes = _engine.get<ThemeProvider>();
    const ColorScheme& s = themes.scheme();
    if (underMouse() || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.onSurface, 0.06));
      p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QColor flag = QColor::fromRgba(TodoPriorityExt::color(_priority));
    paintOvIcon(p, _priority == TodoPriority::none ? OvIcon::flagOutline : OvIcon::flag, QRectF(12, 12, 20, 20), flag);
    p.setPen(s.onSurface);
    p.setFont(themes.font(14));
    p.drawText(QRectF(44, 0, width() - 84, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (_current) paintOvIcon(p, OvIcon::check, QRectF(width() - 34, 12, 20, 20), s.primary);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  Engine& _engine;
  TodoPriority _priority;
  bool _current;
};

}  // namespace entry_choice_detail

using namespace entry_choice_detail;

EntryChoiceForm::EntryChoiceForm(Engine& engine, const QList<ChoiceGroup>& groups, const QString& selected,
                                 QWidget* parent)
    : QWidget(parent), _selection(selected) {
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The rows scroll in a column at most 420 high; the divider and the buttons stay under it.
  _rowsArea = new QScrollArea(this);
  _rowsArea->setObjectName(QStringLiteral("entry_choice_rows"));
  _rowsArea->setFrameShape(QFrame::NoFrame);
  _rowsArea->setWidgetResizable(true);
  _rowsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _rowsArea->viewport()->setAutoFillBackground(false);
  styleOvScrollBars(engine, _rowsArea);
  auto* rows = new QWidget;
  rows->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const ChoiceGroup& group : groups) {
    if (!group.heading.isEmpty()) {
      auto* heading = new QLabel(group.heading, this);
      styleChoiceLabel(heading, themes.font(12, 600), colorops::at(s.onSurface, 0.6));
      heading->setContentsMargins(4, 10, 4, 4);
      column->addWidget(heading);
      _headings << group.heading;
    }
    for (const ChoiceRow& row : group.rows) {
      auto* line = new QHBoxLayout;
      line->setContentsMargins(4, 0, 0, 0);
      line->setSpacing(10);
      line->addWidget(new ChoiceDot(row.color, this));
      auto* tile = new OvRadioTile(
          engine, row.name, row.id, selected, [this](const QVariant& v) { select(v.toString()); },
          OvRadioTile::Affinity::trailing, this);
      line->addWidget(tile, 1);
      column->addLayout(line);
      _tiles << tile;
    }
  }
  _rowsArea->setWidget(rows);
  _rowsArea->setFixedHeight(rows->sizeHint().height());
  outer->addWidget(_rowsArea);
  column = outer;
  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dp = divider->palette();
  dp.setColor(QPalette::Window, s.outlineVariant);
  divider->setPalette(dp);
  column->addSpacing(8);
  column->addWidget(divider);
  column->addSpacing(10);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), this);
  auto* ok = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"), this);
  actions->addWidget(cancel);
  actions->addWidget(ok);
  column->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
  });
  connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
  // The whole form fits the dialog's 420-high body, so the buttons never scroll away.
  const int footer = outer->sizeHint().height() - _rowsArea->height();
  _rowsArea->setFixedHeight(std::min(rows->sizeHint().height(), std::max(0, kRowsMaxHeight - footer)));
}

void EntryChoiceForm::select(const QString& id) {
  _selection = id;
  for (OvRadioTile* tile : _tiles) tile->setGroupValue(id);
}

void EntryChoiceForm::confirm() {
  if (auto* d = OvModalDialog::of(this)) d->closeWith(QVariant(_selection));
}

OvModalDialog* showEntryChoiceDialog(Engine& engine, QWidget* context, const QString& title,
                                     const QList<ChoiceGroup>& groups, const QString& selected,
                                     std::function<void(std::optional<QString>)> done) {
  auto* form = new EntryChoiceForm(engine, groups, selected);
  return CommonDialog::showForm(engine, context, title, form, [done](std::optional<QVariant> r) {
    if (!done) return;
    if (!r || r->toString().isEmpty()) return done(std::nullopt);
    done(r->toString());
  });
}

OvModalDialog* showPriorityDialog(Engine& engine, QWidget* context, TodoPriority current,
                                  std::function<void(std::optional<TodoPriority>)> done) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  for (TodoPriority p : {TodoPriority::none, TodoPriority::low, TodoPriority::medium, TodoPriority::high}) {
    auto* option = new PriorityOption(engine, p, p == current, body);
    QObject::connect(option, &QAbstractButton::clicked, body, [body, p] {
      if (auto* d = OvModalDialog::of(body)) d->closeWith(QVariant(int(p)));
    });
    column->addWidget(option);
  }
  CommonDialog::ShowOptions o;
  o.titleText = QStringLiteral("设置优先级");
  o.width = 300;
  return CommonDialog::show(engine, context, body, o, [done](std::optional<QVariant> r) {
    if (!done) return;
    if (!r) return done(std::nullopt);
    done(TodoPriority(r->toInt()));
  });
}
