#include "common/ui/setting_rows.h"

#include "common/ui/accessible_role.h"

#include "common/ui/focus_hand_over.h"

#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"
#include "utils/text_line_height.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace setting_rows_detail {

using colorops::at;

QColor subtitleColorOf(const ColorScheme& s, const std::optional<QColor>& given) {
  return given.value_or(s.onSurfaceVariant);
}

void setLabelColor(QLabel* label, const QColor& color) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

// A subtitle cut after `maxLines` lines with an ellipsis (none: wraps in full).
class LimitedText final : public QWidget {
 public:
  LimitedText(QString text, std::optional<int> maxLines, QWidget* parent)
      : QWidget(parent), _text(std::move(text)), _maxLines(maxLines) {
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void setColor(const QColor& color) {
    _color = color;
    update();
  }
  [[nodiscard]] bool isCut() const { return layoutFor(width()).second; }
  [[nodiscard]] const QString& text() const { return _text; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return layoutFor(w).first; }
  QSize sizeHint() const override { return {120, heightForWidth(qMax(width(), 120))}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(qMax(width(), 120))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(_color);
    const QFontMetricsF fm(font());
    QTextLayout layout(_text, font());
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width());
      ++lines;
      const bool last = _maxLines && lines == *_maxLines;
      if (last && line.textStart() + line.textLength() < _text.size()) {
        const QString rest = _text.mid(line.textStart());
        p.drawText(QPointF(0, y + fm.ascent()), fm.elidedText(rest, Qt::ElideRight, width()));
        break;
      }
      line.draw(&p, QPointF(0, y));
      y += line.height();
      if (last) break;
    }
    layout.endLayout();
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(e);
  }

 private:
  // Height of the laid-out text at width `w`, and whether lines were cut.
  std::pair<int, bool> layoutFor(int w) const {
    QTextLayout layout(_text, font());
    layout.beginLayout();
    double h = 0;
    int lines = 0;
    bool cut = false;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      if (_maxLines && lines == *_maxLines) {
        cut = true;
        break;
      }
      line.setLineWidth(qMax(w, 1));
      h += line.height();
      ++lines;
    }
    layout.endLayout();
    return {int(std::ceil(h)), cut};
  }

  QString _text;
  std::optional<int> _maxLines;
  QColor _color;
};

