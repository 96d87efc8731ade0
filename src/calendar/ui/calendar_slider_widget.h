#pragma once

#include "common/ui/ov_widget.h"
#include "time/date_time.h"

#include <QPointer>
#include <QVariantAnimation>

class EventManager;
class MiniCalendar;
class ShowDateChangeNotifier;
class SidebarResizeHandle;
class QGraphicsOpacityEffect;
class QVBoxLayout;

// The calendar page's side panel: a mini month calendar that moves the shown
// date, the calendars with their switches, and the add-calendar button. Its
// width follows the stored sidebar width and a drag of its handle; it slides
// to nothing when collapsed.
class CalendarSliderWidget final : public OvWidget {
  Q_OBJECT

 public:
  CalendarSliderWidget(Engine& engine, ShowDateChangeNotifier& showDate, EventManager& events, bool collapsed,
                       QWidget* parent = nullptr);

  void setCollapsed(bool collapsed);
  [[nodiscard]] bool collapsed() const { return _collapsed; }
  [[nodiscard]] double panelWidth() const { return _panelWidth; }
  [[nodiscard]] MiniCalendar* miniCalendar() const { return _mini; }
  [[nodiscard]] SidebarResizeHandle* resizeHandle() const { return _handle; }
  // The handle's opacity as it fades in or out with the panel.
  [[nodiscard]] double handleOpacity() const;
  [[nodiscard]] QWidget* panel() const { return _panel; }
  // The days the mini calendar marks for the shown date and the current view.
  [[nodiscard]] static QList<DateTime> highlightedDays(const DateTime& shown, int view);
  // Again for the current shown date and view.
  void rebuildMiniCalendar();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyPanelWidth(double width);
  [[nodiscard]] double targetWidth() const;

  ShowDateChangeNotifier& _showDate;
  EventManager& _events;
  bool _collapsed;
  bool _isResizing = false;
  double _panelWidth = 0;
  QWidget* _panel = nullptr;
  QWidget* _content = nullptr;
  QVBoxLayout* _contentLayout = nullptr;
  MiniCalendar* _mini = nullptr;
  SidebarResizeHandle* _handle = nullptr;
  QGraphicsOpacityEffect* _handleFade = nullptr;
  QVariantAnimation _slide;
  QVariantAnimation _fade;  // the handle's opacity, 300 ms
};
