#pragma once

#include "calendar/add_calendar_action.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_widget.h"

#include <QPointer>

class EventManager;
class OvStyledMenu;

// The sidebar's full-width "添加日历" button; its menu opens above it.
class AddCalendarButton final : public OvWidget {
  Q_OBJECT

 public:
  AddCalendarButton(Engine& engine, std::function<void(AddCalendarAction)> onSelected, QWidget* parent = nullptr);
  void openMenu();
  [[nodiscard]] OvStyledMenu* menu() const { return _menu; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  std::function<void(AddCalendarAction)> _onSelected;
  QPointer<OvStyledMenu> _menu;
  bool _hovered = false;
};

// What the desktop sidebar does with a choice (the phone drawer's handler
// differs only in opening the account providers as a page).
void onAddCalendarAction(Engine& engine, QWidget* context, AddCalendarAction action, bool phoneLayout = false);
// The ICS file import: pick a file, check it, read and parse it on a worker
// with the busy overlay, then the event import dialog or a toast.
void handleImportFromFile(Engine& engine, QWidget* context);
// The desktop's calendars into the account "系统日历", every calendar whole,
// with the busy overlay showing how far it has come.
void handleImportSystemCalendar(Engine& engine, QWidget* context);
// A single .ics file from the documents folder; none when cancelled.
void pickIcsFile(Engine& engine, QWidget* context, std::function<void(std::optional<QString> path)> done);
