#include "cycle/ui/cycle_theme.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_navigator.h"
#include "cycle/ui/cycle_calendar_paint.h"
#include "cycle/ui/cycle_tonal_scheme.h"
#include "engine/engine.h"
#include "utils/utils_app.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

ColorScheme cycleScheme(const ColorScheme& base) {
  // The seed's tonal-spot scheme for the base's brightness; only the brightness is the base's.
  ColorScheme s = cycleTonalSpotScheme(base.brightness);
  const bool dark = base.isDark();
  auto pick = [dark](quint32 light, quint32 darkValue) { return QColor::fromRgba(dark ? darkValue : light); };
  s.primary = pick(0xFFAD5272, 0xFFF0B0C5);
  s.onPrimary = pick(0xFFFFFFFF, 0xFF4A2032);
  s.primaryContainer = pick(0xFFF9E5ED, 0xFF432D3B);
  s.onPrimaryContainer = pick(0xFF6B3048, 0xFFF5E4EC);
  s.surface = pick(0xFFFFFBFC, 0xFF302832);
  s.surfaceContainerLowest = pick(0xFFFAF7F8, 0xFF241F27);
  s.surfaceContainerLow = pick(0xFFF8EBF0, 0xFF3A303C);
  s.onSurface = pick(0xFF382F35, 0xFFF5E4EC);
  s.onSurfaceVariant = pick(0xFF765C69, 0xFFD3B5C4);
  s.outlineVariant = pick(0xFFE8CCD7, 0xFF614857);
  s.error = pick(0xFFB00020, 0xFFFF8D8D);
  return s;
}

AppTheme cycleTheme(const AppTheme& base) {
  const ColorScheme s = cycleScheme(base.scheme);
  const auto at = [](QColor c, double opacity) {
    c.setAlphaF(float(opacity));
    return c;
  };
  const auto recolored = [](TextStyle style, const QColor& color, std::optional<int> weight = std::nullopt) {
    style.color = color;
    if (weight) style.weight = *weight;
    return style;
  };
  AppTheme t = base;
  t.scheme = s;
  t.pageBackground = s.surfaceContainerLowest.isValid() ? s.surfaceContainerLowest : s.surface;
  for (TextStyle AppTheme::*text : {&AppTheme::bodyLarge, &AppTheme::bodyMedium, &AppTheme::bodySmall,
                                    &AppTheme::titleLarge, &AppTheme::titleMedium, &AppTheme::titleSmall})
    t.*text = recolored(t.*text, s.onSurface);
  t.iconButtonForeground = s.primary;
  t.iconButtonDisabledForeground = at(s.primary, 0.38);
  t.elevatedBackground = s.primary;
  t.elevatedForeground = s.onPrimary;
  t.filledButtonDisabledBackground = at(s.primary, 0.12);
  t.buttonDisabledForeground = at(s.primary, 0.38);
  t.buttonRadius = 12;
  t.outlinedForeground = cycleTextButtonColor(s);
  t.outlinedBorder = s.outlineVariant;
  t.textButtonForeground = cycleTextButtonColor(s);
  // Switches and check boxes: the plain look of the cycle scheme, nothing of the base's.
  const AppTheme plain = s.isDark() ? buildDarkTheme(s) : buildLightTheme(s);
  t.switchThumbSelected = plain.switchThumbSelected;
  t.switchTrackSelected = plain.switchTrackSelected;
  t.switchThumbUnselected = plain.switchThumbUnselected;
  t.switchTrackUnselected = plain.switchTrackUnselected;
  t.checkboxBorder = plain.checkboxBorder;
  t.checkboxDisabledBorder = plain.checkboxDisabledBorder;
  t.checkboxBorderWidth = plain.checkboxBorderWidth;
  t.divider = s.outlineVariant;
  t.dividerThickness = 0.5;
  t.dialogBackground = s.surface;
  t.dialogRadius = 20;
  t.dialogTitle = recolored(base.titleLarge, s.onSurface, 600);
  t.dialogContent = recolored(base.bodyMedium, s.onSurface);
  t.inputBorder = s.outlineVariant;
  t.inputFocusedBorder = s.primary;
  t.inputErrorBorder = s.error;
  t.inputFocusedErrorBorder = s.error;
  t.inputLabel = s.onSurfaceVariant;
  t.inputHint = s.onSurfaceVariant;
  t.inputFloatingLabel = s.primary;
  t.appBarBackground = t.pageBackground;
  t.appBarForeground = s.onSurface;
  t.appBarIcon = s.primary;
  t.appBarTitle = recolored(base.appBarTitle, s.onSurface);
  return t;
}

