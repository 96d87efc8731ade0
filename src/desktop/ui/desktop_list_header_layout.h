#pragma once

#include <QString>

#include <optional>

class Engine;

// How a list header row shares its width between the back button with the
// title, the list/grid toggle and the trailing actions. Computed once per
// header build; callers put the toggle on a row of its own when `wrapViews`,
// else between the title and the actions, compact when `compactViews`.
class DesktopListHeaderLayout final {
 public:
  struct Args {
    bool hasBackButton = false;  // a 36 px back button before the title
    bool showViewToggle = false;
    QString title;
    double actionsWidth = 0;
    double availableWidth = 0;
    std::optional<double> maxTitleWidth;
    double titleTrailingWidth = 0;  // what follows the title
  };

  // Measures the title in the page-title style (18, weight 600) of the engine's theme.
  DesktopListHeaderLayout(Engine& engine, const Args& args);
  // The same for a title already measured (`titleWidth`, rounded up by the caller).
  DesktopListHeaderLayout(double titleWidth, const Args& args);

  double leadingWidth = 0;
  bool compactViews = false;
  bool wrapViews = false;
};
