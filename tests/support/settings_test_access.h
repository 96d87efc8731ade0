#pragma once

#include "settings/settings_manager.h"

#include <utility>

// Puts a setting into a state no load and no `set` gives (a value outside its
// bounds), so a test can show that the setting's readers cope with it.
struct SettingsTestAccess final {
  template <class V>
  static void force(SettingsManager& settings, SettingField<V> field, std::type_identity_t<V> value) {
    settings.*field._member = std::move(value);
  }
};
