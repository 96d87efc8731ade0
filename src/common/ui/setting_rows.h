#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QMargins>
#include <QMarginsF>
#include <QPair>
#include <QVariant>

#include <functional>
#include <optional>

class OvBoolControl;
class OvModalDialog;
class OvSegmentedControl;
class QAbstractButton;
class QLabel;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class OvPickerButton;
struct OvPickerItem;

// The rows every settings screen is built from. They store nothing: they show the
// values they are given and report what the user did; the caller changes the setting
// and gives the row its new value.

// What the help button of a switch row shows.
struct SettingHelp {
  QString text;                          // the message; without it there is no help button
  QString title;                         // dialog title and tooltip; "帮助说明" when empty
  QString command;                       // a command line the user can copy
  QString commandLabel;                  // its caption; "命令" when empty
  QList<QPair<QString, QString>> items;  // short facts under "填写方式"
};

// Spacing and look shared by the two row kinds.
struct SettingRowStyle {
  bool showDivider = false;
  QMargins padding;
  double minHeight = 52;
  double dividerSpacingTop = 12;
  double dividerSpacingBottom = 12;
  std::optional<QColor> subtitleColor;  // grey when absent
  double titleSize = 14;
  double subtitleSize = 12;
};

// A title, an optional subtitle and an on/off switch, optionally with a help button.
// Only the switch and the help button react; without `onChanged` the switch is disabled.
class SettingSwitchTile final : public OvWidget {
  Q_OBJECT

 public:
  SettingSwitchTile(Engine& engine, const QString& title, const QString& subtitle, bool value,
                    std::function<void(bool)> onChanged, SettingRowStyle style = {}, std::optional<SettingHelp> help = {},
                    QMarginsF switchPadding = {}, QWidget* parent = nullptr);

  void setValue(bool value);
  [[nodiscard]] OvBoolControl* control() const { return _switch; }
  // The help button, or null when the row has no help text.
  [[nodiscard]] QAbstractButton* helpButton() const { return _help; }
  [[nodiscard]] QLabel* subtitleLabel() const { return _subtitle; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void themeChanged() override;

 private:
  SettingRowStyle _style;
  QLabel* _title;
  QLabel* _subtitle;
  QAbstractButton* _help = nullptr;
  OvBoolControl* _switch;
};

// Where the control of a `SettingOptionTile` stands and how much of the subtitle shows.
struct SettingOptionLayout {
  double controlHeight = 36;
  bool stacked = false;
  std::optional<int> subtitleMaxLines = 1;  // side by side only; none: unlimited
};

// A title, an optional subtitle and any control, beside the labels or under them.
// With `onTap` the whole row is a tap target.
class SettingOptionTile final : public OvWidget {
  Q_OBJECT

 public:
  SettingOptionTile(Engine& engine, const QString& title, const QString& subtitle, QWidget* control,
                    std::function<void()> onTap = {}, SettingRowStyle style = {}, SettingOptionLayout layout = {},
                    QWidget* parent = nullptr);

  [[nodiscard]] QWidget* control() const { return _control; }
  [[nodiscard]] QWidget* subtitleLabel() const { return _subtitle; }
  [[nodiscard]] const QString& subtitle() const { return _subtitleText; }
  // Replaces the control (a picker whose label changed, for instance); the old one is deleted.
  void setControl(QWidget* control);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void themeChanged() override;

 private:
  SettingRowStyle _style;
  SettingOptionLayout _layout;
  std::function<void()> _onTap;
  QLabel* _title;
  QWidget* _subtitle;
  QString _subtitleText;
  QWidget* _slot;
  QWidget* _control = nullptr;
  bool _hovered = false;
};

// One choice of a `SettingToggleGroup`.
struct SettingToggleOption {
  QVariant value;
  QString label;
};

// A small segmented choice among a few values, at its natural width; tapping the
// selected segment again reports nothing.
class SettingToggleGroup final : public OvWidget {
  Q_OBJECT

