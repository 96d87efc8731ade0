#pragma once

#include "calendar/create_schedule_model.h"
#include "calendar/create_schedule_port.h"
#include "common/ui/ov_widget.h"
#include "entry_editor/create_event_widget_state.h"

#include <QPixmap>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CreateEventWidget;
class OvButton;
class OvModalDialog;
class OvTabController;
class QStackedWidget;
class StyledTabBar;

// An editor of another feature shown in one of the sheet's tabs (to-do,
// birthday, anniversary, countdown, record).
class ScheduleTabEditor {
 public:
  virtual ~ScheduleTabEditor() = default;
  [[nodiscard]] virtual QWidget* widget() = 0;
  [[nodiscard]] virtual bool canSave() const = 0;
  virtual void onSave(bool close, std::function<void(bool)> done) = 0;
  // The to-do editor hands its content over to the event tab and back.
  [[nodiscard]] virtual std::optional<EditorFormData> exportFormData() const { return std::nullopt; }
  virtual void importFormData(const EditorFormData&) {}
};

// The sheet's tabs, in their order (the special-day and record tabs only with
// `showSpecialTabs`).
enum class CreateScheduleTab { event = 0, todo = 1, birthday = 2, anniversary = 3, countdown = 4, record = 5 };

// Where the features that own those editors plug them in, one slot per tab, set
// from their install functions; a tab without an editor stays empty.
class CreateScheduleEditors final {
 public:
  explicit CreateScheduleEditors(Engine&) {}
  using Factory = std::function<std::unique_ptr<ScheduleTabEditor>(
      Engine&, const CreateScheduleInputs&, CreateScheduleTab tab, std::function<void(bool)> onCanSaveChanged)>;
  void setTab(CreateScheduleTab tab, Factory factory) { _tabs[tab] = std::move(factory); }
  [[nodiscard]] bool has(CreateScheduleTab tab) const { return _tabs.count(tab) && _tabs.at(tab); }
  // The tab's editor, or null when no feature plugged one in.
  [[nodiscard]] std::unique_ptr<ScheduleTabEditor> make(Engine& engine, const CreateScheduleInputs& inputs,
                                                        CreateScheduleTab tab,
                                                        std::function<void(bool)> onCanSaveChanged) const {
    return has(tab) ? _tabs.at(tab)(engine, inputs, tab, std::move(onCanSaveChanged)) : nullptr;
  }

 private:
  std::map<CreateScheduleTab, Factory> _tabs;
};

// The sheet's content: the tab bar (with the header save button in the bottom
// sheet) over the shown tab's editor.
class CreateScheduleTabContainer final : public OvWidget {
  Q_OBJECT

 public:
  CreateScheduleTabContainer(Engine& engine, EventManager& store, CreateScheduleInputs inputs, int width,
                             bool showHeaderSaveButton, QWidget* parent = nullptr);
  ~CreateScheduleTabContainer() override;

  [[nodiscard]] int currentIndex() const { return _currentIndex; }
  [[nodiscard]] bool canSaveNow() const { return _canSave; }
  [[nodiscard]] CreateEventWidget* eventEditor() const { return _event; }
  [[nodiscard]] StyledTabBar* tabBar() const { return _tabBar; }
  [[nodiscard]] OvButton* headerSaveButton() const { return _headerSave; }
  void selectTab(int index);
  void _onSave();
  // +1 when the last tab change went to a higher tab, else -1.
  [[nodiscard]] int slideDirection() const { return _slideDirection; }
  // The cross-fade of a tab change is running.
  [[nodiscard]] bool isSwitchingTabs() const { return _switchOverlay != nullptr; }
  // Rounds the corners of its background, to sit in a rounded card edge to edge.
  void setCornerRadius(double radius);
  // Room between the sheet's edge and its header and editors.
  void setPadding(const QMargins& padding);

 Q_SIGNALS:
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setCanSave(bool can);
  // Cross-fades from the picture of the editor shown before to the new one.
  void animateTabChange(const QPixmap& from);

  EventManager& _store;
  CreateScheduleInputs _inputs;
  int _currentIndex = 0;
  bool _canSave = false;
  OvTabController* _controller = nullptr;
  StyledTabBar* _tabBar = nullptr;
  OvButton* _headerSave = nullptr;
  QStackedWidget* _stack = nullptr;
  int _slideDirection = 1;
  double _cornerRadius = 0;
  QPointer<QWidget> _switchOverlay;
  CreateEventWidget* _event = nullptr;
  std::vector<std::unique_ptr<ScheduleTabEditor>> _others;  // index 0 unused
};

class CreateSchedule final {
 public:
  // Opens the creation sheet and returns at once; the close step (an unsaved
  // draft is removed locally, then `onClosed`) runs once whatever closes it.
  // `anchor` places a `popup` to the left of a point of the screen (to its right where
  // there is no room), its top `popoverDyOffset` below the point; without one it is centred.
  static OvModalDialog* show(Engine& engine, QWidget* context, ShowStyle style, EventManager& store,
                             CreateScheduleInputs inputs, std::optional<QPoint> anchor = std::nullopt,
                             double popoverDyOffset = 0);
  // What CreateSchedulePort opens for the engine's screens (the calendar installs it).
  static void open(Engine& engine, QWidget* context, CreateScheduleOptions options);
};
