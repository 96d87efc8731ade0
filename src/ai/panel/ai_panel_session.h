#pragma once

#include "ai/service/ai_service.h"
#include "ai/service/cancel_token.h"
#include "ai/context/ai_chat_manager.h"
#include "ai/context/ai_context_builder.h"
#include "utils/json.h"
#include "weather/weather_info.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// One submission: its stop handle and the one AI client every handler of it uses.
struct AiPanelRun {
  AiPanelRun(Engine& engine, const AIService::Config& config) : service(engine, config) {}
  CancelToken token;
  AIService service;
  // The stop control's message, once the user stopped this submission.
  AIChatMessagePtr stopMessage;
  [[nodiscard]] bool stopped() const { return token.isCancelled(); }
};

// A Markdown answer streamed into the status line: the text so far, how it ended.
struct AiStreamedAnswer {
  QString text;
  std::optional<AiError> error;
  bool stopped = false;  // the submission was stopped (or the session went): show nothing more
};

// How a stream read piece by piece ended.
struct AiStreamEnd {
  std::optional<AiError> error;
  bool stopped = false;  // the submission was stopped (or the session went): show nothing more
};

// What a handler of one intent is given.
struct AiPanelTurn {
  std::shared_ptr<AiPanelRun> run;
  QString action;
  QString text;  // the part of the input the intent covers
  AIUnifiedContext context;
  Json intent = Json::object();
  [[nodiscard]] AIConversation conversation() const { return {context.chatHistory, context.contextSummary}; }
  [[nodiscard]] QStringList nextActions() const;
};

// The assistant's conversation engine of one window engine, without a screen:
// what the panel shows (sending, the input, pending pictures, recognised
// speech) and every submission from typed text, pictures or speech to its
// answers in the current chat session. A submission outlives any panel: the
// panel observes this object and calls it, and a panel opened again shows the
// running submission and its stop control.
class AiPanelSession final : public QObject {
  Q_OBJECT

 public:
  explicit AiPanelSession(Engine& engine);
  ~AiPanelSession() override;

  // The AI service the submissions talk to: the build's origin unless a test sets another.
  AIService::Config serviceConfig;
  // Without an origin nothing can be asked: the panel says so over an input bar that is off.
  [[nodiscard]] bool serviceConfigured() const { return !serviceConfig.baseUrl.isEmpty(); }

  [[nodiscard]] AIChatMemory& memory() const;
  [[nodiscard]] bool isSending() const { return _isSending; }
  [[nodiscard]] const QString& inputText() const { return _inputText; }
  void setInputText(const QString& text);
  [[nodiscard]] const QList<Json>& pendingImages() const { return _pendingImages; }
  [[nodiscard]] const QString& lastSubmitText() const { return _lastSubmitText; }
  [[nodiscard]] const std::optional<QString>& voiceText() const { return _voiceText; }

  // Text and pictures handed in from outside: a non-empty text replaces the input,
  // pictures join the pending ones.
  void applyInitialPayload(const QList<Json>& images, const QString& text);
  void addCapturedImage(const Json& attachment);
  // A picture file for the next submission: its size is read off the GUI thread
  // (0 × 0 when it does not decode), then it joins the pending ones. `isTemp`
  // marks a file of the app's own making, deleted when the entry goes unsent.
  void addPickedImage(const QString& path, bool isTemp = true);
  // Takes one pending picture away (its file too, when it is the app's own).
  void removePendingImage(int position);
  // The panel closed: its unsent pictures go, the app's own files with them.
  void dropPendingImages();

  // Starts a submission of what is in the input (or recognised speech); a second
  // one while one runs is refused.
  void submit();
  // The stop control: ends the running submission with the stop text.
  void cancelCurrentTask();
  void retryLastSubmit();
  // Empties the conversation, the input, the pending pictures (deleting the app's
  // own temporary ones) and recognised speech.
  void clearChat();

  // Voice input: asks the panel to show its recording dialog.
  void handleVoiceInput();
  // The recording dialog's model: starts the recorder (`started` false when it
  // could not start), then finishes (the recording is
  // taken, with the dialog's count of seconds, else the recorder's) or cancels
  // (the file is deleted). Only the first finish or cancel of a recording counts;
  // a cancel while the recorder starts stops the recording once it has started.
  // False (and `started` is not called) while another recording runs.
  bool startVoiceRecording(std::function<void(bool started)> started = {});
  void finishVoiceRecording(std::optional<int> seconds = std::nullopt);
  void cancelVoiceRecording();
  // A finished recording: shown as a voice message, recognised and submitted.
  void takeRecording(const QString& path, int seconds);

