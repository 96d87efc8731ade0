#pragma once

#include "ai/service/ai_service.h"
#include "time/date_time.h"
#include "utils/json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class Engine;
class NoteItem;
struct RecordItem;

// The assistant's changes of notes and tracking records as checked plans: the
// forms the service is shown, a proposal checked against exactly those forms
// and turned into a plan of each target before and after, and the one write of
// a confirmed plan through the stores' own write paths. Everything that must
// survive between preview and confirmation lives in the plan map.
class AILocalData final {
 public:
  explicit AILocalData(Engine& engine) : _engine(engine) {}

  // Loads the note and record stores; the error text of a store that could not load.
  QCoro::Task<QString> init();
  // The candidates of a domain ("note", else records): notes neither deleted nor
  // locked, in store order; records not deleted, newest first.
  [[nodiscard]] Json items(const QString& domain) const;
  [[nodiscard]] static Json noteJson(const NoteItem& note);
  [[nodiscard]] static Json recordJson(const RecordItem& record);

  // The plan of a proposal over the candidates the service was shown; a refusal is a format error.
  [[nodiscard]] static AiResult<Json> prepare(const QString& domain, const Json& proposal, const Json& candidates);
  [[nodiscard]] static AiResult<Json> patch(const QString& domain, const Json& before, const Json& changes);
  // A real "YYYY-MM-DD" day at local midnight; none for anything else.
  [[nodiscard]] static std::optional<DateTime> strictDate(const QString& text);
  // Visible text replaced inside the HTML; the markup around it stays as written.
  [[nodiscard]] static AiResult<QString> replaceNoteText(const QString& html, const QString& from, const QString& to);

  struct Applied {
    Json plan;  // the plan as it stands now: "completed_ids" grown, "applied" set when done
    std::optional<AiError> error;
    Json result;  // {"domain", "operation", "ids", "items"} when done
  };
  // Writes a confirmed plan once; a partly applied plan writes only what is left.
  QCoro::Task<Applied> apply(const Json& plan);

 private:
  Engine& _engine;
};

// One round trip with the service about notes or records: a question answered
// with the items it names, or an edit turned into a plan to confirm.
class AILocalDataCoordinator final {
 public:
  AILocalDataCoordinator(Engine& engine, const AIService& service) : _engine(engine), _service(service) {}

  struct Input {
    QString text;
    CancelToken token;
    QString domain;
    Json history = Json::array();
    bool mutate = false;
    Json contextItems = Json::array();    // maps with "id"
    Json recentEntities = Json::array();  // context maps, most recent first
    QString contextSummary;
  };
  // {"clarification"}, {"plan"} or {"items", "answer", "omitted_count"}; a refusal is a format error.
  QCoro::Task<AiResult<Json>> prepare(const Input& input);

 private:
  Engine& _engine;
  const AIService& _service;
};

[[nodiscard]] QString describeLocalItems(const QString& domain, const Json& items);
[[nodiscard]] QString describeLocalPlan(const Json& plan);
