#include "common/ui/common_dialog.h"
#include "common/ui/ov_scale_fade.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_field_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "platform/x11_compositing.h"
#include "utils/color_ops.h"
#include "utils/text_line_height.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>

#include <algorithm>
#include <utility>

using colorops::at;

namespace {

// How often at most the picture under the barrier follows the window's repaints.
constexpr int kRepaintSnapshotMs = 250;

// A painted icon as a small widget.
class IconLabel final : public QWidget {
 public:
  IconLabel(OvIcon icon, QColor color, int size, QWidget* parent) : QWidget(parent), _icon(icon), _color(color) {
    setFixedSize(size, size);
  }
  void setColor(QColor c) {
    _color = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintOvIcon(p, _icon, rect(), _color);
  }

 private:
  OvIcon _icon;
  QColor _color;
};

void setTextStyle(QLabel* label, const QFont& font, const QColor& color) {
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

}  // namespace

OvModalDialog::OvModalDialog(Engine& engine, QWidget* context, QWidget* card, Done done)
    : QDialog(ownerWindow(context), Qt::FramelessWindowHint | Qt::Dialog),
      _engine(engine), _window(ownerWindow(context)), _card(card), _done(std::move(done)),
      _composited(engine.get<X11Compositing>().isActive()), _barrier(at(QColor(Qt::black), 0.38)) {
  if (_composited) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_WindowPropagation);  // the window's theme palette reaches the dialog's plain controls
  setModal(true);
  _card->setParent(this);
  _card->installEventFilter(this);
  if (_window) _window->installEventFilter(this);
  _repaintSnapshot.setSingleShot(true);
  _repaintSnapshot.setInterval(kRepaintSnapshotMs);
  connect(&_resizeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _card->setGeometry(v.toRect());
    if (_cardShadow) update();
  });
  connect(&_repaintSnapshot, &QTimer::timeout, this, [this] { takeSnapshot(); });
}

QWidget* OvModalDialog::ownerWindow(QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  while (window && window->windowType() == Qt::Popup && window->parentWidget()) window = window->parentWidget()->window();
  return window;
}

OvModalDialog* OvModalDialog::of(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* d = qobject_cast<OvModalDialog*>(w)) return d;
  return nullptr;
}

void OvModalDialog::setCardBounds(QMargins insets, QSize maximum) {
  _cardInsets = insets;
  _cardMax = maximum;
  placeCard();
}

void OvModalDialog::open() {
  followWindow();
  takeSnapshot();
  QDialog::open();
  placeCard();
  if (_openTransitionMs > 0 && _engine.get<ThemeProvider>().animationsEnabled()) playEntrance();
}

void OvModalDialog::playEntrance() {
  // A card with an effect of its own comes in at once.
  if (_card->graphicsEffect()) return;
  const QPixmap picture = _card->grab();
  auto* unseen = new QGraphicsOpacityEffect(_card);
  unseen->setOpacity(0);
  _card->setGraphicsEffect(unseen);
  QPointer<QWidget> card(_card);
  auto* entrance = new OvScaleFade(picture, true, _openTransitionMs, QEasingCurve::OutCubic, [card] {
    if (card) card->setGraphicsEffect(nullptr);
  }, this);
  entrance->setObjectName(QStringLiteral("dialogEntrance"));
  entrance->setGeometry(_card->geometry());
  entrance->show();
  entrance->raise();
  _entrance = entrance;
}

void OvModalDialog::followWindow() {
  if (!_window) return;
  setGeometry(QRect(_window->mapToGlobal(QPoint(0, 0)), _window->size()));
}

