#include "user/ui/account_panel_kit.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_fitting_scroll_area.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace account_ui {

// ---- countdown -------------------------------------------------------------------

CodeCountdown::CodeCountdown(QObject* parent) : QObject(parent) {
  _timer.setInterval(1000);
  connect(&_timer, &QTimer::timeout, this, &CodeCountdown::tick);
}

void CodeCountdown::start() {
  _seconds = kSeconds;
  _timer.stop();
  _timer.start();
  Q_EMIT changed();
}

void CodeCountdown::stop() {
  _timer.stop();
  if (_seconds == 0) return;
  _seconds = 0;
  Q_EMIT changed();
}

void CodeCountdown::tick() {
  if (_seconds <= 0) {
    _timer.stop();
    return;
  }
  --_seconds;
  if (_seconds <= 0) _timer.stop();
  Q_EMIT changed();
}

QString CodeCountdown::buttonText() const {
  return _seconds > 0 ? QStringLiteral("重发(") + QString::number(_seconds) + u')' : QStringLiteral("发送验证码");
}

// ---- fields and buttons ----------------------------------------------------------

PanelField::PanelField(Engine& engine, const QString& hint, bool secret, QWidget* parent)
    : QLineEdit(parent), _engine(engine) {
  setPlaceholderText(hint);
  setMinimumHeight(46);
  if (secret) {
    setEchoMode(QLineEdit::Password);
    _eye = addAction(QIcon(), QLineEdit::TrailingPosition);
    _eye->setObjectName(QStringLiteral("eye"));
    connect(_eye, &QAction::triggered, this, &PanelField::toggleObscured);
  }
  restyle();
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &PanelField::restyle);
}

void PanelField::setObscured(bool obscured) {
  setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  restyle();
}

void PanelField::restyle() {
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const QColor fill = OvPanelColors::inputSurface(s, s.surface);
  setFont(themes.font(14));
  // lineedit-password-character 8226: a hidden text shows as "•", not the style's own mark.
  setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 14px;"
                               " padding: 0 16px; selection-background-color: %3; lineedit-password-character: 8226; }"
                               "QLineEdit:focus { border: 1.4px solid %4; }"
                               "QLineEdit:disabled { color: %5; }")
                    .arg(colorops::css(fill), colorops::css(OvPanelColors::inputBorder(s, s.surface)),
                         colorops::css(colorops::at(s.primary, 0.3)), colorops::css(s.primary),
                         colorops::css(colorops::at(s.onSurface, 0.4))));
  setOvFieldInk(this, s, fill);
  // The crossed-out eye while the text is hidden.
  if (_eye)
    _eye->setIcon(materialQIcon(obscured() ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), 20,
                                colorops::at(s.onSurface, 0.6)));
}

PanelPrimaryButton::PanelPrimaryButton(Engine& engine, const QString& text, QWidget* parent)
    : QPushButton(text, parent), _engine(engine) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _spin.setInterval(16);
  connect(&_spin, &QTimer::timeout, this, [this] {
    _angle = (_angle + 12) % 360;
    update();
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize PanelPrimaryButton::sizeHint() const { return {200, 48}; }

void PanelPrimaryButton::setBusy(bool busy) {
  _busy = busy;
  setEnabled(!busy);
  if (busy) _spin.start();
  else _spin.stop();
  update();
}

void PanelPrimaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  auto& themes = _engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  const QColor base = _fill.value_or(s.primary);
  QColor fill = base;
  if (!isEnabled() && !_busy) fill = colorops::at(base, 0.5);
  else if (isDown()) fill = fill.darker(112);
  else if (underMouse()) fill = fill.lighter(106);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), std::min(22.0, height() / 2.0), std::min(22.0, height() / 2.0));
  p.fillPath(path, fill);
  if (hasFocus() && focusPolicy() != Qt::NoFocus) {
    p.setPen(QPen(colorops::at(s.onPrimary, 0.6), 1.5));
    p.drawPath(path);
  }
  const bool ringAlone = _busy && !_busyKeepsText;
  const bool mark = (_busy && _busyKeepsText) || !_leadingIcon.isEmpty();
  const QFont font = themes.font(15, 600);
  // The mark (the ring, or the icon) and the label, centred together, 6 apart.
  const double textWidth = ringAlone ? 0 : QFontMetricsF(font).horizontalAdvance(text());
  const double markWidth = mark || ringAlone ? 18 : 0;
  const double left = (width() - markWidth - (mark ? 6 : 0) - textWidth) / 2;
  const QRectF markBox(left, height() / 2.0 - 9, 18, 18);
  if (_busy) {
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(markBox.adjusted(1, 1, -1, -1), -_angle * 16, 270 * 16);
    if (ringAlone) return;
  } else if (!_leadingIcon.isEmpty()) {
    paintMaterialIcon(p, _leadingIcon, markBox, Qt::white);
  }
  p.setPen(Qt::white);
  p.setFont(font);
  p.drawText(QRectF(left + (mark ? markWidth + 6 : 0), 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

QPushButton* codeButton(Engine& engine, QWidget* parent) {
  auto* button = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("发送验证码"), parent);
  button->setObjectName(QStringLiteral("sendCode"));
  button->setMinimumHeight(46);
  button->setMinimumWidth(112);
  return button;
}

QPushButton* textButton(Engine& engine, const QString& text, QWidget* parent) {
  auto* button = new OvButton(engine, OvButton::Kind::text, text, parent);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QPushButton* closeButton(Engine& engine, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QStringLiteral("closePanel"));
  button->setFixedSize(32, 32);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(QStringLiteral("关闭"));
  const auto apply = [&engine, button] {
    const ColorScheme& s = engine.get<ThemeProvider>().scheme();
    button->setIcon(materialQIcon(QStringLiteral("close"), 18, colorops::at(s.onSurface, 0.7)));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 16px; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(colorops::css(colorops::at(s.onSurface, 0.06)), colorops::css(colorops::at(s.onSurface, 0.12))));
  };
  apply();
  QObject::connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, button, apply);
  return button;
}

