// The steps of a pull in the run's fixed order. Stage 1 (the catalogues):
// note groups, calendar categories, to-do lists, to-do tags; stage 2 (the
// items): events, to-dos, record categories, records, notes, shift plans,
// courses. A type without a step here is not asked for.

#include "sync/pull/category_pull_step.h"
#include "sync/pull/event_todo_pull_steps.h"
#include "sync/pull/note_pull_steps.h"
#include "sync/pull/plan_pull_steps.h"
#include "sync/pull/pull_run.h"
#include "sync/pull/record_pull_steps.h"
#include "sync/pull/todo_catalog_pull_steps.h"

std::vector<std::unique_ptr<PullStep>> makePullSteps() {
  std::vector<std::unique_ptr<PullStep>> steps;
  steps.push_back(std::make_unique<NoteGroupPullStep>());
  steps.push_back(std::make_unique<CategoryPullStep>());
  steps.push_back(std::make_unique<TodoListPullStep>());
  steps.push_back(std::make_unique<TodoTagPullStep>());
  steps.push_back(std::make_unique<EventPullStep>());
  steps.push_back(std::make_unique<TodoPullStep>());
  steps.push_back(std::make_unique<RecordCategoryPullStep>());
  steps.push_back(std::make_unique<RecordPullStep>());
  steps.push_back(std::make_unique<NotePullStep>());
  steps.push_back(std::make_unique<ArrangePullStep>());
  steps.push_back(std::make_unique<CoursePullStep>());
  return steps;
}