void OvModalDialog::fillWindow() {
  setCardBounds(QMargins(0, 0, 0, 0), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  setCardPlacement([](const QSize& area, const QSize&) { return QRect(QPoint(0, 0), area); });
}

void OvModalDialog::placeCard(bool follow) {
  QSize room = size().shrunkBy(_cardInsets).boundedTo(_cardMax);
  if (_cardMaxHeightFraction) room.setHeight(std::min(room.height(), int(height() * *_cardMaxHeightFraction)));
  QSize want = _card->sizeHint();
  // A card asked for at a height takes it where the window has room, else the room.
  const QVariant asked = _card->property(kAskedHeight);
  if (asked.isValid()) want.setHeight(asked.toInt());
  if (const QVariant width = _card->property(kAskedWidth); width.isValid()) want.setWidth(width.toInt());
  if (_card->minimumWidth() > 0) want.setWidth(std::max(want.width(), _card->minimumWidth()));
  if (_card->maximumWidth() < QWIDGETSIZE_MAX) want.setWidth(std::min(want.width(), _card->maximumWidth()));
  if (_card->maximumHeight() < QWIDGETSIZE_MAX) want.setHeight(std::min(want.height(), _card->maximumHeight()));
  QSize s = want.boundedTo(room).expandedTo(QSize(1, 1));
  if (!asked.isValid() && _card->hasHeightForWidth())
    s.setHeight(std::min(room.height(), _card->heightForWidth(s.width())));
  // Centre the card at the size it will really take: never below its minimum.
  s = s.expandedTo(_card->minimumSize());
  if (_cardPlacement) {
    _card->setGeometry(_cardPlacement(size(), s));
    return;
  }
  // A card at the bottom sits on the bottom inset (the keyboard's height while one is up).
  const int top = _cardAtBottom ? height() - _cardInsets.bottom() - s.height() : (height() - s.height()) / 2;
  if (_cardAnchor) {
    const QPoint at = mapFromGlobal(*_cardAnchor);
    // The arrow's tip stops 2 px short of the anchor.
    const int gap = _anchorStyle.arrow > 0 ? _anchorStyle.arrow + 2 : 8;
    const int right = at.x() + gap;
    const int left = at.x() - gap - s.width();
    int x = right;
    if (_anchorStyle.leftFirst) {
      if (left < _cardInsets.left()) x = right;
      else x = left;
    } else if (right + s.width() > width() - _cardInsets.right()) {
      x = left;
    }
    x = std::clamp(x, _cardInsets.left(), std::max(_cardInsets.left(), width() - _cardInsets.right() - s.width()));
    const int y = std::clamp(at.y() + _anchorStyle.dy, _cardInsets.top(),
                             std::max(_cardInsets.top(), height() - _cardInsets.bottom() - s.height()));
    _card->setGeometry(QRect(QPoint(x, y), s));
    update();  // the arrow follows the card
    return;
  }
  const QRect target(QPoint((width() - s.width()) / 2, top), s);
  const bool glide = follow && _resizeTransitionMs > 0 && isVisible() && _card->isVisible() &&
                     _engine.get<ThemeProvider>().animationsEnabled() && target != _card->geometry();
  if (glide) {
    if (cardResizing() && _resizeAnimation.endValue().toRect() == target) return;
    _resizeAnimation.stop();
    _resizeAnimation.setDuration(_resizeTransitionMs);
    _resizeAnimation.setStartValue(_card->geometry());
    _resizeAnimation.setEndValue(target);
    _resizeAnimation.start();
    return;
  }
  _resizeAnimation.stop();
  _card->setGeometry(target);
  if (_cardShadow) update();  // the shadow follows the card
}

void OvModalDialog::resizeEvent(QResizeEvent*) { placeCard(); }

void OvModalDialog::takeSnapshot() {
  _snapshotQueued = false;
  _repaintSnapshot.stop();
  if (_composited || !_window) return;
  _beneath = _window->grab();
  update();
}

// One new picture per turn of the event loop, however many repaints asked for it.
void OvModalDialog::queueSnapshot() {
  if (_composited || _snapshotQueued) return;
  _snapshotQueued = true;
  QMetaObject::invokeMethod(this, [this] { takeSnapshot(); }, Qt::QueuedConnection);
}

// The window's repaints reach the picture a few times a second at most: a
// window that repaints all the time (a spinning sync mark while a queue of
// thousands drains) would otherwise be drawn again in full on every turn.
void OvModalDialog::followRepaint() {
  if (_composited || _snapshotQueued || _repaintSnapshot.isActive()) return;
  _repaintSnapshot.start();
}

bool OvModalDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) followWindow();
  // The picture under the barrier follows the window's size and its repaints.
  if (watched == _window && isVisible() && event->type() == QEvent::Resize) queueSnapshot();
  if (watched == _window && isVisible() && event->type() == QEvent::UpdateRequest) followRepaint();
  // A window brought forward (raised, focused) must not cover its open dialog,
  // whether or not a window manager keeps dialogs above their windows.
  if (watched == _window && isVisible() &&
      (event->type() == QEvent::WindowActivate || event->type() == QEvent::ZOrderChange))
    QMetaObject::invokeMethod(this, [this] { raise(); }, Qt::QueuedConnection);
  // Content that grows (an error line appearing) gets room at once.
  if (watched == _card && event->type() == QEvent::LayoutRequest)
    QMetaObject::invokeMethod(this, [this] { placeCard(true); }, Qt::QueuedConnection);
  return false;
}

void OvModalDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!_composited) {
    // Opaque: the window's picture first (its background colour until there is one).
    p.fillRect(rect(), _window ? _window->palette().color(QPalette::Window) : palette().color(QPalette::Window));
    if (!_beneath.isNull()) p.drawPixmap(0, 0, _beneath);
  }
  p.fillRect(rect(), _barrier);
  if (_cardShadow && _card->isVisible())
    ovpaint::shadow(p, QRectF(_card->geometry()), _cardShadow->radius, _cardShadow->color, _cardShadow->offsetY,
                    _cardShadow->blur);
  if (const QPolygonF arrow = cardArrow(); !arrow.isEmpty()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_anchorStyle.arrowColor);
    p.drawPolygon(arrow);
  }
}

QPolygonF OvModalDialog::cardArrow() const {
  const int a = _anchorStyle.arrow;
  if (!_cardAnchor || a <= 0) return {};
  const QPoint at = mapFromGlobal(*_cardAnchor);
  const QRectF card(_card->geometry());
  // On the edge that faces the anchor, at the anchor's height, clear of the corners.
  const double minY = card.top() + 12 + a;
  const double maxY = card.bottom() - 12 - a;
  if (minY > maxY) return {};
  const double y = std::clamp(double(at.y()), minY, maxY);
  // The base reaches 1 px under the card so no seam shows.
  if (card.left() >= at.x()) return QPolygonF({QPointF(card.left() + 1, y - a), QPointF(card.left() - a, y), QPointF(card.left() + 1, y + a)});
  if (card.right() <= at.x())
    return QPolygonF({QPointF(card.right(), y - a), QPointF(card.right() + 1 + a, y), QPointF(card.right(), y + a)});
  return {};
}

void OvModalDialog::mousePressEvent(QMouseEvent* e) {
  if (!_card->geometry().contains(e->position().toPoint())) dismiss();
}

namespace {
bool isPlainEnter(const QKeyEvent* e) {
  return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
}  // namespace

// Every key first comes as a shortcut question to the focused control and up to
// here: it tells which control Return went down on.
bool OvModalDialog::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride && isPlainEnter(static_cast<QKeyEvent*>(e))) _returnPressedOn = focusWidget();
  return QDialog::event(e);
}

// Return and Enter press the focused button, as Space does; elsewhere (a field that
// left them unused) they go to the default button, if the dialog made one. A Return
// that a field took (and that moved the focus onto a button) presses nothing.
void OvModalDialog::keyPressEvent(QKeyEvent* e) {
  if (isPlainEnter(e)) {
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    const bool pressedHere = button && std::exchange(_returnPressedOn, nullptr) == button;
    if (pressedHere && button->isEnabled() && button->isVisibleTo(this)) {
      button->click();
      return;
    }
  }
  QDialog::keyPressEvent(e);
}

void OvModalDialog::reject() { dismiss(); }

void OvModalDialog::setVisible(bool visible) {
  if (visible && !isVisible()) {
    for (auto* button : findChildren<QPushButton*>())
      if (!button->isDefault()) button->setAutoDefault(false);
  }
  QDialog::setVisible(visible);
  // The draft as it opened: the fields are filled by now, and again after the first
  // turn of the loop, where editors put in what they carry over.
  if (visible && _draftGuarded) {
    _openedTexts = typedTexts();
    QPointer<OvModalDialog> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->_openedTexts = self->typedTexts();
    });
  }
}

void OvModalDialog::guardDraft(std::function<bool()> changed) {
  _draftGuarded = true;
  _draftChanged = std::move(changed);
  if (isVisible()) _openedTexts = typedTexts();
}