QLabel* panelLabel(Engine& engine, const QString& text, double size, int weight, double opacity, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  const auto apply = [&engine, label, size, weight, opacity] {
    auto& themes = engine.get<ThemeProvider>();
    label->setFont(themes.font(size, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colorops::at(themes.scheme().onSurface, opacity));
    label->setPalette(pal);
  };
  apply();
  QObject::connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, label, apply);
  return label;
}

QLabel* addDialogHeader(Engine& engine, QBoxLayout* column, QWidget* panel, const QString& title, const QString& subtitle,
                        bool centred) {
  auto* head = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  auto* titleLabel = panelLabel(engine, title, 18, 700, 1.0, panel);
  titleLabel->setObjectName(QStringLiteral("panelTitle"));
  auto* subtitleLabel = panelLabel(engine, subtitle, 12.5, 400, 0.6, panel);
  subtitleLabel->setObjectName(QStringLiteral("panelSubtitle"));
  if (centred) {
    titleLabel->setAlignment(Qt::AlignCenter);
    subtitleLabel->setAlignment(Qt::AlignCenter);
    head->addSpacing(32);  // balances the close button, so the titles stay centred
  }
  titles->addWidget(titleLabel);
  titles->addWidget(subtitleLabel);
  head->addLayout(titles, 1);
  auto* close = closeButton(engine, panel);
  QObject::connect(close, &QPushButton::clicked, panel, [panel] { closePanel(panel); });
  head->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(head);
  return subtitleLabel;
}

QPushButton* addCodeRow(Engine& engine, QBoxLayout* column, QWidget* parent, PanelField* code, std::function<void()> send) {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(code, 1);
  code->show();
  QPushButton* button = codeButton(engine, parent);
  QObject::connect(button, &QPushButton::clicked, parent, std::move(send));
  row->addWidget(button);
  column->addLayout(row);
  return button;
}

void styleModeTab(Engine& engine, QPushButton* tab, bool selected) {
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  tab->setCursor(Qt::PointingHandCursor);
  tab->setFont(themes.font(14, selected ? 700 : 400));
  tab->setStyleSheet(
      selected ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1.2px solid %2; border-radius: 12px; padding: 9px 0; }")
                     .arg(colorops::css(colorops::at(s.primary, 0.1)), colorops::css(s.primary))
               : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 12px; padding: 9px 0; }")
                     .arg(colorops::css(colorops::at(s.onSurface, 0.55)), colorops::css(colorops::at(s.onSurface, 0.12))));
}

// ---- dialogs and toasts ----------------------------------------------------------

PanelDialogLook compactPanelLook() { return PanelDialogLook{312, {24, 24, 24, 24}, {24, 40, 24, 40}, 28}; }

