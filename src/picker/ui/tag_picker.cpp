#include "picker/ui/tag_picker.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_divider.h"
#include "common/search/text_search.h"
#include "common/ui/ov_modal_sheet_shell.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "picker/ui/picker_presenter.h"
#include "picker/ui/tag_item_grid.h"
#include "picker/ui/time_zone_picker.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QVariantAnimation>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>

namespace {

QLabel* tagPickerLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// The name as rich text with every match of the search text marked.
QString highlightedTagName(const QString& name, const QString& query, const QColor& mark) {
  const TextSearch search(query);
  if (search.isEmpty()) return name.toHtmlEscaped();
  QString out;
  qsizetype at = 0;
  for (const MatchRange& m : search.ranges(name)) {
    out += name.mid(at, m.start - at).toHtmlEscaped();
    out += QStringLiteral("<span style=\"background-color:%1\">%2</span>")
               .arg(mark.name(QColor::HexArgb), name.mid(m.start, m.end - m.start).toHtmlEscaped());
    at = m.end;
  }
  return out + name.mid(at).toHtmlEscaped();
}

}  // namespace

TagPickerWidget::TagPickerWidget(Engine& engine, std::unique_ptr<TagPickerModel> model, bool sheet, QWidget* parent)
    : OvWidget(engine, parent), _model(std::move(model)) {
  const ColorScheme& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(tagPickerLabel(engine, _model->config().title, 17, 700, s.onSurface));
  titles->addWidget(tagPickerLabel(engine, _model->subtitle(), 12, 400, s.onSurfaceVariant));
  header->addLayout(titles, 1);
  // The pill: a check icon (a tag icon while nothing is selected) and "N 已选".
  auto* pill = new QWidget;
  pill->setObjectName(QStringLiteral("tag-picker-pill"));
  pill->setAttribute(Qt::WA_StyledBackground);
  pill->setStyleSheet(QStringLiteral("#tag-picker-pill { background: %1; border-radius: 12px; }")
                          .arg(colorops::at(s.primary, 0.10).name(QColor::HexArgb)));
  auto* pillRow = new QHBoxLayout(pill);
  pillRow->setContentsMargins(10, 4, 10, 4);
  pillRow->setSpacing(4);
  _pillIcon = new QLabel;
  _pillIcon->setFixedSize(14, 14);
  pillRow->addWidget(_pillIcon, 0, Qt::AlignVCenter);
  _pill = tagPickerLabel(engine, {}, 12, 600, s.primary);
  pillRow->addWidget(_pill, 0, Qt::AlignVCenter);
  header->addWidget(pill, 0, Qt::AlignVCenter);
  auto* close = OvAppBarActionButton::icon(
      engine, OvIcon::close,
      [this] {
        Utils::playVibration();
        _model->markClosed();
        if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
      },
      QStringLiteral("关闭"));
  header->addWidget(close, 0, Qt::AlignVCenter);
  column->addLayout(header);

  _search = new QLineEdit;
  _search->setObjectName(QStringLiteral("tag-picker-search"));
  timeZoneFieldDecoration(engine, this, _search, _model->searchHint(), QStringLiteral("search"));
  enableOvClearButton(engine, _search);
  _search->setFocusPolicy(Qt::ClickFocus);  // it does not take the focus by itself
  column->addWidget(_search);

  auto* countRow = new QHBoxLayout;
  _count = tagPickerLabel(engine, {}, 12, 500, s.onSurfaceVariant);
  _manageHint = tagPickerLabel(engine, _model->manageHint(), 12, 400, colorops::at(s.onSurfaceVariant, 0.8));
  countRow->addWidget(_count);
  countRow->addStretch(1);
  countRow->addWidget(_manageHint);
  column->addLayout(countRow);

  auto* body = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 2, 0, 2);
  bodyColumn->setSpacing(10);
  TagItemGrid::Config grid;
  grid.showColor = _model->config().showItemColor;
  grid.minItemWidth = sheet ? 100 : 112;
  grid.columns = 5;
  grid.onTap = [this](const TagItemPtr& item) { _model->tap(item); };
  if (_model->hasLongPressAction())
    grid.onLongPress = [this](const TagItemPtr& item) {
      if (_model->hasAdvancedEditAction()) _model->editInAdvancedEditor(item);
      else showManageSheet(item);
    };
  _grid = new TagItemGrid(engine, _model->filteredData(), grid);
  bodyColumn->addWidget(_grid);
  _empty = new QWidget;
  auto* emptyColumn = new QVBoxLayout(_empty);
  emptyColumn->setContentsMargins(0, 24, 0, 24);
  emptyColumn->setSpacing(6);
  _emptyIcon = new QLabel;
  _emptyIcon->setObjectName(QStringLiteral("tag-picker-empty-icon"));
  _emptyIcon->setAlignment(Qt::AlignCenter);
  {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap icon(QSize(40, 40) * dpr);
    icon.setDevicePixelRatio(dpr);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    paintMaterialIcon(p, QStringLiteral("label_off_outlined"), QRectF(0, 0, 40, 40), colorops::at(s.onSurfaceVariant, 0.6));
    p.end();
    _emptyIcon->setPixmap(icon);
  }
  emptyColumn->addWidget(_emptyIcon);
  auto* emptyTitle = tagPickerLabel(engine, QStringLiteral("暂无匹配标签"), 14, 600, s.onSurfaceVariant);
  auto* emptyHint = tagPickerLabel(engine, QStringLiteral("换个关键词试试"), 12, 400, colorops::at(s.onSurfaceVariant, 0.8));
  for (QLabel* l : {emptyTitle, emptyHint}) {
    l->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(l);
  }
  bodyColumn->addWidget(_empty);
  _create = new OvButton(engine, OvButton::Kind::tonal, {});
  _create->setMinimumHeight(44);
  _create->setIcon(materialQIcon(QStringLiteral("add"), 18, s.primary));
  _create->setIconSize(QSize(18, 18));
  connect(_create, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    _model->createNewTag();
  });
  bodyColumn->addWidget(_create);
  bodyColumn->addStretch(1);
  auto* scroll = new QScrollArea;
  _scroll = scroll;
  _body = body;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine, scroll);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(10);
  if (_model->config().multiSelect) {
    _clearAll = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("清空"));
    _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
    footer->addWidget(_clearAll, 1);
    footer->addWidget(_confirm, 2);
  } else {
    _clearAll = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("清除当前标签"));
    _clearAll->setIcon(materialQIcon(QStringLiteral("label_off_outlined"), 18, engine.get<ThemeProvider>().theme().outlinedForeground));
    _clearAll->setIconSize(QSize(18, 18));
    _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
    footer->addWidget(_clearAll, 1);
    footer->addWidget(_cancel, 1);
    connect(_cancel, &QPushButton::clicked, this, [this] {
      Utils::playVibration();
      _model->markClosed();
      if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
    });
  }
  connect(_clearAll, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    _model->clearAndClose();
  });
  if (_confirm)
    connect(_confirm, &QPushButton::clicked, this, [this] {
      Utils::playVibration();
      _model->confirmAndClose();
    });
  column->addLayout(footer);

  connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) { _model->setSearchText(text); });
  QPointer<TagPickerWidget> self(this);
  _model->changed = [self] {
    if (self) self->refresh();
  };
  _model->closePicker = [self] {
    if (!self) return;
    if (auto* d = OvModalDialog::of(self)) d->closeWith(true);
  };
  _model->showMessage = [self, &engine](const QString& message, int ms) {
    if (self)
      engine.get<AdaptiveOperationFeedback>().show(
          self, message, ms > 3000 ? AdaptiveOperationFeedbackType::error : AdaptiveOperationFeedbackType::info, ms);
  };
  refresh();
}

