#pragma once

#include "calendar/ui/calendar_view_registry.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class Engine;
class QVBoxLayout;
class YearView;

// The calendar page's year mode: the year view and, on the desktop, a toolbar with
// the year navigation, the label and badge toggles and the print/export button.
// Keeps the page's shown date on the year the user scrolls to.
class YearPage final : public QWidget, public CalendarViewPage {
  Q_OBJECT

 public:
  YearPage(const CalendarViewContext& context, QWidget* parent = nullptr);

  [[nodiscard]] YearView* yearView() const { return _view; }
  [[nodiscard]] QWidget* toolbar() const { return _toolbar; }
  [[nodiscard]] bool outputInProgress() const { return _outputInProgress; }

  void onToday() override;
  void onPrevious() override;
  void onNext() override;
  void navigateToDate(const DateTime& date) override;

  // Opens the output panel for the shown year (nothing while one is open).
  void showOutput();
  // What opens the output panel: given the year and the call that ends the run.
  // The output panel by default; none hides the button.
  std::function<void(QWidget* parent, int year, std::function<void()> closed)> openOutput;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onYearChanged(int year);
  void moveYear(int step);
  void rebuildToolbar();

  Engine& _engine;
  ShowDateChangeNotifier& _showDate;
  bool _isDesktop;
  bool _outputInProgress = false;
  QVBoxLayout* _layout = nullptr;
  QWidget* _toolbar = nullptr;
  YearView* _view = nullptr;
  bool _lastWide = true;
  double _neededWidth = 0;
};
