#pragma once

#include <QColor>
#include <QPushButton>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class Engine;
class QAction;
class QLineEdit;
class QPlainTextEdit;
struct AppTheme;
struct ColorScheme;

// Push buttons and text fields styled from the engine's theme; they restyle
// themselves when the theme changes.
class OvButton final : public QPushButton {
  Q_OBJECT

 public:
  enum class Kind { text, filled, tonal, outlined };
  OvButton(Engine& engine, Kind kind, const QString& text, QWidget* parent = nullptr);
  [[nodiscard]] Kind kind() const { return _kind; }
  // Filled buttons in another colour (the red "删除").
  void setColors(std::optional<QColor> fill, std::optional<QColor> foreground);
  // Colours while disabled; none: the theme's disabled look.
  void setDisabledColors(std::optional<QColor> fill, std::optional<QColor> foreground);
  // A screen with a look of its own over the app's (the cycle screens): the button
  // takes its colours and radius from `derive` of the app's theme, now and after
  // every theme change.
  using ThemeFilter = std::function<AppTheme(const AppTheme&)>;
  void setThemeFilter(ThemeFilter derive);
  [[nodiscard]] bool hasThemeFilter() const { return bool(_themeFilter); }
  void setFontSize(double size);
  // The label's weight (600 by default, 500 on a text button).
  void setFontWeight(int weight);
  // A 1 px edge in `color` (none: the kind's own, only an outlined button has one).
  void setBorderColor(std::optional<QColor> color);
  void setRadius(double radius);
  [[nodiscard]] double radius() const { return _radius; }
  // Room above and below (6 by default) and left and right of the text (16).
  void setPadding(int vertical, int horizontal);
  // The least size the button takes, whatever its label and padding (none by default).
  void setLeastSize(QSize size);
  [[nodiscard]] QSize leastSize() const { return _leastSize; }
  // While busy the button is disabled and a small turning ring (16 × 16) takes
  // the place of its label and icon; its width stays as it was, or grows to hold
  // a `busyText`, before which the ring then stands ("保存中...").
  void setBusy(bool busy, const QString& busyText = {});
  [[nodiscard]] const QString& busyText() const { return _busyText; }
  [[nodiscard]] bool busy() const { return _busy; }
  // A busy button that says what it does ("创建中"): while busy the label stays
  // and the ring turns where the icon stands.
  void setBusyKeepsText(bool keeps) { _busyKeepsText = keeps; }
  // The ring's colour (none: the ink of the disabled button), such as white on a red button.
  void setBusyRingColor(std::optional<QColor> color) { _busyRing = color; }
  // The ring's size and its gap to the busy text (16 and 6 by default).
  void setBusyRingSize(double size, double gap) {
    _busyRingSize = size;
    _busyRingGap = gap;
  }
  [[nodiscard]] double busyRingSize() const { return _busyRingSize; }
  // An icon of the material set before the label, in the button's own ink, kept
  // in it through theme changes.
  void setIconName(const QString& name, int size = 18);
  [[nodiscard]] const QString& iconName() const { return _iconName; }
  // An icon of the caller's drawing (one the material set lacks), painted into a
  // square of `size` in the button's ink, again after every theme change.
  using IconPainter = std::function<void(QPainter&, const QRectF& square, const QColor& ink)>;
  void setIconPainter(IconPainter paint, int size = 18);
  // A label that may not fit (a name the user gave): the button shrinks with its
  // row down to its icon and "…", and shows as much of its text as fits, cut
  // with "…". text() and the accessible name stay whole.
  void setElidesText(bool elides);
  // The text as drawn at the current width.
  [[nodiscard]] QString shownText() const;
  // A label of figures (a time) set in figures of equal width, so a column of
  // such buttons lines up: each digit takes the widest digit's advance. For a
  // button without an icon.
  void setTabularFigures(bool tabular);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyStyle();
  [[nodiscard]] QIcon namedIcon() const;

