#include "course/course_automation_methods.h"

#include "course/course_automation.h"

bool CourseAutomationMethods::serves(const QString& method) const { return CourseAutomation::supports(method); }

void CourseAutomationMethods::call(const QString& method, const Json& params, ServerReply reply) {
  CourseAutomation(_manager).execute(method, params.is_null() ? Json::object() : params, false,
                                     [reply](std::optional<Json> answer, const CourseAutomation::Failure& failure) {
                                       if (answer) return reply(std::move(*answer));
                                       reply(Automation::failure(failure.text()));
                                     });
}
