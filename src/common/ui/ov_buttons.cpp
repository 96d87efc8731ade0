#include "common/ui/ov_buttons.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_spinner.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <algorithm>
#include <cmath>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

using colorops::at;

namespace {

// Ctrl+Tab in a text area is the key that leaves it wherever Tab would type; here
// Tab already leaves, so both go on as a plain Tab (or Shift+Tab) does.
class FormTextAreaKeys final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier) || (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
      return false;
    QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ControlModifier);
    QCoreApplication::sendEvent(watched, &plain);
    return true;
  }
};

}  // namespace

OvButton::OvButton(Engine& engine, Kind kind, const QString& text, QWidget* parent)
    : QPushButton(text, parent), _engine(engine), _kind(kind) {
  setCursor(Qt::PointingHandCursor);
  // The focus ring shows while the keyboard put the focus here, not after a
  // click or a dialog's opening.
  ovpaint::trackKeyboardFocus(this);
  applyStyle();
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &OvButton::applyStyle);
}

void OvButton::setColors(std::optional<QColor> fill, std::optional<QColor> foreground) {
  _fill = fill;
  _foreground = foreground;
  applyStyle();
}

void OvButton::setBusy(bool busy, const QString& busyText) {
  if (busy == _busy) return;
  _busy = busy;
  _busyText = busy ? busyText : QString();
  if (busy) {
    _idleText = text();
    _idleIcon = icon();
    const double busyWidth = busyText.isEmpty() ? 0
                                                : _busyRingSize + _busyRingGap +
                                                      QFontMetricsF(font()).horizontalAdvance(busyText) +
                                                      2 * _horizontalPadding;
    setMinimumWidth(std::max(width(), int(std::ceil(busyWidth))));
    if (_busyKeepsText) {
      // The icon's room stays, empty: the ring turns in it.
      QPixmap room(iconSize() * devicePixelRatioF());
      room.setDevicePixelRatio(devicePixelRatioF());
      room.fill(Qt::transparent);
      setIcon(QIcon(room));
    } else {
      setText(QString());
      setIcon(QIcon());
    }
    _turn.setStartValue(0.0);
    _turn.setEndValue(360.0);
    _turn.setDuration(1000);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
    _turn.start();
  } else {
    _turn.stop();
    if (!_busyKeepsText) setText(_idleText);
    setIcon(_iconName.isEmpty() && !_iconPainter ? _idleIcon : namedIcon());
    setMinimumWidth(0);
  }
  setEnabled(!busy);
}

void OvButton::setElidesText(bool elides) {
  _elides = elides;
  QSizePolicy policy = sizePolicy();
  policy.setHorizontalPolicy(elides ? QSizePolicy::Preferred : QSizePolicy::Minimum);
  setSizePolicy(policy);
  updateGeometry();
  update();
}

namespace {
// What a button's frame, padding and icon take beside its text: its size hint less the text's advance.
int chromeWidth(const QPushButton& button) {
  return button.sizeHint().width() - button.fontMetrics().horizontalAdvance(button.text());
}
}  // namespace

QString OvButton::shownText() const {
  if (!_elides) return text();
  const int room = std::max(0, width() - chromeWidth(*this));
  // The size hint measures the text in whole pixels; at that width it is shown whole,
  // where the eliding's fractional measure could cut its last character.
  if (fontMetrics().horizontalAdvance(text()) <= room) return text();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room);
  // Squeezed below its minimum by a full row, it still says that its text goes on.
  return shown.isEmpty() && !text().isEmpty() ? QStringLiteral("…") : shown;
}

QSize OvButton::minimumSizeHint() const {
  if (!_elides) return QPushButton::minimumSizeHint().expandedTo(QSize(0, sizeHint().height())).expandedTo(_leastSize);
  const QSize whole = sizeHint();
  const int least = chromeWidth(*this) + fontMetrics().horizontalAdvance(QStringLiteral("…"));
  return QSize(std::min(whole.width(), least), whole.height()).expandedTo(_leastSize);
}

