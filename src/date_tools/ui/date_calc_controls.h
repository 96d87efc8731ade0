#pragma once

#include "common/ui/ov_icons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_tabular_label.h"
#include "common/ui/ov_widget.h"
#include "time/date_time.h"

#include <QLabel>
#include <QLineEdit>

#include <functional>

class Engine;
class QScrollArea;
class OvAppBarActionButton;
class QVBoxLayout;
class QHBoxLayout;
class OvAppBarActionButton;

// The date calculator's controls: every tab builds its screen from these, so the
// three tabs look alike.

enum class DateCalcBadgeTone { blue, teal, amber, purple };

// A text of the kit, coloured by its role and recoloured when the theme changes;
// in the font's own figures unless set to figures of equal width.
enum class DateCalcTextRole { primary, secondary, onSurface, error };
class DateCalcText final : public OvTabularLabel {
  Q_OBJECT
 public:
  DateCalcText(Engine& engine, double size, int weight, DateCalcTextRole role, const QString& text = {},
               QWidget* parent = nullptr);
  void setRole(DateCalcTextRole role);

 private:
  void applyTheme();
  Engine& _engine;
  DateCalcTextRole _role;
};

// An icon of the kit at `size`, in its role's colour (it follows the theme).
class DateCalcIcon final : public OvWidget {
  Q_OBJECT
 public:
  DateCalcIcon(Engine& engine, const OvIconSource& icon, int size, DateCalcTextRole role, QWidget* parent = nullptr);
  [[nodiscard]] const OvIconSource& icon() const { return _icon; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  OvIconSource _icon;
  DateCalcTextRole _role;
};

// Puts `text` on the clipboard and says "已复制", or "复制失败，请重试".
void copyDateCalculation(Engine& engine, QWidget* context, const QString& text);
// Shows the day in the main window's calendar, or "请在主窗口中打开日历".
void openCalculatedDate(Engine& engine, QWidget* context, const DateTime& date);

// Leaves a tool page: back on its page stack, or closes the dialog it is the first page of.
void leaveDateToolPage(QWidget* page);
// The leading button of a tool page's bar, which leaves the page: a back arrow
// "返回" once the page stands on a stack it can go back in, else a cross "关闭".
[[nodiscard]] OvAppBarActionButton* dateToolLeaveButton(Engine& engine, QWidget* page);

// A rounded panel; a highlighted one is tinted with the primary colour.
class DateCalcCard final : public OvWidget {
  Q_OBJECT
 public:
  DateCalcCard(Engine& engine, bool highlighted = false, QWidget* parent = nullptr);
  [[nodiscard]] QVBoxLayout* body() const { return _body; }
  // The card's fill, plain or highlighted (a tint of the primary).
  [[nodiscard]] static QColor fill(const ColorScheme& s, bool highlighted);
  // The primary's tone that reads on either fill.
  [[nodiscard]] static QColor primaryInk(const ColorScheme& s);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _highlighted;
  QVBoxLayout* _body;
};

// A title with trailing actions; under 260 logical units the actions wrap under it.
class DateCalcHeading final : public OvWidget {
  Q_OBJECT
 public:
  DateCalcHeading(Engine& engine, const QString& title, const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  DateCalcText* _title;
  QList<QWidget*> _actions;
  QHBoxLayout* _row;
  QHBoxLayout* _actionRow;
};

// A round icon button; its label is tooltip and accessible name.
[[nodiscard]] OvAppBarActionButton* dateCalcAction(Engine& engine, const OvIconSource& icon, const QString& label,
                                                   std::function<void()> onPressed);

// A label above a control.
class DateCalcField final : public OvWidget {
  Q_OBJECT
 public:
  DateCalcField(Engine& engine, const QString& label, QWidget* child, QWidget* parent = nullptr);
};

// Two controls side by side (by their flexes, gap 12) from `breakpoint` logical
// units on, else one above the other.
class DateCalcPair final : public OvWidget {
  Q_OBJECT
 public:
  DateCalcPair(Engine& engine, QWidget* first, QWidget* second, double breakpoint, int firstFlex = 1,
               int secondFlex = 1, QWidget* parent = nullptr);
  [[nodiscard]] bool sideBySide() const { return _sideBySide; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place(bool sideBySide);
  QWidget* _first;
  QWidget* _second;
  double _breakpoint;
  int _firstFlex;
  int _secondFlex;
  bool _sideBySide = false;
  QLayout* _layout = nullptr;
};

// A label above a value in tabular figures, large in the primary colour when emphasised.
class DateCalcMetric final : public OvWidget {
  Q_OBJECT
 public:
  DateCalcMetric(Engine& engine, const QString& label, bool emphasised, const OvIconSource& icon = {},
                 const QString& unit = {}, double minHeight = 0, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setValue(const QString& value);
  [[nodiscard]] QString valueText() const;
  [[nodiscard]] QString labelText() const;
  // The icon before the label (none when not given).
  [[nodiscard]] DateCalcIcon* icon() const { return _icon; }

 private:
  DateCalcIcon* _icon = nullptr;
  DateCalcText* _label;
  DateCalcText* _value;
};

// A small pill in a tone's colour.
class DateCalcBadge final : public OvWidget {
  Q_OBJECT
 public:
  DateCalcBadge(Engine& engine, const QString& text, DateCalcBadgeTone tone, QWidget* parent = nullptr);
  void setText(const QString& text);
  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] static QColor toneColor(DateCalcBadgeTone tone, bool dark);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  DateCalcBadgeTone _tone;
};

// The four counting badges of an interval, in equal columns: 4 from 520 logical
// units, 2 from 240, else 1.
struct DateWorkSummary;
class DateCalcWorkDetails final : public OvWidget {
  Q_OBJECT
 public:
  explicit DateCalcWorkDetails(Engine& engine, QWidget* parent = nullptr);
  void setSummary(const DateWorkSummary& summary);
  [[nodiscard]] QStringList texts() const;
  [[nodiscard]] int columns() const { return _columns; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  QList<DateCalcBadge*> _badges;
  int _columns = 0;
};

// The message of a failed computation in the error colour, announced when it changes.
class DateCalcErrorCard final : public OvWidget {
  Q_OBJECT
 public:
  explicit DateCalcErrorCard(Engine& engine, QWidget* parent = nullptr);
  void setMessage(const QString& message);
  [[nodiscard]] QString message() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  DateCalcText* _text;
};

// A thin horizontal rule.
class DateCalcDivider final : public OvWidget {
  Q_OBJECT
 public:
  explicit DateCalcDivider(Engine& engine, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A flat button showing a date ("2024-01-05", or its lunar form) that opens the
// solar picker, or the solar-and-lunar one when lunar input is allowed. Only days
// of 1900-01-01 … 2100-12-31 reach `onChanged`, as civil dates.
class DateCalcDateButton final : public OvWidget {
  Q_OBJECT
 public:
  DateCalcDateButton(Engine& engine, const QString& label, std::function<void(const DateTime&)> onChanged,
                     QWidget* parent = nullptr);
  void setDate(const DateTime& date);
  void setLunarDisplay(bool lunar);
  void setLunarInput(bool lunar) { _lunarInput = lunar; }
  [[nodiscard]] QString dateText() const;
  // A picked day: delivered when supported, else refused with a toast.
  void select(const DateTime& day);
  void open();
  QSize sizeHint() const override { return {160, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  std::function<void(const DateTime&)> _onChanged;
  DateTime _date;
  bool _lunarDisplay = false;
  bool _lunarInput = false;
};

// Segments sharing the row equally (raised style).
[[nodiscard]] OvSegmentedControl* dateCalcSegments(Engine& engine, const QList<OvSegmentedOption>& options,
                                                   const QVariant& value, std::function<void(const QVariant&)> onChanged);

// A drop-down value button whose list is `width` wide (by the text scale, within the window).
[[nodiscard]] OvPickerButton* dateCalcPicker(Engine& engine, const QString& label, const QString& key,
                                             const QList<OvPickerItem>& items,
                                             std::function<void(const QString&)> onSelected, double width);
// A settings row with a picker as its control; under 280 logical units the picker stands under the title.
[[nodiscard]] QWidget* dateCalcOption(Engine& engine, const QString& title, OvPickerButton* picker);

// The amount field: digits only, at most six; ↑/↓ step by 1, with Shift by 10.
class DateCalcAmountField final : public QLineEdit {
  Q_OBJECT
 public:
  DateCalcAmountField(Engine& engine, const QString& accessibleLabel, const QString& suffix,
                      QWidget* parent = nullptr);
  // Replaces the text without reporting an edit.
  void setAmount(const QString& text);

 Q_SIGNALS:
  void amountEdited(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Engine& _engine;
  QString _suffix;
};

// A vertically scrolling column of a tab's sections, at most 720 wide and centred.
class DateCalcBody final : public QWidget {
  Q_OBJECT
 public:
  explicit DateCalcBody(Engine& engine, QWidget* parent = nullptr);
  void addSection(QWidget* section);
  [[nodiscard]] QScrollArea* scroll() const { return _scroll; }

 private:
  QScrollArea* _scroll;
  QVBoxLayout* _column;
};