// The non-empty texts of the card's fields, sorted: rows that come and go count, their order does not.
QStringList OvModalDialog::typedTexts() const {
  QStringList texts;
  const auto keep = [&texts](const QString& text) {
    if (!text.trimmed().isEmpty()) texts << text;
  };
  for (auto* field : _card->findChildren<QLineEdit*>()) keep(field->text());
  for (auto* field : _card->findChildren<QPlainTextEdit*>()) keep(field->toPlainText());
  for (auto* field : _card->findChildren<QTextEdit*>()) keep(field->toPlainText());
  texts.sort();
  return texts;
}

bool OvModalDialog::draftWouldBeLost() const {
  if (!_draftGuarded) return false;
  return typedTexts() != _openedTexts || (_draftChanged && _draftChanged());
}

void OvModalDialog::dismiss() {
  if (_finished) return;
  if (_dismissHandler) return _dismissHandler();
  if (!_dismissible) return;
  if (draftWouldBeLost()) return askBeforeDiscarding();
  closeWith(std::nullopt);
}

// "继续编辑" is the default; "放弃" closes the editor.
void OvModalDialog::askBeforeDiscarding() {
  if (_askingToDiscard) return;
  _askingToDiscard = true;
  auto* body = new QLabel(QStringLiteral("填写的内容尚未保存，放弃后将不会保留。"));
  body->setWordWrap(true);
  body->setContentsMargins(20, 0, 20, 0);
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->addStretch(1);
  auto* discard = new OvButton(_engine, OvButton::Kind::text, QStringLiteral("放弃"));
  auto* keep = new OvButton(_engine, OvButton::Kind::filled, QStringLiteral("继续编辑"));
  discard->setObjectName(QStringLiteral("discard_draft"));
  keep->setObjectName(QStringLiteral("keep_editing"));
  discard->setAutoDefault(false);
  keep->setDefault(true);
  row->addWidget(discard);
  row->addWidget(keep);
  CommonDialog::ShowOptions o;
  o.titleText = QStringLiteral("放弃编辑？");
  o.width = 320;
  o.bottom = buttons;
  QPointer<OvModalDialog> self(this);
  auto* prompt = CommonDialog::show(_engine, this, body, o, [self](std::optional<QVariant> result) {
    if (!self) return;
    self->_askingToDiscard = false;
    if (result) self->closeWith(std::nullopt);
  });
  prompt->setObjectName(QStringLiteral("discard_draft_prompt"));
  QObject::connect(keep, &QPushButton::clicked, prompt, [prompt] { prompt->closeWith(std::nullopt); });
  QObject::connect(discard, &QPushButton::clicked, prompt, [prompt] { prompt->closeWith(QVariant(true)); });
  keep->setFocus();
}

void OvModalDialog::closeWith(std::optional<QVariant> result) {
  if (_finished) return;
  _finished = true;
  Done done = std::move(_done);
  QDialog::done(result ? QDialog::Accepted : QDialog::Rejected);
  if (done) done(std::move(result));
}

OvDialogCard::OvDialogCard(Engine& engine, double radius, QWidget* parent)
    : QWidget(parent), _engine(engine), _radius(radius) {
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

void OvDialogCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Opaque even under a picture theme: the overlay theme forces every surface opaque.
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  ovpaint::roundedRect(p, rect(), _radius, colorops::opaque(_fill ? _fill(s) : s.surface), at(s.outlineVariant, 0.5), 1);
}

