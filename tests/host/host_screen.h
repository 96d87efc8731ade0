#pragma once

#include "host_process_helpers.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/x11_screen.h"
#include "support/xvfb.h"

#include <QColor>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <climits>
#include <cstdlib>
#include <cstring>

// Pixels in which two grabs of the screen differ (INT_MAX for grabs of another size).
inline int hostScreenDifference(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return INT_MAX;
  int differing = 0;
  const int rowBytes = a.width() * 4;
  for (int y = 0; y < a.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    if (std::memcmp(p, q, size_t(rowBytes)) == 0) continue;
    for (int x = 0; x < a.width(); ++x) differing += p[x] != q[x] ? 1 : 0;
  }
  return differing;
}

// A text caret blinking in a field changes fewer pixels than this.
inline constexpr int kHostScreenCaretPixels = 120;

// The screen of a private display, driven by the pointer and the keyboard as a
// user drives it; each step waits for the screen to change and hold still.
struct HostScreen {
  const Xvfb& x;
  QImage last;
  // The program drawing, when known: a settled screen also needs its main thread
  // seen waiting, not runnable, at the end of the quiet spell. On a loaded
  // machine an opening menu can stall for longer than the spell between two of
  // its frames (the program runnable but not running), and a click then lands
  // on the menu still moving.
  qint64 pid = 0;

  // Whether the program's main thread is runnable (false when it is unknown).
  bool programRunnable() const {
    if (pid <= 0) return false;
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');  // the name may hold blanks and parentheses
    return close > 0 && close + 2 < line.size() && line.at(close + 2) == 'R';
  }

  // Waits until the screen differs from the last settled one and then holds
  // still for a quarter of a second (an opening menu or dialog has finished its
  // animation by then); whether it did.
  bool settle(int timeoutMs = 20000) {
    X11ScreenReader screen(x.display);
    QImage held;
    QElapsedTimer quiet, sinceGrab;
    bool changed = last.isNull();
    const bool ok = waitUntil([&] {
      if (sinceGrab.isValid() && sinceGrab.elapsed() < 40) return false;  // a grab is 4 MB: not on every turn
      sinceGrab.start();
      if (!screen.read()) return false;
      const QImage& now = screen.image();  // read over by the next read
      if (!changed) changed = hostScreenDifference(now, last) > kHostScreenCaretPixels;
      if (hostScreenDifference(now, held) > kHostScreenCaretPixels) {
        held = now.copy();
        quiet.start();
        return false;
      }
      return changed && quiet.elapsed() >= 250 && !programRunnable();
    }, timeoutMs);
    if (ok) last = held;
    return ok;
  }
  bool xdotool(const QStringList& arguments) { return runXdotool(x.display, arguments); }
  // A left click, then the screen settled after it.
  bool click(QPoint at) { return clickX11Screen(x.display, at) && settle(); }
  bool hover(QPoint at) {
    return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}) && settle();
  }
  // Text typed into the focused field. Characters off the keyboard map (Chinese)
  // borrow a key each, which a fast typist's next character can take back:
  // those want a longer `delayMs`.
  bool type(const QString& text, int delayMs = 8) {
    return xdotool({"type", "--delay", QString::number(delayMs), text}) && settle();
  }
  bool key(const QString& name) { return xdotool({"key", name}) && settle(); }
  // Saved under host/ for a person to look at.
  void shoot(const QString& name) const { saveScreenshot(last, QStringLiteral("host/oruvelia_xvfb_") + name); }
  // Pixels of `rect` within a small distance of `colour`.
  int pixelsNear(const QRect& rect, QColor colour) const {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x0 = rect.left(); x0 <= rect.right(); ++x0) {
        const QColor c = last.pixelColor(x0, y);
        count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                         std::abs(c.blue() - colour.blue()) <
                     24
                     ? 1
                     : 0;
      }
    return count;
  }
};