void OvButton::paintEvent(QPaintEvent*) {
  // As QPushButton paints itself, with the text cut to the room it has when it
  // elides, and without the style's own focus frame, which any focus would show:
  // the ring below is the keyboard's.
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  if (_elides && !_busy) option.text = shownText();
  const bool tabular = _tabular && !_busy;
  if (tabular) option.text.clear();
  option.state &= ~QStyle::State_HasFocus;
  p.drawControl(QStyle::CE_PushButton, option);
  if (tabular) {
    p.setFont(font());
    p.setPen(isEnabled() ? _ink : _disabledInk);
    const double width = ovpaint::tabularTextWidth(font(), text());
    ovpaint::drawTabularText(p, QRectF((this->width() - width) / 2, 0, width, height()), text(), false);
  }
  p.setRenderHint(QPainter::Antialiasing);
  ovpaint::focusMark(p, *this, QRectF(rect()), _radius, _focusRing);
  if (!_busy) return;
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  // A filled button stands on its disabled fill now; the others keep their ink.
  const QColor ink = _busyRing.value_or(_kind == Kind::filled ? at(s.onSurface, 0.6) : _foreground.value_or(s.primary));
  if (!_busyText.isEmpty()) {
    // The ring and the text after it, centred together.
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(_busyText);
    const double ring = _busyRingSize;
    const double left = (width() - (ring + _busyRingGap + textWidth)) / 2;
    paintOvSpinnerArc(p, QRectF(left, height() / 2.0 - ring / 2, ring, ring), ink, _turn.currentValue().toDouble(), 2);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(left + ring + _busyRingGap, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
               _busyText);
    return;
  }
  QPointF centre = QRectF(rect()).center();
  if (_busyKeepsText && !text().isEmpty()) {
    // Where the icon stands: icon, a gap of 4 and the label, centred together.
    const double iconWidth = iconSize().width();
    const double total = iconWidth + 4 + fontMetrics().horizontalAdvance(text());
    centre.setX((width() - total) / 2 + iconWidth / 2);
  }
  paintOvSpinnerArc(p, QRectF(centre - QPointF(8, 8), QSizeF(16, 16)), ink, _turn.currentValue().toDouble(), 2);
}

void OvButton::setFontSize(double size) {
  _fontSize = size;
  applyStyle();
}

void OvButton::setFontWeight(int weight) {
  _fontWeight = weight;
  applyStyle();
}

void OvButton::setBorderColor(std::optional<QColor> color) {
  _borderColor = color;
  applyStyle();
}

void OvButton::setDisabledColors(std::optional<QColor> fill, std::optional<QColor> foreground) {
  _disabledFill = fill;
  _disabledForeground = foreground;
  applyStyle();
}

void OvButton::setRadius(double radius) {
  _radius = radius;
  _ownRadius = true;
  applyStyle();
}

void OvButton::setPadding(int vertical, int horizontal) {
  _verticalPadding = vertical;
  _horizontalPadding = horizontal;
  applyStyle();
}

void OvButton::setLeastSize(QSize size) {
  _leastSize = size;
  updateGeometry();
}

void OvButton::setThemeFilter(ThemeFilter derive) {
  _themeFilter = std::move(derive);
  applyStyle();
}