// The help icon of a switch row: a compact button with a question mark in a circle.
class HelpButton final : public QAbstractButton {
 public:
  HelpButton(OvWidget& owner, SettingHelp help) : _owner(owner), _help(std::move(help)) {
    const QString title = _help.title.isEmpty() ? QStringLiteral("帮助说明") : _help.title;
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(28, 28);
    connect(this, &QAbstractButton::clicked, this, [this] {
      Utils::playVibration();
      SettingHelpDialog::show(_owner.engine(), this, _help);
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(at(_owner.scheme().onSurface, 0.08));
      p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    paintOvIcon(p, OvIcon::help, QRectF(5, 5, 18, 18), _owner.scheme().outline);
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  OvWidget& _owner;
  SettingHelp _help;
};

// Paints the one-pixel divider under a row, `spacingBottom` above its bottom edge.
void paintDivider(QPainter& p, const QWidget& row, const ColorScheme& s, const SettingRowStyle& style) {
  if (!style.showDivider) return;
  const double y = row.height() - style.padding.bottom() - style.dividerSpacingBottom - 1;
  p.fillRect(QRectF(style.padding.left(), y, row.width() - style.padding.left() - style.padding.right(), 1),
             at(s.outlineVariant, 0.6));
}

QMargins outerMargins(const SettingRowStyle& style) {
  QMargins m = style.padding;
  if (style.showDivider) m.setBottom(m.bottom() + int(style.dividerSpacingTop + 1 + style.dividerSpacingBottom));
  return m;
}

}  // namespace setting_rows_detail

namespace rows = setting_rows_detail;

// ---- SettingSwitchTile ------------------------------------------------------------------------

SettingSwitchTile::SettingSwitchTile(Engine& engine, const QString& title, const QString& subtitle, bool value,
                                     std::function<void(bool)> onChanged, SettingRowStyle style,
                                     std::optional<SettingHelp> help, QMarginsF switchPadding, QWidget* parent)
    : OvWidget(engine, parent), _style(std::move(style)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(rows::outerMargins(_style));
  outer->setSpacing(0);
  auto* box = new QWidget(this);
  box->setMinimumHeight(int(_style.minHeight));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* labels = new QVBoxLayout;
  labels->setSpacing(4);
  _title = new QLabel(title, box);
  _title->setWordWrap(true);
  _subtitle = new QLabel(subtitle, box);
  _subtitle->setWordWrap(true);
  _subtitle->setVisible(!subtitle.isEmpty());
  labels->addWidget(_title);
  labels->addWidget(_subtitle);
  row->addLayout(labels, 1);
  row->addSpacing(8);
  if (help && !help->text.isEmpty()) {
    _help = new rows::HelpButton(*this, *help);
    row->addWidget(_help, 0, Qt::AlignVCenter);
    row->addSpacing(4);
  }
  _switch = new OvBoolControl(engine, value, std::move(onChanged), box);
  _switch->setSemanticLabel(title);
  _switch->setPadding(switchPadding);
  row->addWidget(_switch, 0, Qt::AlignVCenter);
  outer->addWidget(box);
  themeChanged();
}

void SettingSwitchTile::setValue(bool value) { _switch->setValue(value); }

void SettingSwitchTile::themeChanged() {
  const ColorScheme& s = scheme();
  _title->setFont(uiFont(_style.titleSize, 500));
  _subtitle->setFont(uiFont(_style.subtitleSize));
  rows::setLabelColor(_title, s.onSurface);
  rows::setLabelColor(_subtitle, rows::subtitleColorOf(s, _style.subtitleColor));
  _switch->setActiveColor(s.primary);
  update();
}

void SettingSwitchTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  rows::paintDivider(p, *this, scheme(), _style);
}

// ---- SettingOptionTile ------------------------------------------------------------------------

SettingOptionTile::SettingOptionTile(Engine& engine, const QString& title, const QString& subtitle, QWidget* control,
                                     std::function<void()> onTap, SettingRowStyle style, SettingOptionLayout layout,
                                     QWidget* parent)
    : OvWidget(engine, parent),
      _style(std::move(style)),
      _layout(layout),
      _onTap(std::move(onTap)),
      _subtitleText(subtitle) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(rows::outerMargins(_style));
  outer->setSpacing(0);
  auto* box = new QWidget(this);
  box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  box->setMinimumHeight(int(_style.minHeight));
  _title = new QLabel(title, box);
  _title->setWordWrap(true);
  auto* limited = new rows::LimitedText(subtitle, _layout.stacked ? std::nullopt : _layout.subtitleMaxLines, box);
  _subtitle = limited;
  _subtitle->setVisible(!subtitle.isEmpty());
  auto* labels = new QVBoxLayout;
  labels->setSpacing(4);
  labels->addStretch(1);
  labels->addWidget(_title);
  labels->addWidget(_subtitle);
  labels->addStretch(1);
  _slot = new QWidget(box);
  _slot->setFixedHeight(int(_layout.controlHeight));
  auto* slotLayout = new QHBoxLayout(_slot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  if (_layout.stacked) {
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(8);
    column->addLayout(labels);
    column->addWidget(_slot, 0, Qt::AlignLeft);
  } else {
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addLayout(labels, 1);
    row->addWidget(_slot, 0, Qt::AlignVCenter);
  }
  outer->addWidget(box);
  setControl(control);
  if (_onTap) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    // A tap target Tab reaches: a screen reader hears a button that presses as a tap does.
    setAccessibleRole(this, QAccessible::Button, _onTap);
  }
  themeChanged();
}

void SettingOptionTile::setControl(QWidget* control) {
  if (_control) _control->deleteLater();
  _control = control;
  if (!_control) return;
  _control->setParent(_slot);
  // Plain value texts in the slot read at 13 pt in the surface's text colour.
  if (auto* label = qobject_cast<QLabel*>(_control)) {
    label->setFont(uiFont(13));
    rows::setLabelColor(label, scheme().onSurface);
  }
  _slot->layout()->addWidget(_control);
  _slot->layout()->setAlignment(_control, Qt::AlignVCenter);
  _control->show();
}