OvModalDialog* CommonDialog::show(Engine& engine, QWidget* context, QWidget* content, const ShowOptions& options,
                                  OvModalDialog::Done done) {
  auto& themes = engine.get<ThemeProvider>();
  auto* card = new OvDialogCard(engine, options.radius);
  if (options.fill) card->setFill(options.fill);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(options.padding);
  column->setSpacing(0);
  if (options.title) {
    column->addWidget(options.title);
    column->addSpacing(int(options.titlePadding));
  } else if (!options.titleText.isEmpty()) {
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(options.titleText, card);
    title->setWordWrap(true);
    setTextStyle(title, themes.font(16, 600), themes.scheme().onSurface);
    row->addWidget(title, 1);
    if (!options.helpUrl.isEmpty()) {
      auto* help = new IconLabel(OvIcon::help, at(themes.scheme().onSurface, 0.5), 20, card);
      help->setCursor(Qt::PointingHandCursor);
      OvTooltip::install(engine, help, QStringLiteral("查看帮助"));
      const QString url = options.helpUrl;
      struct Click final : QObject {
        QString url;
        bool eventFilter(QObject*, QEvent* e) override {
          if (e->type() == QEvent::MouseButtonRelease) QDesktopServices::openUrl(QUrl(url));
          return false;
        }
      };
      auto* click = new Click;
      click->url = url;
      click->setParent(help);
      help->installEventFilter(click);
      row->addWidget(help, 0, Qt::AlignTop);
    }
    column->addLayout(row);
    column->addSpacing(int(options.titlePadding));
  }
  column->addWidget(content, 1);
  if (options.bottom) column->addWidget(options.bottom);
  if (options.width) {
    card->setMaximumWidth(*options.width);
    card->setProperty(OvModalDialog::kAskedWidth, *options.width);
  }
  if (options.height) {
    card->setMaximumHeight(*options.height);
    card->setProperty(OvModalDialog::kAskedHeight, *options.height);
  }
  if (options.maxHeight) card->setMaximumHeight(*options.maxHeight);
  auto* dialog = new OvModalDialog(engine, context, card, std::move(done));
  dialog->open();
  return dialog;
}

OvModalDialog* CommonDialog::showForm(Engine& engine, QWidget* context, const QString& title, QWidget* content,
                                      OvModalDialog::Done done) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine, scroll);
  scroll->setWidget(content);
  scroll->setMinimumHeight(std::min(content->sizeHint().height(), 420));
  // A form that grows (an error line shown) grows the card rather than scrolling.
  struct FitToContent final : QObject {
    QScrollArea* scroll;
    FitToContent(QScrollArea* s) : QObject(s), scroll(s) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() == QEvent::LayoutRequest)
        scroll->setMinimumHeight(std::min(static_cast<QWidget*>(watched)->sizeHint().height(), 420));
      return false;
    }
  };
  content->installEventFilter(new FitToContent(scroll));
  ShowOptions options;
  options.titleText = title;
  options.width = 360;
  return show(engine, context, scroll, options, std::move(done));
}

DeleteConfirmDialog::DeleteConfirmDialog(Engine& engine, const QString& title, const QString& message, QWidget* parent)
    : DeleteConfirmDialog(engine, title, static_cast<QWidget*>(nullptr), parent) {
  auto& themes = engine.get<ThemeProvider>();
  // Rich text only for its line height of 1.5: the message itself is escaped.
  auto* body = new QLabel(this);
  body->setObjectName(QStringLiteral("delete_confirm_message"));
  body->setTextFormat(Qt::RichText);
  body->setText(QStringLiteral("<div style=\"%1\">").arg(ovLineHeightCss(150, themes.font(14))) +
                message.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</div>"));
  body->setAccessibleName(message);
  body->setWordWrap(true);
  setTextStyle(body, themes.font(14), at(themes.scheme().onSurface, 0.82));
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, body);
}

DeleteConfirmDialog::DeleteConfirmDialog(Engine& engine, const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent) {
  auto& themes = engine.get<ThemeProvider>();
  const ColorScheme& s = themes.scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  // The bin in a small rounded tile of the error-container colour.
  struct Tile final : QWidget {
    QColor fill, fg;
    Tile(QColor f, QColor g, QWidget* p) : QWidget(p), fill(f), fg(g) { setFixedSize(36, 36); }
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      ovpaint::roundedRect(p, rect(), 10, fill);
      paintOvIcon(p, OvIcon::deleteOutline, QRectF(8, 8, 20, 20), fg);
    }
  };
  head->addWidget(new Tile(s.errorContainer, s.onErrorContainer, this));
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setWordWrap(true);
  setTextStyle(titleLabel, themes.font(16, 600), s.onSurface);
  head->addWidget(titleLabel, 1);
  column->addLayout(head);
  if (content) column->addWidget(content);
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), this);
  _delete = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("删除"), this);
  _delete->setColors(s.error, s.onError);
  // A deletion cannot be taken back: Enter must not do it, so "取消" is the default.
  _delete->setAutoDefault(false);
  _cancel->setDefault(true);
  actions->addWidget(_cancel);
  actions->addWidget(_delete);
  column->addLayout(actions);
  connect(_cancel, &QPushButton::clicked, this, [this] {
    if (auto* d = OvModalDialog::of(this)) d->closeWith(false);
  });
  connect(_delete, &QPushButton::clicked, this, [this] {
    if (auto* d = OvModalDialog::of(this)) d->closeWith(true);
  });
}

