#pragma once

#include "calendar/search/event_search_query.h"

#include <QColor>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>

class OvElidedLabel;
class Engine;
class EventSearchRunner;
class OvFilterChipButton;
class OvModalDialog;
class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class SearchResultList;
class SearchEmptyState;

// The calendar's search page: a search field, the range chips, a status line
// and the results grouped by day, then the undated to-dos and notes. A modal
// dialog over the window on a wide window, the whole window on a narrow one.
class CalendarEventSearchPage final : public QWidget {
  Q_OBJECT

 public:
  enum class BodyState { idle, searching, results, noResults };

  CalendarEventSearchPage(Engine& engine, const QString& initialQuery = {}, QWidget* parent = nullptr);
  ~CalendarEventSearchPage() override;

  // Opens the page over the context's window with an empty query.
  static OvModalDialog* show(Engine& engine, QWidget* context);
  using QWidget::show;

  // A new search 220 ms after the last change, or at once.
  void scheduleSearch(bool immediate = false);
  void applyPreset(SearchRangePreset preset);
  void applyCustomRange(const SearchDateRange& range);

  [[nodiscard]] QLineEdit* searchField() const { return _field; }
  [[nodiscard]] QAction* clearAction() const { return _clearAction; }
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] BodyState bodyState() const { return _bodyState; }
  [[nodiscard]] OvFilterChipButton* chip(int position) const { return _chips[size_t(position)]; }
  [[nodiscard]] SearchResultList* resultList() const { return _results; }
  [[nodiscard]] SearchRangePreset preset() const { return _preset; }
  [[nodiscard]] const SearchDateRange& range() const { return _range; }
  [[nodiscard]] const EventSearchRunner& runner() const { return *_runner; }
  [[nodiscard]] const QVariantAnimation& fieldBorderAnimation() const { return _borderAnimation; }
  [[nodiscard]] QColor shownFieldBorder() const { return _shownBorder; }

 Q_SIGNALS:
  void closeRequested();

 private:
  void onQueryChanged();
  void onSearchState();
  void pickRange();
  void openEntry(int index);
  void updateChips();
  void updateStatus();
  void applyTheme();
  [[nodiscard]] QColor fieldBorder() const;
  void styleField(const QColor& border);

  Engine& _engine;
  EventSearchRunner* _runner;
  QLineEdit* _field = nullptr;
  QToolButton* _close = nullptr;
  QAction* _searchIcon = nullptr;
  QAction* _clearAction = nullptr;
  std::array<OvFilterChipButton*, 6> _chips{};
  OvElidedLabel* _status = nullptr;
  QStackedWidget* _body = nullptr;
  SearchEmptyState* _idle = nullptr;
  SearchEmptyState* _empty = nullptr;
  QWidget* _spinner = nullptr;
  SearchResultList* _results = nullptr;
  QTimer _debounce;
  QVariantAnimation _borderAnimation;
  QColor _shownBorder;  // the field's border as drawn now
  SearchDateRange _range;
  SearchRangePreset _preset = SearchRangePreset::recent6Months;
  BodyState _bodyState = BodyState::idle;
};