void SettingOptionTile::themeChanged() {
  const ColorScheme& s = scheme();
  _title->setFont(uiFont(_style.titleSize, 500));
  rows::setLabelColor(_title, s.onSurface);
  auto* limited = static_cast<rows::LimitedText*>(_subtitle);
  limited->setFont(uiFont(_style.subtitleSize));
  limited->setColor(rows::subtitleColorOf(s, _style.subtitleColor));
  if (auto* label = qobject_cast<QLabel*>(_control)) rows::setLabelColor(label, s.onSurface);
  update();
}

void SettingOptionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_onTap && (_hovered || showFocusRing())) {
    const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(rows::outerMargins(_style)));
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, colorops::at(scheme().onSurface, 0.04));
  }
  rows::paintDivider(p, *this, scheme(), _style);
}

void SettingOptionTile::mouseReleaseEvent(QMouseEvent* e) {
  if (_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
}

void SettingOptionTile::keyPressEvent(QKeyEvent* e) {
  if (_onTap && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
    _onTap();
  else
    OvWidget::keyPressEvent(e);
}

void SettingOptionTile::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void SettingOptionTile::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

// ---- SettingToggleGroup ------------------------------------------------------------------------

SettingToggleGroup::SettingToggleGroup(Engine& engine, const QVariant& value, const QList<SettingToggleOption>& options,
                                       std::function<void(const QVariant&)> onChanged, QWidget* parent)
    : OvWidget(engine, parent) {
  QList<OvSegmentedOption> segments;
  for (const auto& o : options) segments << OvSegmentedOption{.value = o.value, .label = o.label};
  OvSegmentedControl::Config config;
  config.padding = QMarginsF(2, 2, 2, 2);
  config.height = 32;
  config.trackRadius = 9;
  config.indicatorRadius = 7;
  config.segmentPadding = 10;
  config.fontSize = 13;
  config.style = OvSegmentedStyle::raised;
  config.allowReselect = false;
  _segments = new OvSegmentedControl(engine, segments, value, std::move(onChanged), config, this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_segments);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingToggleGroup::setValue(const QVariant& value) { _segments->setValue(value); }

// ---- Help dialog --------------------------------------------------------------------------------

OvModalDialog* SettingHelpDialog::show(Engine& engine, QWidget* context, const SettingHelp& help) {
  const ColorScheme& s = engine.get<ThemeProvider>().theme().scheme;
  ThemeProvider& themes = engine.get<ThemeProvider>();
  auto* card = new OvDialogCard(engine, 18);
  card->setObjectName(QStringLiteral("setting_help_dialog"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 18, 18, 20);
  column->setSpacing(12);

  auto* head = new QHBoxLayout;
  auto* title = new QLabel(help.title.isEmpty() ? QStringLiteral("帮助说明") : help.title);
  title->setFont(themes.font(17, 600));
  rows::setLabelColor(title, s.onSurface);
  head->addWidget(title, 1);
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("help_close"));
  close->setToolTip(QStringLiteral("关闭"));
  close->setAccessibleName(QStringLiteral("关闭"));
  close->setIcon(QIcon(ovIconPixmap(OvIcon::close, 18, s.onSurfaceVariant)));
  close->setAutoRaise(true);
  head->addWidget(close);
  column->addLayout(head);

  auto* message = new QLabel;
  message->setObjectName(QStringLiteral("help_message"));
  message->setWordWrap(true);
  message->setFixedWidth(420);
  message->setFont(themes.font(13.5));
  // Rich text only for its line height of 1.65: the message itself is escaped.
  message->setTextFormat(Qt::RichText);
  message->setText(QStringLiteral("<div style=\"%1\">").arg(ovLineHeightCss(165, message->font())) +
                   help.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</div>"));
  message->setAccessibleName(help.text);
  rows::setLabelColor(message, s.onSurface);
  column->addWidget(message);

  if (!help.items.isEmpty() || !help.command.isEmpty()) {
    auto* heading = new QLabel(QStringLiteral("填写方式"));
    heading->setObjectName(QStringLiteral("help_heading"));
    heading->setFont(themes.font(13.5, 600));
    rows::setLabelColor(heading, s.primary);
    // The short bar that marks the heading, in the same colour.
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("help_heading_bar"));
    bar->setFixedSize(3, 14);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, s.primary);
    bar->setPalette(barPalette);
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    headingRow->addWidget(bar, 0, Qt::AlignVCenter);
    headingRow->addWidget(heading, 1);
    column->addLayout(headingRow);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("help_box"));
    box->setStyleSheet(QStringLiteral("#help_box { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(OvPanelColors::mobileSectionCard(s).name(QColor::HexArgb),
                                OvPanelColors::mobileSectionCardBorder(s).name(QColor::HexArgb)));
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(14, 10, 14, 12);
    lines->setSpacing(8);
    for (const auto& [label, value] : help.items) {
      auto* line = new QHBoxLayout;
      auto* l = new QLabel(label);
      l->setFixedWidth(44);
      l->setFont(themes.font(12.5, 500));
      rows::setLabelColor(l, s.onSurfaceVariant);
      auto* v = new QLabel(value);
      v->setWordWrap(true);
      v->setFont(themes.font(12.5));
      rows::setLabelColor(v, s.onSurface);
      line->addWidget(l);
      line->addWidget(v, 1);
      lines->addLayout(line);
      auto* divider = new QFrame;
      divider->setFixedHeight(1);
      divider->setStyleSheet(QStringLiteral("background: %1;").arg(colorops::at(s.outlineVariant, 0.6).name(QColor::HexArgb)));
      lines->addWidget(divider);
    }
    if (!help.command.isEmpty()) {
      auto* caption = new QLabel(help.commandLabel.isEmpty() ? QStringLiteral("命令") : help.commandLabel);
      caption->setObjectName(QStringLiteral("help_command_label"));
      caption->setFont(themes.font(12.5, 500));
      rows::setLabelColor(caption, s.onSurfaceVariant);
      lines->addWidget(caption);
      auto* commandRow = new QHBoxLayout;
      auto* command = new QLabel(help.command);
      command->setObjectName(QStringLiteral("help_command"));
      command->setTextInteractionFlags(Qt::TextSelectableByMouse);
      command->setWordWrap(true);
      QFont mono(QStringLiteral("monospace"));
      mono.setStyleHint(QFont::Monospace);
      mono.setPixelSize(12);
      command->setFont(mono);
      rows::setLabelColor(command, s.onSurface);
      commandRow->addWidget(command, 1);
      auto* copy = new OvButton(engine, OvButton::Kind::tonal, QStringLiteral("复制"));
      copy->setObjectName(QStringLiteral("help_copy"));
      copy->setIconName(QStringLiteral("content_copy"), 16);
      commandRow->addWidget(copy);
      lines->addLayout(commandRow);
      QPointer<QWidget> cardGuard(card);
      QObject::connect(copy, &QPushButton::clicked, card, [&engine, cardGuard, text = help.command] {
        Utils::playVibration();
        QGuiApplication::clipboard()->setText(text);
        if (cardGuard) engine.get<AdaptiveOperationFeedback>().show(cardGuard, QStringLiteral("路径已复制"));
      });
    }
    column->addWidget(box);
  }

  auto* ok = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("知道了"));
  ok->setObjectName(QStringLiteral("help_ok"));
  auto* foot = new QHBoxLayout;
  foot->addStretch(1);
  foot->addWidget(ok);
  column->addLayout(foot);

  auto* dialog = new OvModalDialog(engine, context, card, {});
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] {
    Utils::playVibration();
    dialog->closeWith(std::nullopt);
  });
  QObject::connect(close, &QToolButton::clicked, dialog, [dialog] {
    Utils::playVibration();
    dialog->closeWith(std::nullopt);
  });
  dialog->open();
  return dialog;
}