void OvButton::applyStyle() {
  auto& themes = _engine.get<ThemeProvider>();
  const AppTheme theme = _themeFilter ? _themeFilter(themes.theme()) : themes.theme();
  const ColorScheme& s = theme.scheme;
  if (!_ownRadius) _radius = theme.buttonRadius;
  setFont(themes.font(_fontSize, _fontWeight.value_or(_kind == Kind::text ? 500 : 600)));
  QColor bg, fg, border, hover;
  switch (_kind) {
    case Kind::text:
      bg = QColor(Qt::transparent);
      fg = _foreground.value_or(theme.textButtonForeground.isValid() ? theme.textButtonForeground : s.primary);
      hover = at(fg, 0.08);
      break;
    case Kind::filled:
      bg = _fill.value_or(theme.elevatedBackground);
      fg = _foreground.value_or(theme.elevatedForeground);
      hover = colorops::over(at(fg, 0.10), bg);
      break;
    case Kind::tonal:
      bg = _fill.value_or(at(s.primary, 0.12));
      // The primary's tone that reads on the tint over the page and over a card.
      fg = _foreground.value_or(colorops::readableOn(colorops::readableOn(s.primary, colorops::over(bg, colorops::opaque(s.surface))),
                                                     colorops::over(bg, colorops::opaque(s.surfaceContainerLow))));
      hover = colorops::over(at(s.primary, 0.08), bg);
      break;
    case Kind::outlined:
      bg = QColor(Qt::transparent);
      fg = _foreground.value_or(theme.outlinedForeground);
      border = theme.outlinedBorder;
      hover = at(s.primary, 0.06);
      break;
  }
  if (_borderColor) border = *_borderColor;
  // The focus ring stands out from what it rings: on a fill that is the button's own
  // ink (a primary ring would vanish on a primary fill).
  _focusRing = _kind == Kind::filled ? fg : at(s.primary, 0.7);
  _ink = fg;
  _disabledInk = _disabledForeground.value_or(theme.buttonDisabledForeground);
  if (!_iconName.isEmpty() || _iconPainter) {
    if (_busy) _idleIcon = namedIcon();
    else setIcon(namedIcon());
  }
  const QString borderCss = border.isValid() ? QStringLiteral("1px solid ") + colorops::css(border) : QStringLiteral("none");
  // The floor under the label is the size hint's (below), not the sheet's: a sheet's
  // min-height replaces, whenever the sheet applies, the minimum a caller asked for.
  _labelFloor = _verticalPadding >= 6 ? 20 : 0;
  _borderWidth = border.isValid() ? 1 : 0;
  setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: %8px;"
                               " padding: %9px %10px; }"
                               "QPushButton:hover { background: %4; }"
                               "QPushButton:disabled { background: %5; color: %6; }")
                    .arg(colorops::css(bg), colorops::css(fg), borderCss, colorops::css(hover),
                         colorops::css(_disabledFill.value_or(_kind == Kind::text ? QColor(Qt::transparent)
                                                                                  : theme.filledButtonDisabledBackground)),
                         colorops::css(_disabledForeground.value_or(theme.buttonDisabledForeground)))
                    .arg(_radius)
                    .arg(_verticalPadding)
                    .arg(_horizontalPadding));
  update();
  updateGeometry();
}

void OvButton::setIconName(const QString& name, int size) {
  _iconName = name;
  _iconPixels = size;
  setIconSize(QSize(size, size));
  applyStyle();
}

void OvButton::setIconPainter(IconPainter paint, int size) {
  _iconPainter = std::move(paint);
  _iconPixels = size;
  setIconSize(QSize(size, size));
  applyStyle();
}