  // ---- Message helpers of every handler (the chat session's status slot).
  AIChatMessagePtr _addAiMessage(const QString& text = {}, bool isLoading = true, bool reuseAiMsgIndex = true,
                                 MessageType type = MessageType::text, const Json& extra = Json(),
                                 bool isUser = false);
  void _finishAiLoadingWith(const QString& text);
  void _finalizeStatusMarkdown(const QString& markdown);
  void _addFeatureNavLink(const QString& label, const QString& destination, const Json& extra = Json::object());
  void _rememberQueryResultMemory(const QString& text, const QString& sourceAction, const QString& title,
                                  const QString& targetEntityType = {}, const QStringList& relatedIds = {});
  void _addLifeQueryActionHint(const QStringList& actions);
  // The writable categories of the local calendar accounts: {"id", "name"} maps.
  [[nodiscard]] Json getLocalCategories() const;

  // ---- What the cards start.
  // The apply button of a conflict answer. "update" runs the update intent on
  // the named events as a submission of its own; "delete" adds a delete
  // confirmation of them. False (nothing done) while a submission runs, and for
  // any other action.
  bool applySuggestion(const QString& suggestion, const QStringList& eventIds, const QString& action);
  // After a confirmed note or record plan (and after a query): the items still
  // readable go to the conversation memory, with the summary as a query result.
  // `ids` default to the items' "id"s; `sourceMemory` to the current session.
  void rememberLocalResult(const QString& domain, const Json& items, const QString& sourceAction,
                           const QString& summary, const QString& title,
                           const std::optional<QStringList>& ids = std::nullopt, AIChatMemory* sourceMemory = nullptr);

 Q_SIGNALS:
  void sendingChanged(bool sending);
  // The conversation's list moves to its end: after a submission posted its
  // text and after each assistant message the flow adds.
  void scrollToEndRequested();
  void inputTextChanged(const QString& text);
  void pendingImagesChanged();
  void voiceTextChanged();
  // The panel shows its recording dialog.
  void voiceInputRequested();
  // Voice recording started or stopped.
  void recordingChanged(bool recording);
  // A submission ended (any way out).
  void submissionEnded();

 private:
  QCoro::Task<> _submit();
  QCoro::Task<> _runSuggestion(AiPanelTurn turn);
  QCoro::Task<> _recognizeVoice(const AIChatMessagePtr& message, const QString& path);
  void _setSending(bool sending);
  void _finish(const std::shared_ptr<AiPanelRun>& run);
  void _end(const std::shared_ptr<AiPanelRun>& run);
  [[nodiscard]] bool _isActive(const std::shared_ptr<AiPanelRun>& run) const { return run && _run == run; }
  [[nodiscard]] bool _isLoggedIn() const;
  void _reportUsage(const QString& name, const Json& parameters, bool feature);
  // The text of step 20: a stopped submission stays quiet; the rest by kind.
  void _showFailure(const std::shared_ptr<AiPanelRun>& run, const AiError& error);
  // After the user stopped `run`: true while the stop control's message is still the last
  // word of the conversation (no newer submission, the same session shown), so a handler
  // whose own words after a stop differ may put them in its place or below it.
  [[nodiscard]] bool _mayAnswerAfterStop(const std::shared_ptr<AiPanelRun>& run) const;
  // The ids the service picks among `candidates` for the turn; none when the
  // submission stopped, the session went or the service failed (shown).
  QCoro::Task<std::optional<QStringList>> _selectEventIds(const AiPanelTurn& turn, const Json& candidates);