// ---- Phone menu tiles --------------------------------------------------------------------------

SettingGroup::SettingGroup(Engine& engine, const QList<QWidget*>& children, QWidget* parent) : OvWidget(engine, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(1);  // the hairline between two tiles
  for (QWidget* child : children) column->addWidget(child);
  _dividers = qMax(0, int(children.size()) - 1);
}

void SettingGroup::paintEvent(QPaintEvent*) {
  const ColorScheme& s = scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 18, 18);
  p.fillPath(card, OvPanelColors::mobileSectionCard(s));
  p.setPen(QPen(OvPanelColors::mobileSectionCardBorder(s), 0.8));
  p.drawPath(card);
  const QList<QWidget*> tiles = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (int i = 1; i < tiles.size(); ++i) {
    const double y = tiles[i]->geometry().top() - 0.75;
    p.fillRect(QRectF(56, y, width() - 56, 0.5), colorops::at(s.outline, 0.12));
  }
}

SettingTile::SettingTile(Engine& engine, OvIconSource icon, QString title, std::function<void()> onTap,
                         QString subtitle, std::optional<QColor> color, QWidget* parent)
    : OvWidget(engine, parent),
      _icon(std::move(icon)),
      _title(std::move(title)),
      _subtitle(std::move(subtitle)),
      _onTap(std::move(onTap)),
      _color(color) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(_title);
  setMinimumHeight(_subtitle.isEmpty() ? 56 : 64);
}