QIcon OvButton::namedIcon() const {
  if (!_iconPainter) return materialQIcon(_iconName, _iconPixels, _ink);
  QPixmap pixmap(QSize(_iconPixels, _iconPixels) * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  _iconPainter(p, QRectF(0, 0, _iconPixels, _iconPixels), _ink);
  return QIcon(pixmap);
}

void OvButton::setTabularFigures(bool tabular) {
  _tabular = tabular;
  update();
  updateGeometry();
}

QSize OvButton::sizeHint() const {
  QSize hint = QPushButton::sizeHint();
  if (_tabular && !text().isEmpty())  // the label's room as the toolkit measured it, for the figures' own
    hint.rwidth() += int(std::ceil(ovpaint::tabularTextWidth(font(), text()))) -
                     fontMetrics().size(Qt::TextShowMnemonic, text()).width();
  hint.setHeight(std::max(hint.height(), _labelFloor + 2 * (_verticalPadding + _borderWidth)));
  return hint.expandedTo(_leastSize);
}

namespace {

// The input look of a text field of the class `type` (a style sheet selector).
// `fill` gives the field's colour; none: the input surface over `background`.
void styleOvTextField(Engine& engine, QWidget* edit, const QString& type, double radius, std::optional<QColor> background,
                      std::function<QColor(const ColorScheme&)> fill = {}) {
  // The text size once: a caller may set its own after this, and a theme change
  // re-colours the field without touching it.
  edit->setFont(engine.get<ThemeProvider>().font(14));
  auto apply = [&engine, edit, type, radius, background, fill] {
    auto& themes = engine.get<ThemeProvider>();
    const ColorScheme& s = themes.scheme();
    const QColor base = background.value_or(s.surface);
    const QColor field = fill ? fill(s) : OvPanelColors::inputSurface(s, base);
    edit->setStyleSheet(
        QStringLiteral("%6 { background: %1; border: 1px solid %2; border-radius: %3px;"
                       " padding: 6px 10px; selection-background-color: %4; }"
                       "%6:focus { border: 1.5px solid %5; }")
            .arg(colorops::css(field), colorops::css(OvPanelColors::inputBorder(s, fill ? field : base)))
            .arg(radius)
            .arg(colorops::css(at(s.primary, 0.3)), colorops::css(s.primary), type));
    setOvFieldInk(edit, s, field);
  };
  apply();
  QObject::connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, edit, apply);
}

}  // namespace

void setOvFieldInk(QWidget* edit, const ColorScheme& s, const QColor& field, std::optional<QColor> text) {
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Text, text.value_or(s.onSurface));
  pal.setColor(QPalette::PlaceholderText, OvPanelColors::placeholderText(s, field));
  edit->setPalette(pal);
}

void limitOvLineEditCharacters(QLineEdit* edit, int characters) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, characters](const QString& text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    for (int i = 0; i < characters; ++i) {
      const qsizetype next = graphemes.toNextBoundary();
      if (next < 0) return;  // within the limit
      cut = next;
    }
    if (cut >= text.size()) return;
    const int cursor = edit->cursorPosition();
    edit->setText(text.left(cut));
    edit->setCursorPosition(std::min<int>(cursor, int(cut)));
  });
}

void setOvLineEditSuffix(QLineEdit* edit, QWidget* suffix, int endGap) {
  auto* row = new QHBoxLayout(edit);
  row->setContentsMargins(0, 0, endGap, 0);
  row->setSpacing(0);
  row->addStretch(1);
  row->addWidget(suffix, 0, Qt::AlignVCenter);
  suffix->setCursor(Qt::ArrowCursor);  // not the field's text cursor
  edit->setTextMargins(0, 0, suffix->sizeHint().width() + endGap, 0);
}

void styleOvLineEdit(Engine& engine, QLineEdit* edit, double radius, std::optional<QColor> background) {
  styleOvTextField(engine, edit, QStringLiteral("QLineEdit"), radius, background);
}

void styleOvLineEditFilled(Engine& engine, QLineEdit* edit, std::function<QColor(const ColorScheme&)> fill,
                           double radius) {
  styleOvTextField(engine, edit, QStringLiteral("QLineEdit"), radius, std::nullopt, std::move(fill));
}

void styleOvTextArea(Engine& engine, QPlainTextEdit* edit, double radius, std::optional<QColor> background) {
  styleOvTextField(engine, edit, QStringLiteral("QPlainTextEdit"), radius, background);
}

