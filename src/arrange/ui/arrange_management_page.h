#pragma once

#include "arrange/arrange_item.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QPointer>

#include <optional>

class ArrangeEmptyIcon;
class OvAppBarActionButton;
class OvButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// Every shift plan, searchable by name: a tap opens the plan editor, the
// switch chooses the plan the main calendar shows, "+" makes a new one. It
// holds no plans: it reads the manager on every rebuild and rebuilds when the
// manager changes.
class ArrangeManagementPage final : public OvWidget {
  Q_OBJECT

 public:
  explicit ArrangeManagementPage(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] bool isSearching() const { return _searching; }
  [[nodiscard]] const QString& keyword() const { return _keyword; }
  [[nodiscard]] QLineEdit* searchField() const { return _searchField; }
  // The shown cards' plan ids, in order.
  [[nodiscard]] QList<qint64> shownPlanIds() const { return _shownIds; }
  [[nodiscard]] std::optional<qint64> hoveredPlan() const { return _hovered; }

  void setSearching(bool searching);
  void setKeyword(const QString& keyword);
  void openPlan(qint64 id);
  void createPlan();
  void setPlanEnabled(qint64 id, bool on);
  void setHovered(std::optional<qint64> id);

  // "31天 · 2个循环班次 · 3个自定义日期".
  [[nodiscard]] static QString summary(const ArrangeItem& plan);
  // The first code point of the trimmed name, or "排".
  [[nodiscard]] static QString initial(const QString& name);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void themeChanged() override;

 private:
  void rebuild();

  bool _searching = false;
  QString _keyword;
  std::optional<qint64> _hovered;
  QList<qint64> _shownIds;
  QStackedWidget* _titleStack = nullptr;
  QLineEdit* _searchField = nullptr;
  OvAppBarActionButton* _searchButton = nullptr;
  OvButton* _cancel = nullptr;
  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _list = nullptr;
  QWidget* _empty = nullptr;
  ArrangeEmptyIcon* _emptyIcon = nullptr;
  QLabel* _emptyTitle = nullptr;
  QLabel* _emptyLine = nullptr;
  OvAppBarActionButton* _create = nullptr;
};
