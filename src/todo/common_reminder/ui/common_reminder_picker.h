#pragma once

#include "common/ui/ov_widget.h"
#include "todo/common_reminder/common_reminder_templates.h"

#include <functional>
#include <optional>

class OvModalDialog;
class QVBoxLayout;

// The catalogue of periodic reminders by category: chips to narrow it, the
// templates as cards (dialog) or rows (sheet), and a footer on the first date.
class CommonReminderPickerContent final : public OvWidget {
  Q_OBJECT

 public:
  CommonReminderPickerContent(Engine& engine, std::optional<DateTime> initialDate, bool dialogMode,
                              std::function<void(std::optional<CommonReminderDraft>)> close, QWidget* parent = nullptr);
  // None: all categories.
  void selectCategory(std::optional<CommonReminderCategory> category);
  [[nodiscard]] std::optional<CommonReminderCategory> selectedCategory() const { return _selected; }
  [[nodiscard]] int visibleSectionCount() const { return _sectionCount; }
  void _selectTemplate(const CommonReminderTemplate& tmpl);

 private:
  void rebuildSections();

  std::optional<DateTime> _initialDate;
  bool _dialogMode;
  std::function<void(std::optional<CommonReminderDraft>)> _close;
  std::optional<CommonReminderCategory> _selected;
  QVBoxLayout* _chips = nullptr;
  QWidget* _chipRow = nullptr;
  QVBoxLayout* _sections = nullptr;
  int _sectionCount = 0;
};

class CommonReminderPicker final {
 public:
  // A dialog on a wide window, a bottom sheet below 640 px; `done` gets the
  // chosen template's draft, or none when closed otherwise.
  static OvModalDialog* show(Engine& engine, QWidget* context, std::optional<DateTime> initialDate,
                             std::function<void(std::optional<CommonReminderDraft>)> done);
};

// The label, icon name and accent of a category.
[[nodiscard]] QString commonReminderCategoryLabel(CommonReminderCategory category);

namespace commonreminderui {
// The icon of a template's tile, by the template's id (a ringing bell for any other).
[[nodiscard]] QString _templateIcon(const QString& id);
// The icon of a category.
[[nodiscard]] QString categoryIcon(CommonReminderCategory category);
}  // namespace commonreminderui