void SettingTile::tap() {
  if (_onTap) _onTap();
}

void SettingTile::paintEvent(QPaintEvent*) {
  const ColorScheme& s = scheme();
  const QColor color = _color.value_or(s.primary);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse() || showFocusRing()) {
    QPainterPath hover;
    hover.addRoundedRect(QRectF(rect()), 18, 18);
    p.fillPath(hover, colorops::at(s.onSurface, 0.04));
  }
  const QRectF box(16, (height() - 36) / 2.0, 36, 36);
  QPainterPath square;
  square.addRoundedRect(box, 12, 12);
  p.fillPath(square, colorops::at(color, 0.10));
  paintOvIcon(p, _icon, QRectF(box.center().x() - 10, box.center().y() - 10, 20, 20), color);
  const double textLeft = box.right() + 14;
  const QRectF textArea(textLeft, 0, width() - textLeft - 40, height());
  p.setPen(s.onSurface);
  p.setFont(uiFont(15, 500));
  if (_subtitle.isEmpty()) {
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, _title);
  } else {
    p.drawText(textArea.adjusted(0, 0, 0, -height() / 2.0 + 2), Qt::AlignLeft | Qt::AlignBottom, _title);
    p.setFont(uiFont(12));
    p.setPen(s.onSurfaceVariant);
    p.drawText(textArea.adjusted(0, height() / 2.0 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, _subtitle);
  }
  paintOvIcon(p, OvIcon::chevronRight, QRectF(width() - 34, (height() - 18) / 2.0, 18, 18), colorops::at(s.onSurface, 0.4));
}

void SettingTile::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    Utils::playVibration();
    tap();
  }
}

void SettingTile::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
    tap();
  else
    OvWidget::keyPressEvent(e);
}

QScrollArea* makeSettingsScroll(Engine& engine, QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  styleOvScrollArea(engine, scroll);
  return scroll;
}

QVBoxLayout* makeSettingsSectionRows(Engine& engine, QWidget* section, bool isStandalonePage, QMargins shellMargins) {
  auto* outer = new QVBoxLayout(section);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  rows->setSpacing(0);
  rows->setContentsMargins(isStandalonePage ? QMargins(16, 12, 16, 32) : shellMargins);
  outer->addWidget(makeSettingsScroll(engine, content));
  return rows;
}

OvPickerButton* makeSettingPicker(Engine& engine, const QString& label, QList<OvPickerItem> items,
                                  const QString& selected, std::function<void(const QString&)> onSelected,
                                  double maxWidth, double menuWidth) {
  auto* button = new OvPickerButton(engine, label, std::move(items), selected, std::move(onSelected));
  OvPickerButton::Options options;
  options.maxWidth = maxWidth;
  options.menuWidth = menuWidth;
  options.height = 28;
  button->setOptions(options);
  return button;
}

