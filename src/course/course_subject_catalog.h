#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Engine;

// Common subject names by education stage, offered when a course is named.
enum class CourseEducationStage { primary = 0, middle = 1, high = 2, university = 3 };

inline constexpr CourseEducationStage courseEducationStages[] = {
    CourseEducationStage::primary, CourseEducationStage::middle, CourseEducationStage::high,
    CourseEducationStage::university};

// "primary" … "university": the stored form.
[[nodiscard]] QString courseEducationStageName(CourseEducationStage stage);
[[nodiscard]] std::optional<CourseEducationStage> courseEducationStageFromName(const QString& name);
// "小学", "初中", "高中", "大学".
[[nodiscard]] QString courseEducationStageLabel(CourseEducationStage stage);

namespace CourseSubjectCatalog {
// The stage's names in the order the picker shows them.
[[nodiscard]] const QStringList& forStage(CourseEducationStage stage);
// The first stage (primary … university) listing the trimmed name exactly; none for a blank name.
[[nodiscard]] std::optional<CourseEducationStage> stageForSubject(const QString& name);
// The stage the picker opens on: the remembered one when it lists the typed
// name, else the first stage listing it, else the remembered one.
[[nodiscard]] CourseEducationStage initialStage(CourseEducationStage remembered, const QString& typed);
}  // namespace CourseSubjectCatalog

// The stage last used in the picker, kept for the engine's life and under
// "course_last_education_stage".
class CourseSubjectStagePreferences final {
 public:
  static constexpr const char* key = "course_last_education_stage";
  explicit CourseSubjectStagePreferences(Engine& engine) : _engine(engine) {}
  // The remembered stage; university when none (or no stage of that name) is stored.
  [[nodiscard]] CourseEducationStage load();
  void save(CourseEducationStage stage);

 private:
  Engine& _engine;
  std::optional<CourseEducationStage> _cached;
};