namespace {

// Qt paints a text field's caret in the text's colour; the cycle's caret is its
// primary. The field's own caret is made 0 wide and this one, lying over the
// field's viewport, draws it in its place and blinks at the system's rate.
class CycleCaret final : public QWidget {
 public:
  CycleCaret(QPlainTextEdit* field, const QColor& color) : QWidget(field->viewport()), _field(field), _color(color) {
    setObjectName(QStringLiteral("cycle-caret"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    _caretWidth = field->cursorWidth();
    field->setCursorWidth(0);
    resize(field->viewport()->size());
    field->viewport()->installEventFilter(this);
    field->installEventFilter(this);
    connect(field, &QPlainTextEdit::cursorPositionChanged, this, &CycleCaret::wake);
    connect(field, &QPlainTextEdit::updateRequest, this, [this] { update(); });
    connect(&_blink, &QTimer::timeout, this, [this] {
      _lit = !_lit;
      update();
    });
    wake();
  }

  [[nodiscard]] bool lit() const { return _lit && _field->hasFocus() && !_field->isReadOnly() && _field->isEnabled(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _field->viewport() && event->type() == QEvent::Resize) resize(_field->viewport()->size());
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) wake();
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    if (!lit()) return;
    const QRect at = _field->cursorRect();
    QPainter(this).fillRect(QRect(at.left(), at.top(), std::max(1, _caretWidth), at.height()), _color);
  }

 private:
  // Shown at once after a move, a key or a focus change, then blinking while focused.
  void wake() {
    _lit = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (_field->hasFocus() && flash > 0)
      _blink.start(flash / 2);
    else
      _blink.stop();
    update();
  }

  QPlainTextEdit* _field;
  QColor _color;
  QTimer _blink;
  int _caretWidth = 1;
  bool _lit = true;
};

// Colours the label of a field as the field's focus and text change.
class CycleInputLabelFollower final : public QObject {
 public:
  CycleInputLabelFollower(QPlainTextEdit* field, QLabel* label, const ColorScheme& s)
      : QObject(label), _field(field), _label(label), _rest(s.onSurfaceVariant), _floating(s.primary) {
    field->installEventFilter(this);
    connect(field, &QPlainTextEdit::textChanged, this, &CycleInputLabelFollower::paint);
    paint();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) paint();
    return false;
  }

 private:
  void paint() {
    const bool floating = _field->hasFocus() || !_field->document()->isEmpty();
    QPalette p = _label->palette();
    p.setColor(QPalette::WindowText, floating ? _floating : _rest);
    _label->setPalette(p);
  }

  QPlainTextEdit* _field;
  QLabel* _label;
  QColor _rest, _floating;
};

}  // namespace

QLabel* cycleInputLabel(Engine& engine, QPlainTextEdit* field, const QString& text, const ColorScheme& s) {
  auto* label = new QLabel(text, field->parentWidget());
  label->setObjectName(field->objectName() + QStringLiteral("-label"));
  label->setFont(engine.get<ThemeProvider>().font(12));
  label->setBuddy(field);
  field->setAccessibleName(text);
  new CycleInputLabelFollower(field, label, s);
  return label;
}

void styleCycleInput(QPlainTextEdit* field, const ColorScheme& s) {
  // The document's own margin is taken out so the padding alone sets the inset; the
  // focused border is 1 px wider, its padding 1 px narrower, so the text stays put.
  // A selection is the primary at 25% under the text's own colour.
  // The text is the on-surface and the hint the on-surface variant; they go through the
  // palette, since a style sheet's colour would make the hint the text's at half strength.
  field->document()->setDocumentMargin(0);
  QPalette palette = field->palette();
  palette.setColor(QPalette::Text, s.onSurface);
  palette.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
  field->setPalette(palette);
  QColor selection = s.primary;
  selection.setAlphaF(0.25f);
  field->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;border:1px solid %3;border-radius:12px;padding:12px;"
                                      "selection-background-color:%5;selection-color:%2;}"
                                      "QPlainTextEdit:focus{border:2px solid %4;padding:11px;}")
                           .arg(s.surface.name(), s.onSurface.name(), s.outlineVariant.name(), s.primary.name(),
                                selection.name(QColor::HexArgb)));
  if (!field->viewport()->findChild<QWidget*>(QStringLiteral("cycle-caret"))) new CycleCaret(field, s.primary);
}

void useCycleButtons(QWidget* root) {
  // Labels at 14 and weight 500, every button a touch target of at least 64 × 48;
  // an icon button keeps its face and is padded round it to 48 × 48.
  for (OvButton* button : root->findChildren<OvButton*>()) {
    if (!button->hasThemeFilter()) button->setThemeFilter(cycleTheme);
    button->setFontSize(14);
    button->setFontWeight(500);
    button->setLeastSize(QSize(64, 48));
  }
  for (OvAppBarActionButton* button : root->findChildren<OvAppBarActionButton*>()) {
    const QSize face = button->buttonSize();
    const int across = std::max(0, 48 - face.width()), down = std::max(0, 48 - face.height());
    OvAppBarActionOptions options = button->options();
    const QMargins m = options.outerPadding;
    options.outerPadding = QMargins(std::max(m.left(), across / 2), std::max(m.top(), down / 2),
                                    std::max(m.right(), across - across / 2), std::max(m.bottom(), down - down / 2));
    if (options.outerPadding != m) button->setOptions(options);
  }
}