SettingExpandingBlock::SettingExpandingBlock(QWidget* parent) : QWidget(parent), _rows(new QVBoxLayout(this)) {
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(0);
}

void SettingExpandingBlock::open(int durationMs) {
  if (durationMs <= 0) return;
  _grow = new QVariantAnimation(this);
  _grow->setStartValue(0.0);
  _grow->setEndValue(1.0);
  _grow->setDuration(durationMs);
  _grow->setEasingCurve(QEasingCurve::OutCubic);
  setMaximumHeight(0);
  connect(_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    setMaximumHeight(int(std::ceil(v.toDouble() * sizeHint().height())));
  });
  connect(_grow, &QVariantAnimation::finished, this, [this] {
    setMaximumHeight(QWIDGETSIZE_MAX);
    _grow->deleteLater();
    _grow = nullptr;
  });
  _grow->start();
}

bool SettingExpandingBlock::isAnimating() const { return _grow != nullptr; }

QWidget* SettingExpandingBlock::closing(const QPixmap& picture, int durationMs) {
  auto* standIn = new QLabel;
  standIn->setObjectName(QStringLiteral("setting_block_closing"));
  standIn->setPixmap(picture);
  standIn->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  standIn->setAttribute(Qt::WA_TransparentForMouseEvents);
  const int height = int(std::ceil(picture.deviceIndependentSize().height()));
  standIn->setFixedHeight(durationMs > 0 ? height : 0);
  if (durationMs <= 0) {
    standIn->deleteLater();
    return standIn;
  }
  auto* shrink = new QVariantAnimation(standIn);
  shrink->setStartValue(1.0);
  shrink->setEndValue(0.0);
  shrink->setDuration(durationMs);
  shrink->setEasingCurve(QEasingCurve::InCubic);
  QObject::connect(shrink, &QVariantAnimation::valueChanged, standIn,
                   [standIn, height](const QVariant& v) { standIn->setFixedHeight(int(std::ceil(v.toDouble() * height))); });
  QObject::connect(shrink, &QVariantAnimation::finished, standIn, &QObject::deleteLater);
  shrink->start();
  return standIn;
}

QStringList settingRowTitles(const QLayout* rows) {
  QStringList titles;
  for (int i = 0; i < rows->count(); ++i) {
    QWidget* w = rows->itemAt(i)->widget();
    if (auto* block = dynamic_cast<SettingExpandingBlock*>(w)) titles << settingRowTitles(block->rows());
    else if (w && !w->accessibleDescription().isEmpty()) titles << w->accessibleDescription();
  }
  return titles;
}

QWidget* settingRowTitled(const QLayout* rows, const QString& title) {
  for (int i = 0; i < rows->count(); ++i) {
    QWidget* w = rows->itemAt(i)->widget();
    if (auto* block = dynamic_cast<SettingExpandingBlock*>(w)) {
      if (QWidget* inside = settingRowTitled(block->rows(), title)) return inside;
    } else if (w && w->accessibleDescription() == title) {
      return w;
    }
  }
  return nullptr;
}

namespace {

void takeSettingRows(QLayout* rows, QList<QWidget*>& going) {
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QWidget* w = item->widget()) going << w;
    else if (QLayout* row = item->layout()) takeSettingRows(row, going);  // a row's own layout holds widgets too
    delete item;
  }
}

}  // namespace

void clearSettingRows(QLayout* rows) {
  QList<QWidget*> going;
  takeSettingRows(rows, going);
  // The rows built in their place take the focus a going one had.
  handFocusToSuccessor(rows->parentWidget(), going);
  // And a toggle built in place of one goes on sliding to its new choice.
  OvSegmentedControl::handOverToSuccessors(rows->parentWidget(), going);
  // And a switch built in place of one goes on sliding its thumb.
  OvBoolControl::handOverToSuccessors(rows->parentWidget(), going);
  for (QWidget* w : going) w->deleteLater();
}