OvModalDialog* openPanelDialog(Engine& engine, QWidget* context, QWidget* panel, const PanelDialogLook& look,
                               std::function<void(std::optional<QVariant>)> done) {
  auto* card = new OvDialogCard(engine, look.radius);
  card->setObjectName(QStringLiteral("accountPanelCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(look.inner);
  column->setSpacing(0);
  column->addWidget(panel);
  card->setFixedWidth(look.contentWidth + look.inner.left() + look.inner.right());
  auto* dialog = new OvModalDialog(engine, context, card, std::move(done));
  dialog->setCardBounds(look.outer, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  dialog->open();
  return dialog;
}

OvModalDialog* openPageBoxDialog(Engine& engine, QWidget* context, QWidget* page, QSize box, double radius,
                                 std::function<void(std::optional<QVariant>)> done) {
  const PanelDialogLook look{box.width(), {0, 0, 0, 0}, {24, 32, 24, 32}, radius};
  OvModalDialog* dialog = openPanelDialog(engine, context, page, look, std::move(done));
  // The box's height where the window has room, whatever the page's content asks.
  dialog->card()->setProperty(OvModalDialog::kAskedHeight, box.height());
  dialog->setCardBounds(look.outer, box);
  return dialog;
}

void openPanelForResult(Engine& engine, QWidget* context, QWidget* panel, const PanelDialogLook& look,
                        std::function<void(std::optional<bool>)> done) {
  openPanelDialog(engine, context, fittingScrollArea(engine, panel), look, [done = std::move(done)](std::optional<QVariant> result) {
    if (done) done(result && result->toBool() ? std::optional<bool>(true) : std::nullopt);
  });
}

OvModalDialog* askYesNo(Engine& engine, QWidget* context, const QString& title, const QString& message, const QString& no,
                        const QString& yes, std::function<void(bool)> done) {
  auto* body = panelLabel(engine, message, 14, 400, 0.82);
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 20, 0, 0);
  row->addStretch(1);
  auto* noButton = new OvButton(engine, OvButton::Kind::text, no, buttons);
  auto* yesButton = new OvButton(engine, OvButton::Kind::filled, yes, buttons);
  noButton->setObjectName(QStringLiteral("answerNo"));
  yesButton->setObjectName(QStringLiteral("answerYes"));
  row->addWidget(noButton);
  row->addWidget(yesButton);
  CommonDialog::ShowOptions options;
  options.titleText = title;
  options.width = 360;
  options.bottom = buttons;
  auto* dialog = CommonDialog::show(engine, context, body, options, [done = std::move(done)](std::optional<QVariant> r) {
    if (done) done(r && r->toBool());
  });
  QObject::connect(noButton, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(false); });
  QObject::connect(yesButton, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(true); });
  return dialog;
}

QScrollArea* transparentScrollArea(Engine& engine, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine, scroll);
  return scroll;
}

QScrollArea* fittingScrollArea(Engine& engine, QWidget* content) { return new OvFittingScrollArea(engine, content); }

QWidget* loadingBody(Engine& engine, QWidget* parent) {
  auto* body = new QWidget(parent);
  auto* column = new QVBoxLayout(body);
  auto* spinner = new PanelPrimaryButton(engine, {}, body);
  spinner->setObjectName(QStringLiteral("loadingSpinner"));
  spinner->setFill(QColor(Qt::transparent));
  spinner->setBusy(true);
  spinner->setFixedSize(48, 48);
  column->addStretch(1);
  column->addWidget(spinner, 0, Qt::AlignCenter);
  column->addStretch(1);
  return body;
}

namespace {

class CloudOffIcon final : public QWidget {
 public:
  CloudOffIcon(QColor color, QWidget* parent) : QWidget(parent), _color(color) {
    setObjectName(QStringLiteral("cloudOffIcon"));
    setFixedSize(56, 56);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, QStringLiteral("cloud_off_outlined"), rect(), 48, _color);
  }

 private:
  QColor _color;
};

}  // namespace

QWidget* errorBody(Engine& engine, QWidget* parent, const QString& message, const QString& retryName, std::function<void()> retry) {
  auto* view = new QWidget(parent);
  auto* column = new QVBoxLayout(view);
  column->addStretch(1);
  column->addWidget(new CloudOffIcon(colorops::at(engine.get<ThemeProvider>().scheme().onSurface, 0.35), view), 0, Qt::AlignCenter);
  auto* text = panelLabel(engine, message, 14, 400, 0.7, view);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* button = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("重试"), view);
  button->setObjectName(retryName);
  QObject::connect(button, &QPushButton::clicked, view, std::move(retry));
  column->addWidget(button, 0, Qt::AlignCenter);
  column->addStretch(1);
  return view;
}

void replaceBody(QPointer<QWidget>& body, QWidget* next, QBoxLayout* holder) {
  if (body) {
    body->hide();
    body->setParent(nullptr);
    body->deleteLater();
  }
  body = next;
  holder->addWidget(next, 1);
}

bool closePanel(QWidget* panel, std::optional<QVariant> result) {
  OvModalDialog* dialog = panel ? OvModalDialog::of(panel) : nullptr;
  if (!dialog) return false;
  dialog->closeWith(std::move(result));
  return true;
}

bool panelShown(QWidget* panel) {
  if (!panel) return false;
  OvModalDialog* dialog = OvModalDialog::of(panel);
  return dialog ? dialog->isVisible() : true;
}

void panelToast(Engine& engine, QWidget* panel, const QString& text, bool error) {
  QWidget* host = panel;
  if (OvModalDialog* dialog = panel ? OvModalDialog::of(panel) : nullptr; dialog && !dialog->isVisible())
    host = dialog->parentWidget();
  engine.get<AdaptiveOperationFeedback>().show(host, text,
                                               error ? AdaptiveOperationFeedbackType::error : AdaptiveOperationFeedbackType::info);
}

}  // namespace account_ui
