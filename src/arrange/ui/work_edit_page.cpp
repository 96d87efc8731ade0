#include "arrange/ui/work_edit_page.h"

#include "arrange/ui/arrange_page_parts.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/custom_color_picker_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_radio_control.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

using colorops::at;

constexpr double kWorkRadioRadius = 12;

namespace {

// One colour circle, or the "+" that opens the custom colour dialog: a button,
// so Tab reaches it, Space picks it and a screen reader names it and hears
// whether it is the selected one.
class WorkColorButton final : public QAbstractButton {
 public:
  WorkColorButton(OvWidget& owner, QWidget* parent) : QAbstractButton(parent), _owner(owner) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }
  // A colour (checkable), or none for the "+".
  void setColor(std::optional<qint64> color) {
    _color = color;
    setCheckable(color.has_value());
    const QString name = color ? QStringLiteral("颜色 #") + QColor::fromRgba(QRgb(*color)).name(QColor::HexRgb).mid(1).toUpper()
                               : QStringLiteral("自定义颜色");
    setAccessibleName(name);
    setToolTip(color ? QString() : name);
    update();
  }
  [[nodiscard]] std::optional<qint64> color() const { return _color; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _owner.scheme();
    const QRectF r(rect());
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
      // The keys' mark: a ring in the primary colour at the button's edge.
      p.setPen(QPen(s.primary, 1.5, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    if (!_color) {
      p.setPen(QPen(s.outline, 1.2, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r.adjusted(2, 2, -2, -2));
      paintOvIcon(p, OvIcon::plus, r.adjusted(8, 8, -8, -8), s.onSurfaceVariant);
      return;
    }
    const QColor c = QColor::fromRgba(QRgb(*_color));
    if (isChecked()) {
      p.setPen(QPen(c, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r.adjusted(1, 1, -1, -1));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(isChecked() ? r.adjusted(5, 5, -5, -5) : r.adjusted(2, 2, -2, -2));
    if (isChecked()) paintOvIcon(p, OvIcon::check, r.adjusted(9, 9, -9, -9), Qt::white);
  }

 private:
  OvWidget& _owner;
  std::optional<qint64> _color;
};

// The colour circles in wrapping rows, the last one "+".
class WorkColorSwatches final : public OvWidget {
 public:
  static constexpr int kDot = 30;
  static constexpr int kGap = 10;
  WorkColorSwatches(Engine& engine, WorkEditPage* page) : OvWidget(engine), _page(page) {
    setObjectName(QStringLiteral("work-colors"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sync();
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int w) const override {
    const int perRow = std::max(1, (w + kGap) / (kDot + kGap));
    const int count = int(_page->colorOptions().size()) + 1;
    return ((count + perRow - 1) / perRow) * (kDot + kGap);
  }
  QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
  [[nodiscard]] QRect dotRect(int i) const {
    const int perRow = std::max(1, (width() + kGap) / (kDot + kGap));
    return QRect((i % perRow) * (kDot + kGap), (i / perRow) * (kDot + kGap), kDot, kDot);
  }
  // One button per colour option and the "+", the selected colour checked. The
  // buttons stay while their number does, so the keys keep their place.
  void sync() {
    const auto& colors = _page->colorOptions();
    while (_buttons.size() < colors.size() + 1) {
      auto* button = new WorkColorButton(*this, this);
      connect(button, &QAbstractButton::clicked, this, [this, button] {
        Utils::playVibration();
        if (const auto color = button->color()) _page->selectColor(*color);
        else _page->pickCustomColor();
      });
      button->show();
      _buttons << button;
    }
    while (_buttons.size() > colors.size() + 1) delete _buttons.takeLast();
    for (int i = 0; i < _buttons.size(); ++i) {
      WorkColorButton* button = _buttons[i];
      button->setColor(i < colors.size() ? std::optional(colors[i]) : std::nullopt);
      if (i < colors.size()) button->setChecked(colors[i] == _page->selectedColor());
      button->setGeometry(dotRect(i));
    }
    updateGeometry();
  }
  [[nodiscard]] const QList<WorkColorButton*>& buttons() const { return _buttons; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    for (int i = 0; i < _buttons.size(); ++i) _buttons[i]->setGeometry(dotRect(i));
  }

 private:
  WorkEditPage* _page;
  QList<WorkColorButton*> _buttons;
};

// The rounded frame around one choice of the type section.
class WorkRadioSurface final : public OvWidget {
 public:
  WorkRadioSurface(Engine& engine, QWidget* choice) : OvWidget(engine) {
    setObjectName(QStringLiteral("work-radio-surface"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(choice);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ovpaint::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kWorkRadioRadius, scheme().surface,
                         colorops::at(scheme().outlineVariant, 0.8), 1);
  }
};

}  // namespace

const QList<qint64>& WorkEditPage::presetColors() {
  static const QList<qint64> colors = {0xFFEF4444, 0xFFF97316, 0xFFF59E0B, 0xFF22C55E, 0xFF14B8A6, 0xFF06B6D4,
                                       0xFF3B82F6, 0xFF6366F1, 0xFF8B5CF6, 0xFFEC4899, 0xFF64748B, 0xFF10B981};
  return colors;
}

WorkEditPage::WorkEditPage(Engine& engine, std::optional<WorkItem> work, std::function<void(WorkEditResult)> onResult,
                           QWidget* parent)
    : OvWidget(engine, parent), _work(std::move(work)), _onResult(std::move(onResult)) {
  _skip = _work && _work->skip;
  _selectedColor = _work && _work->color != 0 ? _work->color : defaultSelectedColor;
  _colorOptions = presetColors();
  ensureColorInOptions(_selectedColor);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* bar = arrangePageBar(this, arrangePageTitle(this, _work ? QStringLiteral("编辑班次") : QStringLiteral("新建班次"), QStringLiteral("work-edit-title")));
  bar->addWidget(OvAppBarActionButton::icon(engine, OvIcon::check, [this] { save(); }, QStringLiteral("保存")));
  if (_work) bar->addWidget(OvAppBarActionButton::icon(engine, QStringLiteral("delete_outline"), [this] { askDelete(); },
                                                       QStringLiteral("删除")));
  root->addLayout(bar);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 4, 16, 16);
  body->setSpacing(12);
  auto* types = new QWidget;
  auto* typeRow = new QHBoxLayout(types);
  typeRow->setContentsMargins(0, 0, 0, 0);
  typeRow->setSpacing(10);
  _normalTile = new OvRadioTile(engine, QStringLiteral("普通班次"), false, _skip, [this](const QVariant&) { setSkip(false); });
  _skipTile = new OvRadioTile(engine, QStringLiteral("跳过"), true, _skip, [this](const QVariant&) { setSkip(true); });
  typeRow->addWidget(new WorkRadioSurface(engine, _normalTile));
  typeRow->addWidget(new WorkRadioSurface(engine, _skipTile));
  body->addWidget(arrangeSectionWith(engine, QStringLiteral("班次类型"), types, QStringLiteral("tune")));

  _nameSection = new QWidget;
  auto* nameLayout = new QVBoxLayout(_nameSection);
  nameLayout->setContentsMargins(0, 0, 0, 0);
  nameLayout->setSpacing(12);
  _nameField = new QLineEdit(_work && !_work->skip ? _work->name : QString());
  _nameField->setObjectName(QStringLiteral("work-name"));
  _nameField->setPlaceholderText(QStringLiteral("输入班次名称"));
  _nameField->setFont(uiFont(15));
  styleOvLineEdit(engine, _nameField);
  nameLayout->addWidget(arrangeSectionWith(engine, QStringLiteral("名称"), _nameField, QStringLiteral("edit_outlined")));
  _swatches = new WorkColorSwatches(engine, this);
  nameLayout->addWidget(arrangeSectionWith(engine, QStringLiteral("颜色"), _swatches, QStringLiteral("palette_outlined")));
  body->addWidget(_nameSection);
  auto* confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  confirm->setObjectName(QStringLiteral("work-confirm"));
  _confirm = confirm;
  connect(confirm, &QPushButton::clicked, this, [this] { save(); });
  body->addWidget(confirm);
  body->addStretch();
  root->addLayout(body, 1);
  themeChanged();
  refresh();
}

void WorkEditPage::ensureColorInOptions(qint64 color) {
  if (!_colorOptions.contains(color)) _colorOptions.push_back(color);
}

void WorkEditPage::setSkip(bool skip) {
  _skip = skip;
  refresh();
}

void WorkEditPage::selectColor(qint64 color) {
  _selectedColor = color;
  refresh();
}

void WorkEditPage::pickCustomColor() {
  QPointer<WorkEditPage> self(this);
  showCustomColorPickerDialog(engine(), window(), QColor::fromRgba(QRgb(_selectedColor)), [self](std::optional<QColor> c) {
    if (self && c) self->pickedCustomColor(qint64(c->rgba()));
  });
}

void WorkEditPage::pickedCustomColor(qint64 color) {
  ensureColorInOptions(color);
  selectColor(color);
}

void WorkEditPage::refresh() {
  _normalTile->setGroupValue(_skip);
  _skipTile->setGroupValue(_skip);
  _nameSection->setVisible(!_skip);
  static_cast<WorkColorSwatches*>(_swatches)->sync();
}

void WorkEditPage::finish(WorkEditResult result) {
  if (_closed) return;
  _closed = true;
  if (_onResult) _onResult(std::move(result));
  if (auto* nav = OvNavigator::of(this)) nav->pop();
}

void WorkEditPage::save() {
  const QString name = _nameField->text().trimmed();
  if (!_skip && name.isEmpty()) {
    engine().get<AdaptiveOperationFeedback>().error(this, QStringLiteral("请输入班次名称"));
    return;
  }
  WorkItem out = _work ? _work->copy() : WorkItem(0, QString(), WorkItem::defaultColor);
  out.skip = _skip;
  if (_skip) {
    out.name = QStringLiteral("跳过");
    out.color = WorkItem::defaultColor;
  } else {
    out.name = name;
    out.color = _selectedColor;
  }
  finish(out);
}

void WorkEditPage::askDelete() {
  if (!_work) return;
  QPointer<WorkEditPage> self(this);
  CommonDialog::confirmDelete(engine(), this, QStringLiteral("删除后，这个排班周期中的对应班次也会被移除。"),
                              QStringLiteral("删除班次"), [self](bool yes) {
                                if (yes && self) self->finish(self->_work->id);
                              });
}

void WorkEditPage::themeChanged() {
  const ColorScheme& s = scheme();
  for (QLabel* l : findChildren<QLabel*>()) l->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name()));
  _confirm->setIcon(materialQIcon(QStringLiteral("check"), 18, s.onPrimary));
  update();
}

void WorkEditPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), scheme().surface);
}
