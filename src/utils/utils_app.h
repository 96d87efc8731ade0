#pragma once

#include <QColor>
#include <QString>

// Small helpers called all over the app: where its files live, the layout
// tests, the tap-feedback hook, a text digest, wrappable titles and readable
// text on coloured event backgrounds.
namespace Utils {

// The user data directory ($XDG_DATA_HOME, else ~/.local/share, joined with
// "cn.morvane.tavurion"), created with its parents when missing. Every store
// keeps its files there.
[[nodiscard]] QString getUserDataDir();

// Phone layout below 640 logical pixels of window width (640 itself is not).
[[nodiscard]] bool isPhoneLayout(qreal windowWidth);
[[nodiscard]] inline bool isDesktopLikeLayout(qreal windowWidth) { return !isPhoneLayout(windowWidth); }

// Tap feedback: nothing on the desktop; tap handlers call it all the same.
inline void playVibration() {}

// Lower-case hexadecimal MD5 of the text's UTF-8 bytes.
[[nodiscard]] QString md5String(const QString& text);

// A zero-width space after every code point but the last and but tabs, line
// feeds and blanks, so narrow cells may wrap anywhere.
[[nodiscard]] QString addWordBreaks(const QString& text);

enum class ThemeBrightness { light, dark };
// The event colour made dark enough (light theme) or light enough (dark theme) to read as text.
[[nodiscard]] QColor readableEventTextColor(const QColor& color, ThemeBrightness brightness);

}  // namespace Utils
