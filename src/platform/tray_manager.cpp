#include "platform/tray_manager.h"

const TrayMenuItem* TrayMenu::byId(int id) const {
  for (const TrayMenuItem& item : items)
    if (item.id == id) return &item;
  return nullptr;
}
