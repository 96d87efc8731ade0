#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <optional>

class Engine;
struct xcb_connection_t;

namespace x11 {
// The atom named `name` on the server (XCB_ATOM_NONE when it cannot be had).
[[nodiscard]] quint32 internAtom(xcb_connection_t* connection, const char* name);
}  // namespace x11

// Whether the app's translucent top-level windows (dialog barriers, popovers, menus,
// tooltips) blend with what lies beneath them. That takes a compositing manager: on
// X11 the owner of the screen's "_NET_WM_CM_S<n>" selection; without one the
// transparent pixels come out black. Every other platform composites (Wayland does
// by design). The answer is kept for a moment, so asking at every opening is cheap,
// and a compositor started or stopped meanwhile is seen at the next opening after it.
class X11Compositing final {
 public:
  explicit X11Compositing(Engine&) {}

  [[nodiscard]] bool isActive();
  // Answers `active` instead of asking the display (tests); none asks again.
  void setOverride(std::optional<bool> active) { _override = active; }

 private:
  [[nodiscard]] bool askDisplay();

  std::optional<bool> _override;
  bool _active = true;
  QElapsedTimer _askedAt;
  quint32 _selection = 0;  // the "_NET_WM_CM_S<n>" atom, once interned
};
