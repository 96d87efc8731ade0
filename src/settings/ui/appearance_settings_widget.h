#pragma once

#include "common/ui/ov_widget.h"

#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <optional>

class QSlider;
class QVBoxLayout;
enum class AppThemeMode;
enum class CalendarEventColorMode;
namespace appearance_settings_detail {
class ThemeKindTabs;
}

// The section "外观设置": a colour theme (preset and brightness) or a picture theme,
// the selected-day shape, the colouring of event blocks, and the calendar's font
// sizes and weight. Each control writes its setting at once and then tells the
// popup almanac window to take the new settings over.
class AppearanceSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  enum class ThemeKind { color, image };

  AppearanceSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent = nullptr);

  // The step nearest to `x` (the first of equally near ones; 2 when there is none).
  [[nodiscard]] static int _nearestIndex(const QList<double>& values, double x);
  // Columns of the picture grid at an available width.
  [[nodiscard]] static int imageGridColumns(double width);
  [[nodiscard]] static const QList<double>& dayFontSteps();
  [[nodiscard]] static const QList<double>& lunarFontSteps();

  [[nodiscard]] ThemeKind themeKind() const { return _themeKind; }
  [[nodiscard]] int dayFontSizeIndex() const { return _dayFontSizeIndex; }
  [[nodiscard]] int lunarFontSizeIndex() const { return _lunarFontSizeIndex; }
  [[nodiscard]] int calendarFontWeightIndex() const { return _calendarFontWeightIndex; }
  // The swatch or picture card shown as chosen ("" when none).
  [[nodiscard]] QString markedColorPreset() const;
  [[nodiscard]] QString markedImageTheme() const;
  [[nodiscard]] QString previewTitle() const;
  [[nodiscard]] QString previewModeLabel() const;
  [[nodiscard]] QSlider* slider(const QString& title) const;
  [[nodiscard]] QWidget* imageGrid() const { return _imageGrid; }

  // What the controls do.
  void chooseThemeKind(ThemeKind kind);
  void chooseThemeMode(AppThemeMode mode);
  void chooseColorPreset(const QString& key);
  void selectImageTheme(const QString& key);
  void chooseDaySelectionShape(const QString& shape);
  void chooseEventColorMode(CalendarEventColorMode mode);
  void chooseDayFontSizeIndex(int index);
  void chooseLunarFontSizeIndex(int index);
  void chooseCalendarFontWeightIndex(int index);

 protected:
  void themeChanged() override;

 private:
  void rebuildTop();
  void rebuildSliders();
  void reportThemeChange(const QString& mode, const QString& theme = {});
  void _notifyPopupTheme();

  AppThemeMode _themeMode;
  QString _colorPresetKey;
  QString _imageThemeKey;
  ThemeKind _themeKind;
  QString _daySelectionShape;
  CalendarEventColorMode _eventColorMode;
  int _dayFontSizeIndex;
  int _lunarFontSizeIndex;
  int _calendarFontWeightIndex;
  QVBoxLayout* _top = nullptr;
  QVBoxLayout* _sliders = nullptr;
  QWidget* _imageGrid = nullptr;
  appearance_settings_detail::ThemeKindTabs* _kindTabs = nullptr;  // kept over rebuilds
  // The last change of the marked card of a grid, which its cards fade through.
  struct MarkChange {
    std::optional<QString> shown;  // marked at the last build (none: not built yet)
    QString before;                // marked before the last change
    QElapsedTimer since;
    // How far the change to `marked` has got, 0 to 1, after noting a new one.
    double follow(const QString& marked, int ms) {
      if (!shown) before = marked;
      else if (*shown != marked) {
        before = *shown;
        since.start();
      }
      shown = marked;
      if (before == marked || !since.isValid() || ms <= 0) return 1;
      return std::min(1.0, double(since.elapsed()) / ms);
    }
  };
  MarkChange _swatchFade;
  MarkChange _imageFade;
};
