#pragma once

#include <QString>

// What opening a share's page in the messenger's mini program came to.
struct CalendarMiniProgramLaunchResult {
  bool opened = false;
  QString message;
  bool operator==(const CalendarMiniProgramLaunchResult&) const = default;
};

// Opens a share's page in the messenger's mini program directly. This desktop
// has no way to: the share's code and link are the ways on.
class CalendarMiniProgramLauncher final {
 public:
  [[nodiscard]] static bool canOpenNative() { return false; }
  // "pages/share/landing/index?token=<the token as a query component>&from=app".
  [[nodiscard]] static QString shareLandingPath(const QString& shareToken);
  [[nodiscard]] static CalendarMiniProgramLaunchResult openShare(const QString& shareToken);
};
