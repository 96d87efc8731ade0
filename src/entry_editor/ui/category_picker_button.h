#pragma once

#include "calendar/event/category_picker_layout.h"
#include "common/ui/ov_widget.h"

#include <QPointer>

#include <functional>

class OvTooltip;
class OvTween;
class QScrollArea;

// The floating menu of the calendar picker: a layer over the whole window that
// closes on a tap beside the panel, and the panel (180 wide, at most 320 high)
// with the calendars grouped by account.
class CategoryMenuOverlay final : public OvWidget {
  Q_OBJECT

 public:
  struct Row {
    enum class Kind { header, calendar } kind;
    int section;
    CalendarCategory category;  // calendar rows
    QString title;              // header rows
    bool withAdd = false;
  };
  CategoryMenuOverlay(Engine& engine, QWidget* window, const QList<CalendarAccount>& accounts,
                      const CategoryPickerLayout::Filter& filter, QString currentId,
                      std::function<void(const CalendarCategory&)> onSelected, std::function<void()> onCreate);

  [[nodiscard]] const QList<Row>& rows() const { return _rows; }
  [[nodiscard]] QRect panelRect() const;
  // A row's rectangle in the overlay's coordinates (as scrolled now).
  [[nodiscard]] QRect rowRect(int row) const;
  [[nodiscard]] QRect addButtonRect() const;  // empty without "+"
  [[nodiscard]] OvTooltip* addTooltip() const { return _addTooltip; }
  [[nodiscard]] int currentRow() const;
  [[nodiscard]] int scrollValue() const;
  void placeAt(QPoint topLeft);
  void pick(int row);
  void pressAdd();
  void close();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void revealCurrent();

  QList<Row> _rows;
  QString _currentId;
  std::function<void(const CalendarCategory&)> _onSelected;
  std::function<void()> _onCreate;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  OvTooltip* _addTooltip = nullptr;  // "+" on the first account's header
};

// The compact button with which an editor chooses the calendar an item goes
// into: the calendar's colour and name; a press opens the menu at the pointer.
// It holds the choice and reports each change; it writes nothing.
class CategoryPickerButton final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    QList<CalendarAccount> accounts;
    CategoryPickerLayout::Filter categoryFilter;  // none: the writable calendars
    int width = 100, height = 32;
    double fontSize = 14;
    bool enabled = true;
  };
  CategoryPickerButton(Engine& engine, CalendarCategory initialCategory, Options options,
                       std::function<void(const CalendarCategory&)> onChanged, QWidget* parent = nullptr);

  // The caller shows the button again: another calendar id replaces the choice, the same keeps the user's.
  void setInitialCategory(const CalendarCategory& category);
  void setAccounts(QList<CalendarAccount> accounts) { _options.accounts = std::move(accounts); }
  void setCategoryFilter(CategoryPickerLayout::Filter filter) { _options.categoryFilter = std::move(filter); }
  void setPickerEnabled(bool enabled);
  [[nodiscard]] const CalendarCategory& currentCategory() const { return _currentCategory; }
  [[nodiscard]] CategoryMenuOverlay* menu() const { return _menu; }
  [[nodiscard]] bool isHovered() const { return _hovered; }
  // How far the hover look (blue border, soft shadow) has come in: 0 … 1 over 150 ms.
  [[nodiscard]] double hoverProgress() const;

  void _showCategoryOverlayMenu(QPoint globalPos);
  void _updateSelected(const CalendarCategory& category);
  [[nodiscard]] bool _includeCategory(const CalendarCategory& category) const;

  // Every account, in the registry's order, for a caller that offers them all.
  [[nodiscard]] static QList<CalendarAccount> allAccounts(Engine& engine);
  // The registered calendar of an id, else a stand-in named by the id (a calendar that went).
  [[nodiscard]] static CalendarCategory categoryOf(Engine& engine, const QString& id);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void openCreateForm();

  CalendarCategory _currentCategory;
  Options _options;
  std::function<void(const CalendarCategory&)> _onChanged;
  bool _hovered = false;
  OvTween* _hover = nullptr;
  QPointer<CategoryMenuOverlay> _menu;
};
