#pragma once

#include "utils/json.h"

#include <limits>

// How a setting is stored in the preferences store.
enum class SettingType {
  boolean,
  integer,
  real,
  text,
  textList,   // a list of texts
  jsonText,   // JSON kept as text (lists and maps)
  hotKey,     // a hotkey's JSON text
  date,       // an ISO 8601 date-time text; absent while unset
};

// Who hears of a change. Every change is saved (debounced) whatever the channel.
enum class SettingChannel {
  general,    // the listeners of `SettingsManager::changed`
  calendar,   // the listeners, and the calendar views re-read their display settings
  theme,      // the theme, not the listeners
  cloudSync,  // the listeners and the cloud-sync policy
  saveOnly,   // nobody: remembered sizes, caches, last choices
};

// What a missing value gives: when loading (nothing stored, or a value of the wrong
// type) and when the popup window receives a snapshot without the entry.
enum class WhenAbsent { defaultValue, keepValue };

// One setting, declared once: its stored key, type, default, bounds and channel.
// The table of them (`SettingsManager::declaredKeys()`) drives loading, saving, the
// popup window's snapshot and the defaults test.
struct SettingKey {
  static constexpr double unbounded = std::numeric_limits<double>::infinity();

  const char* key = "";
  SettingType type = SettingType::boolean;
  Json defaultValue;  // as stored; null: nothing is stored until a value is set
  double min = -unbounded;  // integers and reals: clamped to [min, max] when loaded and set
  double max = unbounded;
  SettingChannel channel = SettingChannel::general;
  WhenAbsent whenAbsent = WhenAbsent::defaultValue;
  bool saved = true;  // false: configuration only, read but never written
};