 public:
  // ---- Dispatch and handlers (one intent each; they report their own failures).
  QCoro::Task<> _handleAction(const AiPanelTurn& turn);
  // Reads a stream to its end, its error or a stop, handing each piece of text to `onPiece`.
  QCoro::Task<AiStreamEnd> _readStream(std::shared_ptr<AiPanelRun> run, AIStream* stream,
                                       std::function<void(const QString& piece)> onPiece);
  // Reads a stream into the status line as a growing, loading Markdown message.
  QCoro::Task<AiStreamedAnswer> _streamIntoStatus(const std::shared_ptr<AiPanelRun>& run, AIStream* stream);
  QCoro::Task<> _handleChat(const AiPanelTurn& turn);
  QCoro::Task<> _handleProcessText(const AiPanelTurn& turn);
  // The event and to-do extraction; `text` as handed on, `reuse` places the start message.
  QCoro::Task<> _handleCreateEvent(const AiPanelTurn& turn, bool reuseAiMsgIndex);
  [[nodiscard]] bool _showQuickTodoFallback(const QString& text);
  QCoro::Task<> _handleConditionalCreate(const AiPanelTurn& turn);
  QCoro::Task<> _handleExtractTodos(const AiPanelTurn& turn);
  QCoro::Task<> _handleSuggestTodo(const AiPanelTurn& turn);
  QCoro::Task<> _handleQueryTodo(const AiPanelTurn& turn);
  QCoro::Task<> _handleSetReminder(const AiPanelTurn& turn);
  QCoro::Task<> _handleCreateSpecialEvent(const AiPanelTurn& turn);
  QCoro::Task<> _handleQueryHolidayDate(const AiPanelTurn& turn);
  QCoro::Task<> _handlePlanLeave(const AiPanelTurn& turn);
  QCoro::Task<> _handleQueryAuspiciousDay(const AiPanelTurn& turn);
  QCoro::Task<> _handleQueryAlmanac(const AiPanelTurn& turn);
  QCoro::Task<> _handleQueryWeather(const AiPanelTurn& turn);
  [[nodiscard]] QString _currentWeatherCityName() const;
  // The forecast a summary or a plan sends: one line per day by its date.
  [[nodiscard]] std::optional<Json> _weatherLines(const std::optional<WeatherInfo>& forecast) const;
  // The handlers over what the user has (queries, plans, edits, notes,
  // records, date tools, checklists, the timetable): `domain` is the edit
  // domain that routed the turn there ("" when its own row did).
  QCoro::Task<> _handleOtherHalf(const AiPanelTurn& turn, const QString& domain);
  // Events and to-dos. The candidates are the context's calendar data (and
  // to-do data for a query); `context.hasContextTime` is the context flag.
  QCoro::Task<> _handleQueryEvent(const AiPanelTurn& turn);
  QCoro::Task<> _handleConflictEvent(const AiPanelTurn& turn);
  QCoro::Task<> _handleSummarizeEvent(const AiPanelTurn& turn);
  QCoro::Task<> _handleUpdateEvent(const AiPanelTurn& turn);
  QCoro::Task<> _handleDeleteEvent(const AiPanelTurn& turn);
  QCoro::Task<> _handleBatchDeleteEvent(const AiPanelTurn& turn);
  QCoro::Task<> _handlePlanEvent(const AiPanelTurn& turn);
  // Special days, notes, records and their plans.
  QCoro::Task<> _handleQuerySpecialEvents(const AiPanelTurn& turn);
  QCoro::Task<> _handleCreateNote(const AiPanelTurn& turn);
  QCoro::Task<> _handleQueryNote(const AiPanelTurn& turn);
  QCoro::Task<> _handleCreateRecord(const AiPanelTurn& turn);
  QCoro::Task<> _handleQueryRecord(const AiPanelTurn& turn);
  QCoro::Task<> _handleLocalData(const AiPanelTurn& turn, const QString& domain, bool write, const Json& recent);
  // The seven date and work-day tools, by the turn's action.
  QCoro::Task<> _handleDateTool(const AiPanelTurn& turn);
  QCoro::Task<> _handleGenerateChecklist(const AiPanelTurn& turn);
  QCoro::Task<> _handleCourse(const AiPanelTurn& turn, bool allowWrites);

 private:
  Engine& _engine;
  bool _isSending = false;
  std::shared_ptr<AiPanelRun> _run;  // the running submission, or none
  QString _inputText;
  QString _lastSubmitText;
  QList<Json> _pendingImages;
  QThreadPool _imageReads;  // the picked pictures' sizes, read one after another
  std::optional<QString> _voiceText;
  enum class VoiceState { idle, starting, recording, stopping };
  VoiceState _voiceState = VoiceState::idle;
  bool _cancelWhenStarted = false;  // the dialog closed while the recorder started
  QString _voicePath;               // the running recording's file
};