 public:
  SettingToggleGroup(Engine& engine, const QVariant& value, const QList<SettingToggleOption>& options,
                     std::function<void(const QVariant&)> onChanged, QWidget* parent = nullptr);

  void setValue(const QVariant& value);
  [[nodiscard]] OvSegmentedControl* segments() const { return _segments; }

 private:
  OvSegmentedControl* _segments;
};

// The help dialog of a switch row: title, message, the "填写方式" box with facts and
// a command to copy, and "知道了". Opened with `open`, never waited for.
class SettingHelpDialog final {
 public:
  static OvModalDialog* show(Engine& engine, QWidget* context, const SettingHelp& help);
};

// The rounded card of navigation tiles of the phone menu, with hairlines between them.
class SettingGroup final : public OvWidget {
  Q_OBJECT

 public:
  SettingGroup(Engine& engine, const QList<QWidget*>& children, QWidget* parent = nullptr);
  [[nodiscard]] int dividerCount() const { return _dividers; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _dividers = 0;
};

// One navigation tile of the phone menu: an icon in a tinted square, a title and a chevron.
class SettingTile final : public OvWidget {
  Q_OBJECT

 public:
  SettingTile(Engine& engine, OvIconSource icon, QString title, std::function<void()> onTap,
              QString subtitle = {}, std::optional<QColor> color = {}, QWidget* parent = nullptr);
  [[nodiscard]] const QString& title() const { return _title; }
  void tap();

  QSize sizeHint() const override { return {240, 60}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  OvIconSource _icon;
  QString _title;
  QString _subtitle;
  std::function<void()> _onTap;
  std::optional<QColor> _color;
};

// A vertical scroll area over `content` that lets the screen's own background show,
// with the app's thin scroll bars: the body of every settings section.
[[nodiscard]] QScrollArea* makeSettingsScroll(Engine& engine, QWidget* content);

// The margins of a settings section's list on the desktop shell's card: the card gives the
// room on the left, top and bottom; the list keeps 14 on the right, clear of its scroll bar.
inline constexpr QMargins kSettingsShellListMargins{0, 0, 14, 0};

// Fills `section` with the scrolling column of a settings section, with the margins of
// its phone page or `shellMargins` on the desktop shell's card, and returns the column.
[[nodiscard]] QVBoxLayout* makeSettingsSectionRows(Engine& engine, QWidget* section, bool isStandalonePage,
                                                   QMargins shellMargins = kSettingsShellListMargins);

// A picker button of a settings row (28 high unless `options` says otherwise).
[[nodiscard]] OvPickerButton* makeSettingPicker(Engine& engine, const QString& label, QList<OvPickerItem> items,
                                                const QString& selected, std::function<void(const QString&)> onSelected,
                                                double maxWidth = 140, double menuWidth = 160);

// Rows shown under a switch while it is on, in an area that grows from its top
// edge when the switch turns on (ease-out cubic) and, as a picture of what it
// held, shrinks away when it turns off (ease-in cubic). Its rows count among the
// section's rows (settingRowTitles looks into it).
class SettingExpandingBlock final : public QWidget {
 public:
  explicit SettingExpandingBlock(QWidget* parent = nullptr);
  [[nodiscard]] QVBoxLayout* rows() const { return _rows; }
  // Grows from nothing to its full height over `durationMs` (0: shown at once).
  void open(int durationMs);
  // A stand-in that shows `picture` and shrinks it to nothing, then goes.
  [[nodiscard]] static QWidget* closing(const QPixmap& picture, int durationMs);
  [[nodiscard]] bool isAnimating() const;

 private:
  QVBoxLayout* _rows;
  class QVariantAnimation* _grow = nullptr;
};

// A section's rows are named by their accessible description: the titles in order,
// the row of one title, and emptying the layout before the rows are built again.
[[nodiscard]] QStringList settingRowTitles(const QLayout* rows);
[[nodiscard]] QWidget* settingRowTitled(const QLayout* rows, const QString& title);
void clearSettingRows(QLayout* rows);
