#pragma once

#include "app/theme/app_theme.h"
#include "app/theme/color_scheme.h"
#include "common/ui/common_dialog.h"
#include "cycle/core/cycle_engine.h"
#include "cycle/core/cycle_model.h"

#include <QColor>
#include <QString>

#include <optional>

// The muted rose look of every cycle screen, independent of the app's accent:
// the seed's tonal-spot scheme in the base's brightness, with the cycle roles
// put over it.
[[nodiscard]] ColorScheme cycleScheme(const ColorScheme& base);
// The cycle screens' theme over the app's `base`: the cycle scheme, and the page
// background, text, buttons, dividers, dialogs, inputs and title bars in it;
// fonts and sizes stay the base's.
[[nodiscard]] AppTheme cycleTheme(const AppTheme& base);
// The light text-button colour is darker than primary, for contrast on white.
[[nodiscard]] QColor cycleTextButtonColor(const ColorScheme& cycle);
[[nodiscard]] QColor cyclePhaseColor(const ColorScheme& cycle, CyclePhase phase);
[[nodiscard]] QString cyclePhaseLabel(CyclePhase phase);
// The tint over a day's disc while the pointer is on it, it is pressed or the keys
// are on it: on a period day the on-primary at 4 %, else the primary at 12 % while
// pressed and 6 % otherwise; transparent when none of these holds.
[[nodiscard]] QColor cycleDayTint(const ColorScheme& cycle, CyclePhase phase, bool pressed, bool hoveredOrFocused);
// What a day of the month calendar is to a screen reader (also its tooltip).
struct CycleDaySpoken {
  QDate date;
  CyclePhase phase = CyclePhase::none;
  bool today = false;
  bool inPredictedWindow = false;
  std::optional<CyclePeriod> period;  // the one containing the day
  std::optional<CycleDay> record;
};
// The date key, the phase and, each when it applies, today, the predicted
// window, the period's first or last day, a recorded "no period" and the marks
// of the day's record: "2026-03-18，经期，今天，经期开始，流量中等、轻微痛".
[[nodiscard]] QString cycleDaySpokenLabel(const CycleDaySpoken& day);

class Engine;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QWidget;
// Gives a cycle screen its page background and answers its title row: a back
// control that pops the page stack, and the title.
// In a dialog there is no back control.
[[nodiscard]] QHBoxLayout* cyclePageFrame(Engine& engine, QWidget* page, const QString& title, bool inDialog = false);
// A text field in the cycle look: outlined with corner radius 12, the border the
// outline variant (1 px) and the primary (2 px) while it has the focus, its text
// 12 from every side, its hint in the on-surface variant, its caret and a selection
// (at 25%) in the primary.
void styleCycleInput(QPlainTextEdit* field, const ColorScheme& cycle);
// The label standing above a cycle text field (the field keeps a hint of its own):
// 12 high in the on-surface variant, in the primary while the field has the focus
// or holds text. It names the field to assistive tools as well.
[[nodiscard]] QLabel* cycleInputLabel(Engine& engine, QPlainTextEdit* field, const QString& text, const ColorScheme& cycle);
// Gives every button under `root` the cycle theme (call after building, and
// again for buttons made later).
void useCycleButtons(QWidget* root);
// A dialog in the cycle look: the cycle's surface with no tint, corners of 20, and a
// `title` (when given) in the large title style at weight 600 in the on-surface.
// `titleStyle` gives the title another size and weight (its colour stays the on-surface).
[[nodiscard]] CommonDialog::ShowOptions cycleDialogOptions(Engine& engine, const QString& title = {},
                                                           std::optional<TextStyle> titleStyle = std::nullopt);
// The text of a cycle dialog: the medium body style in the on-surface.
void styleCycleDialogText(Engine& engine, QLabel* text);
// The round close button of a cycle page shown in a dialog: it closes the dialog.
[[nodiscard]] QWidget* cycleDialogCloseButton(Engine& engine, QWidget* page, const QString& tooltip);
