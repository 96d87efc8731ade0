#pragma once

#include "ai/service/ai_service.h"
#include "utils/json.h"

#include <QString>

#include <QCoro/QCoroTask>

class CourseAutomation;
class CourseManager;

// One command of the timetable, prepared for the chat: a clarification, or a
// command with its parameters and preview (a read command's result, or a write
// command's validated result; nothing is written).
struct AICoursePreparation {
  QString operation;
  Json params = Json::object();
  Json preview = Json::object();
  QString clarification;
  // The eight write commands wait for the user's confirmation.
  [[nodiscard]] bool needsConfirmation() const;
};

// Up to three rounds with the service: a read command to find an edit's target
// first, or a correction after a failed validation.
class AICourseCoordinator final {
 public:
  AICourseCoordinator(const AIService& service, CourseManager& manager) : _service(service), _manager(manager) {}

  struct Input {
    QString text;
    CancelToken token;
    Json history = Json::array();
    Json recentEntities = Json::array();
    QString contextSummary;
    bool mutate = false;
  };
  // A refusal is a format error; a stop, the cancellation.
  QCoro::Task<AiResult<AICoursePreparation>> prepare(const Input& input);

 private:
  const AIService& _service;
  CourseManager& _manager;
};