namespace {

// Keeps the app's mark on the clear action: the toolkit gives it the style's
// icon again whenever the field's style changes (a style sheet, a new theme).
class ClearMarkKeeper final : public QObject {
 public:
  ClearMarkKeeper(Engine& engine, QLineEdit* edit) : QObject(edit), _engine(engine), _edit(edit) {
    edit->installEventFilter(this);
    QObject::connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] { apply(); });
    apply();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _edit && (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange))
      QMetaObject::invokeMethod(this, [this] { apply(); }, Qt::QueuedConnection);
    return false;
  }

  void apply() {
    QAction* action = ovClearButtonAction(_edit);
    if (!action) return;
    const QColor ink = _engine.get<ThemeProvider>().scheme().onSurfaceVariant;
    if (action->property(kInk).value<QColor>() == ink && action->property(kOwn).toLongLong() == action->icon().cacheKey()) return;
    QIcon icon;
    for (int size : {16, 20, 24}) icon.addPixmap(ovIconPixmap(OvIcon::close, size, ink));
    action->setIcon(icon);
    action->setProperty(kInk, ink);
    action->setProperty(kOwn, action->icon().cacheKey());
  }

 private:
  static constexpr const char* kInk = "ovClearInk";
  static constexpr const char* kOwn = "ovClearIconKey";
  Engine& _engine;
  QLineEdit* _edit;
};

}  // namespace

QAction* ovClearButtonAction(const QLineEdit* edit) {
  if (!edit->isClearButtonEnabled()) return nullptr;
  return edit->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
}

void enableOvClearButton(Engine& engine, QLineEdit* edit) {
  edit->setClearButtonEnabled(true);
  if (edit->property("ovClearMark").toBool()) return;
  edit->setProperty("ovClearMark", true);
  new ClearMarkKeeper(engine, edit);
}

void makeFormTextArea(QPlainTextEdit* edit) {
  edit->setTabChangesFocus(true);
  edit->installEventFilter(new FormTextAreaKeys(edit));
}

namespace {

// Keeps a several-line field between its fewest and most lines as its text,
// its width, its font or its style change.
class TextAreaLines final : public QObject {
 public:
  TextAreaLines(QPlainTextEdit* edit, int minLines, int maxLines, int leastHeight, int mostHeight)
      : QObject(edit), _edit(edit), _min(minLines), _max(maxLines), _least(leastHeight), _most(mostHeight) {
    connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TextAreaLines::fit);
    edit->installEventFilter(this);
    fit();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (watched == _edit && (type == QEvent::StyleChange || type == QEvent::FontChange || type == QEvent::Polish))
      QMetaObject::invokeMethod(this, &TextAreaLines::fit, Qt::QueuedConnection);
    return false;
  }

 private:
  void fit() {
    // A line's height as the field lays text out, Chinese (in its fallback font) and
    // Latin alike, so the field does not jump as either is typed; the document's size
    // counts lines.
    QTextLayout sample(QStringLiteral("国Ag"), _edit->document()->defaultFont());
    sample.beginLayout();
    const QTextLine line = sample.createLine();
    sample.endLayout();
    const double lineHeight = std::max<double>(line.height(), _edit->fontMetrics().lineSpacing());
    const double lines = std::clamp(_edit->document()->size().height(), double(_min), double(_max));
    const QMargins around = _edit->contentsMargins();
    // Two pixels more: the field counts its last line as shown only with room below it.
    const int lined = int(std::ceil(lines * lineHeight + 2 * _edit->document()->documentMargin())) + around.top() +
                      around.bottom() + 2;
    const int height = std::max(_least, std::min(_most, lined));
    if (_edit->height() != height || _edit->minimumHeight() != height) _edit->setFixedHeight(height);
  }

  QPlainTextEdit* _edit;
  int _min, _max, _least, _most;
};

}  // namespace

void fitOvTextAreaToLines(QPlainTextEdit* edit, int minLines, int maxLines, int leastHeight, int mostHeight) {
  new TextAreaLines(edit, minLines, maxLines, leastHeight, mostHeight);
}
