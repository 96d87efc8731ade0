#pragma once

#include <QString>

// Where the copies of .ics files opened from outside (a launch, a drop) wait
// for the app's import: "cn.morvane.tavurion/ics_imports" in the user's
// runtime directory (the private cache folder without one). A copy is the
// app's to remove once it has read it.
namespace ics_import_folder {

[[nodiscard]] QString path();
// True when `file` is one of those copies.
[[nodiscard]] bool holds(const QString& file);

}  // namespace ics_import_folder