OvModalDialog* CommonDialog::confirmDelete(Engine& engine, QWidget* context, const QString& message,
                                           const QString& title, std::function<void(bool)> done) {
  auto* card = new OvDialogCard(engine);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(24, 22, 20, 18);
  auto* content = new DeleteConfirmDialog(engine, title, message, card);
  layout->addWidget(content);
  card->setMinimumWidth(320);
  card->setMaximumWidth(400);
  auto* dialog = new OvModalDialog(engine, context, card, [done](std::optional<QVariant> r) {
    if (done) done(r && r->toBool());
  });
  dialog->open();
  content->cancelButton()->setFocus();
  return dialog;
}

OvTextInputForm::OvTextInputForm(Engine& engine, const QString& initialValue, const QString& label,
                                 const QString& confirmText, std::optional<int> maxLength, QWidget* parent)
    : QWidget(parent) {
  auto& themes = engine.get<ThemeProvider>();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  _field = new QLineEdit(initialValue, this);
  _field->setObjectName(QStringLiteral("text_input_field"));
  if (maxLength) _field->setMaxLength(*maxLength);
  styleOvLineEdit(engine, _field);
  // The label stays above a filled (or focused) field, so a rename still says what it names.
  if (!label.isEmpty()) column->addWidget(ovFieldLabel(engine, _field, label));
  column->addWidget(_field);
  _error = new QLabel(this);
  setTextStyle(_error, themes.font(12), themes.scheme().error);
  _error->hide();
  column->addWidget(_error);
  if (maxLength) {
    _counter = new QLabel(this);
    _counter->setAlignment(Qt::AlignRight);
    setTextStyle(_counter, themes.font(11), at(themes.scheme().onSurface, 0.45));
    const int max = *maxLength;
    const auto count = [this, max] { _counter->setText(QStringLiteral("%1/%2").arg(_field->text().size()).arg(max)); };
    count();
    connect(_field, &QLineEdit::textChanged, this, count);
    column->addWidget(_counter);
  }
  auto* actions = new QHBoxLayout;
  actions->addStretch();
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), this);
  _confirm = new OvButton(engine, OvButton::Kind::filled, confirmText, this);
  // Enter in the field submits through the field alone: no button may take it as the
  // dialog's default (the first one, "取消", would otherwise close the form).
  for (OvButton* b : {cancel, _confirm}) b->setAutoDefault(false);
  actions->addWidget(cancel);
  actions->addWidget(_confirm);
  column->addSpacing(10);
  column->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
  });
  connect(_confirm, &QPushButton::clicked, this, &OvTextInputForm::submit);
  connect(_field, &QLineEdit::returnPressed, this, &OvTextInputForm::submit);
}

void OvTextInputForm::submit() {
  const QString value = _field->text().trimmed();
  if (value.isEmpty() && !_allowsEmpty) {
    _error->setText(QStringLiteral("内容不能为空"));
    _error->show();
    return;
  }
  _error->hide();
  if (auto* d = OvModalDialog::of(this)) d->closeWith(value);
}

OvModalDialog* CommonDialog::textInput(Engine& engine, QWidget* context, const QString& initialValue,
                                       const QString& label, const QString& title,
                                       std::function<void(std::optional<QString>)> done, const QString& confirmText,
                                       std::optional<int> maxLength) {
  auto* form = new OvTextInputForm(engine, initialValue, label, confirmText, maxLength);
  ShowOptions options;
  options.titleText = title;
  options.width = 360;
  auto* dialog = show(engine, context, form, options, [done](std::optional<QVariant> r) {
    if (done) done(r ? std::optional<QString>(r->toString()) : std::nullopt);
  });
  form->field()->setFocus();
  form->field()->selectAll();
  return dialog;
}