TagPickerWidget::~TagPickerWidget() {
  _model->markClosed();
  _model->changed = nullptr;
  _model->closePicker = nullptr;
  _model->showMessage = nullptr;
}

void TagPickerWidget::refresh() {
  const bool hasSelection = !_model->selectedTags().isEmpty();
  _pill->setText(_model->pillText());
  _pillIcon->setPixmap(materialQIcon(hasSelection ? QStringLiteral("check") : QStringLiteral("sell_outlined"), 14,
                                     scheme().primary)
                           .pixmap(14, 14));
  _count->setText(_model->countText());
  _manageHint->setVisible(!_model->manageHint().isEmpty());
  _grid->setItems(_model->filteredData());
  _grid->setHighlight(_model->searchText());
  const bool offersCreate = _model->offersCreateChip();
  _grid->setVisible(!_model->filteredData().empty());
  _empty->setVisible(_model->filteredData().empty() && !offersCreate);
  _create->setVisible(offersCreate);
  _create->setText(_model->createChipText());
  _create->setEnabled(!_model->isBusy());
  _clearAll->setEnabled(!_model->isBusy());
  if (_confirm) {
    _confirm->setText(_model->confirmText());
    _confirm->setEnabled(!_model->isBusy());
  } else {
    _clearAll->setVisible(hasSelection);
    _cancel->setVisible(!hasSelection);
  }
  fitHeight();
}