  Engine& _engine;
  Kind _kind;
  std::optional<QColor> _fill, _foreground;
  std::optional<QColor> _disabledFill, _disabledForeground;
  double _fontSize = 14;
  std::optional<int> _fontWeight;
  std::optional<QColor> _borderColor;
  double _radius = 10;
  int _verticalPadding = 6;
  int _horizontalPadding = 16;
  QSize _leastSize;
  int _labelFloor = 20;  // the least height of the label's line, padding and border aside
  int _borderWidth = 0;
  bool _busy = false;
  bool _busyKeepsText = false;
  QString _busyText;
  std::optional<QColor> _busyRing;
  double _busyRingSize = 16;
  double _busyRingGap = 6;
  bool _elides = false;
  bool _tabular = false;
  QString _iconName;
  IconPainter _iconPainter;
  int _iconPixels = 18;
  QColor _ink;
  QColor _disabledInk;
  QColor _focusRing;
  bool _ownRadius = false;  // set by setRadius; else the theme's button radius
  ThemeFilter _themeFilter;
  QString _idleText;
  QIcon _idleIcon;
  QVariantAnimation _turn;
};

// Gives a line edit the app's input look (field colour, border, focus border).
void styleOvLineEdit(Engine& engine, QLineEdit* edit, double radius = 10, std::optional<QColor> background = {});
// The same look filled with exactly `fill` of the theme's scheme (a search field
// on the tonal card colour), followed on every theme change.
void styleOvLineEditFilled(Engine& engine, QLineEdit* edit, std::function<QColor(const ColorScheme&)> fill,
                           double radius = 10);
// Puts `suffix` (a button) inside `edit`, at its end `endGap` from the edge and
// centred on its height, as a field's suffix; the text keeps clear of it, and the
// suffix goes with the field.
void setOvLineEditSuffix(QLineEdit* edit, QWidget* suffix, int endGap = 4);
// Keeps at most `characters` characters as the user sees them (an emoji of
// several code points is one) in a line edit: typing or pasting past them is cut.
void limitOvLineEditCharacters(QLineEdit* edit, int characters);
// The same look for a several-line field (notes, a description).
void styleOvTextArea(Engine& engine, QPlainTextEdit* edit, double radius = 10, std::optional<QColor> background = {});
// A text field's ink, through its palette: the text in `text` (the on-surface
// colour when none) and the placeholder in the shared hint colour, readable on
// `field`, the surface the field shows. A field's style sheet leaves `color` out:
// the toolkit paints the placeholder in a sheet's colour at half alpha, whatever
// the palette says.
void setOvFieldInk(QWidget* edit, const ColorScheme& s, const QColor& field, std::optional<QColor> text = {});

// Gives a line edit its clear button at the end while it holds text, drawn with
// the app's close mark in the theme's colour, kept through theme and style
// changes: the toolkit's own icon is missing under some desktop styles. Every
// field with a clear button takes it from here.
void enableOvClearButton(Engine& engine, QLineEdit* edit);
// The action of that button (null while the field has none).
[[nodiscard]] QAction* ovClearButtonAction(const QLineEdit* edit);

// A form's several-line field (a description, notes): Tab and Ctrl+Tab move on to
// the next control and Shift+Tab and Ctrl+Shift+Tab back, as from every other field
// of the form, instead of typing a tab character; Return still starts a new line.
void makeFormTextArea(QPlainTextEdit* edit);
// Sizes a several-line field to its text: `minLines` lines high while it holds fewer,
// growing with its text (wrapped lines count) to `maxLines`, then it scrolls. The
// field's border and padding, a style sheet's included, are kept around the lines.
// It is never lower than `leastHeight` nor higher than `mostHeight` (where it
// scrolls: a field "growing up to 120 high" takes many lines and that height).
void fitOvTextAreaToLines(QPlainTextEdit* edit, int minLines, int maxLines, int leastHeight = 0,
                          int mostHeight = QWIDGETSIZE_MAX);