QColor cycleTextButtonColor(const ColorScheme& cycle) {
  return cycle.isDark() ? cycle.primary : QColor::fromRgba(0xFFA23B61);
}

QColor cyclePhaseColor(const ColorScheme& cycle, CyclePhase phase) {
  const bool dark = cycle.isDark();
  switch (phase) {
    case CyclePhase::none: return QColor(0, 0, 0, 0);
    case CyclePhase::period: return cycle.primary;
    case CyclePhase::predictedPeriod: return cycle.primaryContainer;
    case CyclePhase::fertile: return QColor::fromRgba(dark ? 0xFF453754 : 0xFFECE3F5);
    case CyclePhase::ovulation: return QColor::fromRgba(dark ? 0xFFD3B4F2 : 0xFF79549B);
  }
  return {};
}

QColor cycleDayTint(const ColorScheme& cycle, CyclePhase phase, bool pressed, bool hoveredOrFocused) {
  if (!pressed && !hoveredOrFocused) return QColor(0, 0, 0, 0);
  QColor tint = phase == CyclePhase::period ? cycle.onPrimary : cycle.primary;
  tint.setAlphaF(phase == CyclePhase::period ? 0.04 : pressed ? 0.12 : 0.06);
  return tint;
}

QString cyclePhaseLabel(CyclePhase phase) {
  switch (phase) {
    case CyclePhase::none: return QStringLiteral("暂无周期标记");
    case CyclePhase::period: return QStringLiteral("已记录经期");
    case CyclePhase::predictedPeriod: return QStringLiteral("预计经期");
    case CyclePhase::fertile: return QStringLiteral("估计排卵期");
    case CyclePhase::ovulation: return QStringLiteral("估计排卵日");
  }
  return {};
}

QString cycleDaySpokenLabel(const CycleDaySpoken& day) {
  QString out = cycleDateKey(day.date) + QStringLiteral("，") + cyclePhaseLabel(day.phase);
  if (day.today) out += QStringLiteral("，今天");
  if (day.inPredictedWindow) out += QStringLiteral("，预计开始窗口");
  if (day.period && day.period->start == day.date) out += QStringLiteral("，经期开始");
  if (day.period && day.period->end && *day.period->end == day.date) out += QStringLiteral("，经期结束");
  if (day.record && day.record->details.menstruating == false && day.phase != CyclePhase::period)
    out += QStringLiteral("，已记录没来月经");
  QStringList marks;
  for (const CycleDayMark& mark : cycleDayMarks(day.record)) marks << mark.label;
  if (!marks.isEmpty()) out += QStringLiteral("，") + marks.join(QStringLiteral("、"));
  return out;
}

QHBoxLayout* cyclePageFrame(Engine& engine, QWidget* page, const QString& title, bool inDialog) {
  const ColorScheme s = cycleScheme(engine.get<ThemeProvider>().scheme());
  page->setAutoFillBackground(true);
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, s.surfaceContainerLowest);
  page->setPalette(pal);
  auto* row = new QHBoxLayout;
  if (!inDialog) {
    auto* back = new OvButton(engine, OvButton::Kind::text, QStringLiteral("‹ 返回"), page);
    QObject::connect(back, &QPushButton::clicked, page, [page] {
      if (OvNavigator* n = OvNavigator::of(page)) n->pop();
    });
    row->addWidget(back);
  }
  auto* label = new QLabel(title, page);
  label->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;color:%1;").arg(s.onSurface.name()));
  row->addWidget(label);
  row->addStretch();
  return row;
}

CommonDialog::ShowOptions cycleDialogOptions(Engine& engine, const QString& title, std::optional<TextStyle> titleStyle) {
  auto& themes = engine.get<ThemeProvider>();
  const AppTheme look = cycleTheme(themes.theme());
  CommonDialog::ShowOptions options;
  options.fill = [](const ColorScheme& base) { return cycleScheme(base).surface; };
  options.radius = look.dialogRadius;
  if (!title.isEmpty()) {
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("cycle-dialog-title"));
    label->setWordWrap(true);
    label->setFont(themes.font(titleStyle.value_or(look.dialogTitle)));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, look.dialogTitle.color);
    label->setPalette(p);
    options.title = label;
  }
  return options;
}

void styleCycleDialogText(Engine& engine, QLabel* text) {
  auto& themes = engine.get<ThemeProvider>();
  const AppTheme look = cycleTheme(themes.theme());
  text->setFont(themes.font(look.dialogContent));
  QPalette p = text->palette();
  p.setColor(QPalette::WindowText, look.dialogContent.color);
  text->setPalette(p);
}

QWidget* cycleDialogCloseButton(Engine& engine, QWidget* page, const QString& tooltip) {
  OvAppBarActionOptions look;
  look.foregroundColor = cycleScheme(engine.get<ThemeProvider>().scheme()).primary;
  return OvAppBarActionButton::icon(
      engine, QStringLiteral("close"),
      [page] {
        Utils::playVibration();
        if (auto* dialog = OvModalDialog::of(page)) dialog->closeWith(std::nullopt);
      },
      tooltip, look, page);
}