void TagPickerWidget::setHeightLimit(int limit) {
  _heightLimit = limit;
  fitHeight();
}

int TagPickerWidget::preferredHeight(int width) const {
  const auto* column = static_cast<const QVBoxLayout*>(layout());
  int height = 0;
  int shown = 0;
  for (int i = 0; i < column->count(); ++i) {
    QLayoutItem* item = column->itemAt(i);
    if (item->widget() == _scroll) {
      // The body at its full height (the chips' rows follow the width).
      const QLayout* bodyLayout = _body->layout();
      height += bodyLayout->hasHeightForWidth() ? bodyLayout->totalHeightForWidth(width) : _body->sizeHint().height();
    } else if (!item->isEmpty()) {
      height += item->sizeHint().height();
    } else {
      continue;
    }
    ++shown;
  }
  return height + std::max(0, shown - 1) * column->spacing();
}

void TagPickerWidget::fitHeight() {
  if (_heightLimit <= 0) return;
  // The dialog's card is 420 wide with 20 inside each edge.
  setFixedHeight(std::min(_heightLimit, preferredHeight(420 - 40)));
}

void TagPickerWidget::showManageSheet(const TagItemPtr& item) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setSpacing(6);
  // The tag's name with the search text highlighted, as on its chip.
  auto* name = tagPickerLabel(engine(), {}, 15, 600, scheme().onSurface);
  name->setObjectName(QStringLiteral("tag-picker-manage-name"));
  name->setTextFormat(Qt::RichText);
  name->setText(highlightedTagName(item->name, _model->searchText(), colorops::at(QColor(0xFFC107), themes().isDark() ? 0.45 : 0.35)));
  column->addWidget(name, 0, Qt::AlignHCenter);
  QPointer<TagPickerWidget> self(this);
  auto entry = [&](const QString& text, const QString& icon, bool danger, std::function<void()> action) {
    auto* button = new OvButton(engine(), OvButton::Kind::text, text);
    if (danger) button->setColors(std::nullopt, scheme().error);
    if (!icon.isEmpty()) {
      const AppTheme& theme = themes().theme();
      const QColor ink = theme.textButtonForeground.isValid() ? theme.textButtonForeground : scheme().primary;
      button->setIcon(materialQIcon(icon, 18, danger ? scheme().error : ink));
      button->setIconSize(QSize(18, 18));
    }
    connect(button, &QPushButton::clicked, body, [body, action] {
      Utils::playVibration();
      if (auto* d = OvModalDialog::of(body)) d->closeWith(std::nullopt);  // the sheet closes first
      if (action) action();
    });
    column->addWidget(button);
  };
  if (_model->canRename())
    entry(QStringLiteral("重命名"), QStringLiteral("edit_outlined"), false, [self, item] {
      if (!self) return;
      CommonDialog::textInput(
          self->engine(), self, item->name, QStringLiteral("标签名称"), QStringLiteral("重命名标签"),
          [self, item](std::optional<QString> text) {
            if (self && text) self->_model->renameTag(item, *text);
          },
          QStringLiteral("确定"));
    });
  if (_model->canRemove())
    entry(QStringLiteral("删除"), QStringLiteral("delete_outline"), true, [self, item] {
      if (self) self->_model->removeTag(item);
    });
  column->addWidget(ovDivider(scheme()));
  entry(QStringLiteral("取消"), {}, false, nullptr);
  PickerPresenter::showSheet(engine(), this, body, body->sizeHint().height());
}

OvModalDialog* TagPicker::show(Engine& engine, QWidget* context, std::vector<TagItemPtr> items,
                               TagPickerModel::Config config, TagPickerModel::Callbacks callbacks,
                               std::function<void()> closed) {
  const QWidget* window = OvModalDialog::ownerWindow(context);
  const bool sheet = !window || window->width() <= 600;
  auto model = std::make_unique<TagPickerModel>(std::move(items), std::move(config), std::move(callbacks));
  auto* widget = new TagPickerWidget(engine, std::move(model), sheet);
  auto done = [closed = std::move(closed)](std::optional<QVariant>) {
    if (closed) closed();
  };
  if (sheet) {
    const int windowHeight = context ? context->window()->height() : 640;
    auto* dialog = PickerPresenter::showSheet(
        engine, context, widget, int(TagPickerModel::sheetHeight(windowHeight, 0, 0)) - sheetCardPadding, 22,
        std::move(done));
    // An on-screen keyboard (a tablet, an input method's panel) lifts the sheet.
    QInputMethod* input = QGuiApplication::inputMethod();
    auto follow = [dialog, widget, input] {
      placeAboveKeyboard(dialog, widget, OvModalSheetShell::keyboardLiftOf(input->keyboardRectangle().height(), 0), true);
    };
    QObject::connect(input, &QInputMethod::keyboardRectangleChanged, widget, follow);
    QObject::connect(input, &QInputMethod::visibleChanged, widget, follow);
    if (input->isVisible()) follow();
    return dialog;
  }
  widget->setHeightLimit(560 - 40);
  auto* dialog = PickerPresenter::showCard(engine, context, widget, 420, 22, std::move(done));
  dialog->setBarrierColor(QColor(0, 0, 0, 41));
  dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(420, 560));
  return dialog;
}

void TagPicker::placeAboveKeyboard(OvModalDialog* dialog, TagPickerWidget* widget, double keyboardHeight, bool animate) {
  if (!dialog || !widget) return;
  const double windowHeight = dialog->height();
  const double fromHeight = widget->height() > 0 ? widget->height() : widget->minimumHeight();
  const double toHeight = TagPickerModel::sheetHeight(windowHeight, 0, keyboardHeight) - sheetCardPadding;
  // A newer keyboard change takes over from a move still running.
  if (auto* running = widget->findChild<QVariantAnimation*>(QStringLiteral("keyboard-lift"), Qt::FindDirectChildrenOnly))
    delete running;
  const double fromLift = widget->property("keyboardLift").toDouble();
  widget->setProperty("keyboardLift", keyboardHeight);
  QPointer<OvModalDialog> d(dialog);
  QPointer<TagPickerWidget> w(widget);
  auto apply = [d, w](double height, double lift) {
    if (!d || !w) return;
    w->setFixedHeight(int(std::lround(height)));
    d->setCardBounds(QMargins(0, 24, 0, int(std::lround(lift))), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  };
  if (!animate) {
    apply(toHeight, keyboardHeight);
    return;
  }
  // Height and lift move together, 220 ms.
  auto* move = new QVariantAnimation(widget);
  move->setObjectName(QStringLiteral("keyboard-lift"));
  move->setDuration(220);
  move->setStartValue(0.0);
  move->setEndValue(1.0);
  move->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(move, &QVariantAnimation::valueChanged, widget, [=](const QVariant& v) {
    const double t = v.toDouble();
    apply(fromHeight + (toHeight - fromHeight) * t, fromLift + (keyboardHeight - fromLift) * t);
  });
  move->start(QAbstractAnimation::DeleteWhenStopped);
}
