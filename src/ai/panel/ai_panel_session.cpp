#include "ai/panel/ai_panel_session.h"

#include "accounts/calendar_account_manager.h"
#include "accounts/kinds/calendar_kind_facts.h"
#include "ai/local/ai_create_fallbacks.h"
#include "ai/local/ai_holiday_resolver.h"
#include "ai/local/ai_local_intent_matcher.h"
#include "ai/panel/ai_chunk_reader.h"
#include "ai/panel/ai_entity_target.h"
#include "ai/panel/ai_panel_texts.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "capture/audio_record_manager.h"
#include "capture/ocr_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "user/user_manager.h"
#include "utils/ecma_regex.h"
#include "utils/log.h"

#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

QString sessionText(const char* text) { return QString::fromUtf8(text); }


// Deletes a file of the app's own making; failures are ignored.
void sessionRemoveFile(const QString& path) {
  if (!path.isEmpty() && QFile::exists(path)) QFile::remove(path);
}

// Deletes the app's own temporary pictures among the attachments.
void sessionDropTempImages(const QList<Json>& images) {
  for (const Json& image : images)
    if (json::optBool(image, "isTemp").value_or(false)) sessionRemoveFile(json::getString(image, "imagePath"));
}

// What the image recognitions of one submission give back.
struct SessionOcrBatch {
  QList<QString> texts;  // per attachment, in order
  QString error;         // the first failure
  int left = 0;
  std::function<void(bool)> done;
};

}  // namespace

QStringList AiPanelTurn::nextActions() const { return AIPanelTexts::extractNextActions(intent); }

AiPanelSession::AiPanelSession(Engine& engine)
    : QObject(nullptr), serviceConfig(AIService::Config::fromOrigins()), _engine(engine) {
  _imageReads.setMaxThreadCount(1);
  // Speech recognised while a request ran waits for it and then goes on its own, so it never
  // rides on the next typed request (a later turn: the ending submission finishes first).
  connect(this, &AiPanelSession::submissionEnded, this, [this] {
    QTimer::singleShot(0, this, [this] {
      if (_voiceText && !_voiceText->trimmed().isEmpty() && !_isSending) submit();
    });
  });
}

AiPanelSession::~AiPanelSession() {
  if (_run) _run->token.cancel();
  _imageReads.waitForDone();
}

AIChatMemory& AiPanelSession::memory() const { return _engine.get<AIChatManager>().currentSession(); }

void AiPanelSession::setInputText(const QString& text) {
  if (_inputText == text) return;
  _inputText = text;
  Q_EMIT inputTextChanged(_inputText);
}

void AiPanelSession::applyInitialPayload(const QList<Json>& images, const QString& text) {
  if (!text.isEmpty()) setInputText(text);
  if (!images.isEmpty()) {
    _pendingImages += images;
    Q_EMIT pendingImagesChanged();
  }
}

void AiPanelSession::addCapturedImage(const Json& attachment) { applyInitialPayload({attachment}, {}); }

void AiPanelSession::addPickedImage(const QString& path, bool isTemp) {
  auto* watcher = new QFutureWatcher<QSize>(this);
  connect(watcher, &QFutureWatcher<QSize>::finished, this, [this, watcher, path, isTemp] {
    watcher->deleteLater();
    const QSize size = watcher->result();
    _pendingImages.append(Json{{"imagePath", path.toStdString()},
                               {"imageWidth", std::max(0, size.width())},
                               {"imageHeight", std::max(0, size.height())},
                               {"isTemp", isTemp}});
    Q_EMIT pendingImagesChanged();
  });
  // One reader thread, so the pictures join in the order they came.
  watcher->setFuture(QtConcurrent::run(&_imageReads, [path] { return QImageReader(path).size(); }));
}

void AiPanelSession::removePendingImage(int position) {
  if (position < 0 || position >= _pendingImages.size()) return;
  sessionDropTempImages({_pendingImages.takeAt(position)});
  Q_EMIT pendingImagesChanged();
}

void AiPanelSession::dropPendingImages() {
  if (_pendingImages.isEmpty()) return;
  sessionDropTempImages(std::exchange(_pendingImages, {}));
  Q_EMIT pendingImagesChanged();
}

bool AiPanelSession::_isLoggedIn() const { return _engine.get<UserManager>().isLoggedIn(); }

void AiPanelSession::_reportUsage(const QString& name, const Json& parameters, bool feature) {
  const auto& usage = _engine.get<EventStorePorts>().usage;
  if (!usage) return;
  if (feature) usage->reportFeatureUsage(name, parameters);
  else usage->reportEvent(name, parameters);
}

void AiPanelSession::_setSending(bool sending) {
  memory().setBusy(sending);
  if (_isSending == sending) return;
  _isSending = sending;
  Q_EMIT sendingChanged(sending);
}

// Finishing touches only the submission that is still the running one: one that
// was stopped (and perhaps followed by another) changes nothing any more.
void AiPanelSession::_finish(const std::shared_ptr<AiPanelRun>& run) {
  if (!_isActive(run)) return;
  _setSending(false);
  _run.reset();
  Q_EMIT submissionEnded();
}

void AiPanelSession::_end(const std::shared_ptr<AiPanelRun>& run) {
  if (!_isActive(run)) return;
  memory().lastAiMessageIndex.reset();
  _finish(run);
}

// ---- Message helpers

AIChatMessagePtr AiPanelSession::_addAiMessage(const QString& text, bool isLoading, bool reuseAiMsgIndex,
                                               MessageType type, const Json& extra, bool isUser) {
  AIChatMemory& chat = memory();
  AIChatMessagePtr message = chat.makeMessage(type, text, isUser, isLoading, extra);
  chat.updateAiStatusMessage(message, reuseAiMsgIndex);
  Q_EMIT scrollToEndRequested();
  return message;
}

void AiPanelSession::_finishAiLoadingWith(const QString& text) { _addAiMessage(text, false, true); }

void AiPanelSession::_finalizeStatusMarkdown(const QString& markdown) {
  _addAiMessage({}, false, true, MessageType::markdown, AIPanelTexts::extra({{"markdownData", markdown}}));
}

void AiPanelSession::_addFeatureNavLink(const QString& label, const QString& destination, const Json& extra) {
  Json link = AIPanelTexts::extra({{"destination", destination}});
  if (extra.is_object())
    for (const auto& [key, value] : extra.items()) link[key] = value;
  _addAiMessage(label, false, false, MessageType::navLink, link);
}

void AiPanelSession::_rememberQueryResultMemory(const QString& text, const QString& sourceAction,
                                                const QString& title, const QString& targetEntityType,
                                                const QStringList& relatedIds) {
  const QString preview = AIPanelTexts::memoryPreview(text);
  if (preview.isEmpty()) return;
  memory().rememberQueryResult(preview, sourceAction, title, Json::object(), relatedIds, targetEntityType);
}

void AiPanelSession::_addLifeQueryActionHint(const QStringList& actions) {
  if (const auto hint = AIPanelTexts::lifeQueryActionHint(actions)) _addAiMessage(*hint, false, false);
}

Json AiPanelSession::getLocalCategories() const {
  Json out = Json::array();
  for (const CalendarAccount& account : _engine.get<CalendarAccountManager>().accounts()) {
    if (!calendarKindFacts(account.type).storesInApp) continue;
    for (const CalendarCategory& category : account.calendars)
      if (category.isWritable) out.push_back(AIPanelTexts::extra({{"id", category.id}, {"name", category.name}}));
  }
  return out;
}

// ---- Controls

void AiPanelSession::submit() {
  QCoro::Task<> flow = _submit();
  Q_UNUSED(flow);  // runs on by itself; its frame goes when it ends
}

void AiPanelSession::cancelCurrentTask() {
  const std::shared_ptr<AiPanelRun> run = std::exchange(_run, nullptr);
  const AIChatMessagePtr said = _addAiMessage(AIPanelTexts::stopText(), false, true);
  // Said before the token goes, so a handler that wakes on the cancel finds it.
  if (run) {
    run->stopMessage = said;
    run->token.cancel();
  }
  if (_isSending) {
    _setSending(false);
    Q_EMIT submissionEnded();
  }
}

void AiPanelSession::retryLastSubmit() {
  if (_lastSubmitText.isEmpty()) return;
  setInputText(_lastSubmitText);
  submit();
}

void AiPanelSession::clearChat() {
  memory().clear();
  sessionDropTempImages(_pendingImages);
  _pendingImages.clear();
  setInputText({});
  _voiceText.reset();
  Q_EMIT pendingImagesChanged();
  Q_EMIT voiceTextChanged();
}

// ---- Voice

void AiPanelSession::handleVoiceInput() {
  // One request at a time: speech starts once the running one ended or was stopped.
  if (_isSending) {
    logLine(QStringLiteral("voice input refused: a request is running"));
    return;
  }
  logLine(QStringLiteral("Handling voice input"));
  Q_EMIT voiceInputRequested();
}

bool AiPanelSession::startVoiceRecording(std::function<void(bool)> started) {
  if (_voiceState != VoiceState::idle) {
    logLine(QStringLiteral("voice recording did not start: another recording is running"));
    return false;
  }
  _voiceState = VoiceState::starting;
  _cancelWhenStarted = false;
  const QPointer<AiPanelSession> self(this);
  auto& recorder = _engine.get<AudioRecordManager>();
  recorder.startRecord([self, &recorder, started = std::move(started)](std::optional<QString> path, QString error) {
    const bool ok = path.has_value() && error.isEmpty();
    if (!ok) logLine(QStringLiteral("voice recording did not start: ") + error);
    if (!self) {
      // Nobody is left to take it: the recording is stopped and its file deleted.
      if (ok) recorder.stopRecord([file = *path](std::optional<QString> stopped) { sessionRemoveFile(stopped.value_or(file)); });
      return;
    }
    if (!ok) {
      self->_voiceState = VoiceState::idle;
    } else if (self->_cancelWhenStarted) {
      // Its dialog closed while the recorder was starting.
      self->_voicePath = *path;
      self->_voiceState = VoiceState::recording;
      self->cancelVoiceRecording();
    } else {
      self->_voicePath = *path;
      self->_voiceState = VoiceState::recording;
      Q_EMIT self->recordingChanged(true);
    }
    if (started) started(ok && self->_voiceState == VoiceState::recording);
  });
  return true;
}

void AiPanelSession::finishVoiceRecording(std::optional<int> secondsIn) {
  if (_voiceState != VoiceState::recording) return;  // one stop at a time
  _voiceState = VoiceState::stopping;
  Q_EMIT recordingChanged(false);
  auto& recorder = _engine.get<AudioRecordManager>();
  const int seconds = secondsIn.value_or(recorder.seconds());
  const QPointer<AiPanelSession> self(this);
  recorder.stopRecord([self, seconds](std::optional<QString> path) {
    if (!self) return;
    self->_voiceState = VoiceState::idle;
    if (path) self->takeRecording(*path, seconds);
  });
}

void AiPanelSession::cancelVoiceRecording() {
  if (_voiceState == VoiceState::starting) {
    _cancelWhenStarted = true;
    return;
  }
  if (_voiceState != VoiceState::recording) return;
  _voiceState = VoiceState::stopping;
  Q_EMIT recordingChanged(false);
  const QPointer<AiPanelSession> self(this);
  // A cancelled recording is not kept: what the user said stays private.
  _engine.get<AudioRecordManager>().stopRecord([self, file = _voicePath](std::optional<QString> path) {
    sessionRemoveFile(path.value_or(file));
    if (path && *path != file) sessionRemoveFile(file);
    if (self) self->_voiceState = VoiceState::idle;
  });
}

void AiPanelSession::takeRecording(const QString& path, int seconds) {
  AIChatMemory& chat = memory();
  AIChatMessagePtr voice = chat.makeMessage(
      MessageType::voice, {}, true, false,
      AIPanelTexts::extra({{"voicePath", path}, {"duration", seconds}, {"recognizing", true}}));
  chat.addMessage(voice);
  if (!_isLoggedIn()) {
    voice->extra["recognizing"] = false;
    chat.notifyMessageChanged(voice);
    // The notice answers the recording only: a running request runs on, its stop control with it.
    _addAiMessage(AIPanelTexts::signInText(), false, false);
    return;
  }
  QCoro::Task<> recognition = _recognizeVoice(voice, path);
  Q_UNUSED(recognition);
}

QCoro::Task<> AiPanelSession::_recognizeVoice(const AIChatMessagePtr& messageIn, const QString& pathIn) {
  const AIChatMessagePtr message = messageIn;
  const QString path = pathIn;
  const QPointer<AiPanelSession> self(this);
  co_await net::yieldTurn(nullptr);  // the message shows before the recognition runs
  if (!self) co_return;
  net::Answer<AudioRecordManager::AsrOutcome> heard([this, path](auto answer) {
    _engine.get<AudioRecordManager>().asr(path, this, std::move(answer));
  });
  const AudioRecordManager::AsrOutcome outcome = co_await heard;
  if (!self) co_return;
  message->extra["recognizing"] = false;
  memory().notifyMessageChanged(message);
  if (!outcome.error.isEmpty()) {
    _addAiMessage(sessionText("语音识别失败：") + outcome.error, false, false);
    co_return;
  }
  const QString text = outcome.text.trimmed();
  if (text.isEmpty()) {
    _addAiMessage(sessionText("未识别到有效语音内容。"), false, false);
    co_return;
  }
  _voiceText = text;
  Q_EMIT voiceTextChanged();
  if (_isSending || memory().busy()) co_return;  // it goes when the running request ends
  submit();
}

// ---- The submission

void AiPanelSession::_showFailure(const std::shared_ptr<AiPanelRun>& run, const AiError& error) {
  if (!_isActive(run)) return;  // stopped: the stop control has said so
  if (error.isCancellation()) {
    _finishAiLoadingWith(AIPanelTexts::stopText());
    return;
  }
  QString text;
  if (error.isNetworkFailure()) text = sessionText("网络连接异常，请检查网络后重试。");
  else if (error.kind == AiError::Kind::timeout) text = sessionText("请求超时，请稍后重试。");
  else if (error.kind == AiError::Kind::notConfigured) text = AiError::notConfiguredText();
  else text = sessionText("出错了，请稍后重试。");
  logLine(QStringLiteral("AI submission failed: ") + error.text());
  _addAiMessage(text, false, true, MessageType::text, AIPanelTexts::extra({{"isError", true}}));
}

bool AiPanelSession::_mayAnswerAfterStop(const std::shared_ptr<AiPanelRun>& run) const {
  if (!run || !run->stopMessage || _run) return false;
  const AIChatMemory& chat = memory();
  const auto& messages = chat.messages();
  return !messages.isEmpty() && messages.back() == run->stopMessage && chat.lastAiMessageIndex &&
         *chat.lastAiMessageIndex == messages.size() - 1;
}

QCoro::Task<> AiPanelSession::_submit() {
  const QPointer<AiPanelSession> self(this);
  AIChatMemory& chat = memory();
  if (_isSending || chat.busy()) co_return;
  if (_run) _run->token.cancel();
  const auto run = std::make_shared<AiPanelRun>(_engine, serviceConfig);
  _run = run;
  _setSending(true);
  _reportUsage(QStringLiteral("ai_chat"), Json::object(), true);

  const QString typed = _inputText.trimmed();
  const bool hasTyped = !typed.isEmpty();
  const bool voice = _voiceText && !_voiceText->trimmed().isEmpty();

  // Without an address for the service nothing is recognised or sent.
  if (!run->service.isConfigured()) {
    if (voice) {
      _voiceText.reset();
      Q_EMIT voiceTextChanged();
    } else if (hasTyped) {
      _lastSubmitText = typed;
      setInputText({});
      chat.addMessage(chat.makeMessage(MessageType::text, typed, true));
      Q_EMIT scrollToEndRequested();
    }
    chat.lastAiMessageIndex.reset();
    _addAiMessage(AiError::notConfiguredText(), false, false);
    _end(run);
    co_return;
  }

  // Speech is submitted alone: what is typed and the pending pictures wait.
  QString imageText;
  if (!voice && !_pendingImages.isEmpty()) {
    const QList<Json> images = std::exchange(_pendingImages, {});
    Q_EMIT pendingImagesChanged();
    QList<AIChatMessagePtr> shown;
    for (const Json& image : images) {
      Json extra = AIPanelTexts::extra({{"imagePath", json::getString(image, "imagePath")},
                                 {"imageWidth", image.value("imageWidth", Json(0))},
                                 {"imageHeight", image.value("imageHeight", Json(0))},
                                 {"recognizing", true}});
      if (json::optBool(image, "isTemp").value_or(false)) extra["isTemp"] = true;
      AIChatMessagePtr message = chat.makeMessage(MessageType::image, {}, true, false, extra);
      chat.addMessage(message);
      shown << message;
    }
    if (!_isLoggedIn()) {
      for (const AIChatMessagePtr& m : shown) {
        m->extra["recognizing"] = false;
        chat.notifyMessageChanged(m);
      }
      _addAiMessage(AIPanelTexts::signInText(), false, false);
      _finish(run);
      co_return;
    }
    auto batch = std::make_shared<SessionOcrBatch>();
    batch->texts.resize(images.size());
    batch->left = int(images.size());
    net::Answer<bool> recognized([&, batch](std::function<void(bool)> answer) {
      batch->done = std::move(answer);
      auto& ocr = _engine.get<OcrManager>();
      for (int i = 0; i < images.size(); ++i) {
        const AIChatMessagePtr message = shown[i];
        ocr.recognizeImage(json::getString(images[i], "imagePath"), this,
                           [this, batch, i, message](OcrManager::TextOutcome outcome) {
                             message->extra["recognizing"] = false;
                             memory().notifyMessageChanged(message);
                             // The words come from a picture: escaped, they stay on one line.
                             if (outcome.error.isEmpty()) logLine(QStringLiteral("OCR result: ") + logEscaped(outcome.text));
                             if (!outcome.error.isEmpty() && batch->error.isEmpty()) batch->error = outcome.error;
                             batch->texts[i] = outcome.text.trimmed();
                             if (--batch->left == 0) batch->done(true);
                           });
      }
    });
    co_await recognized;
    if (!self || !_isActive(run)) co_return;
    if (!batch->error.isEmpty()) {
      // A failed recognition ends the submission; what is typed stays in the input.
      _addAiMessage(sessionText("图片识别失败：") + batch->error, false, false, MessageType::text,
                    AIPanelTexts::extra({{"isError", true}}));
      _end(run);
      co_return;
    }
    QStringList texts;
    for (const QString& t : batch->texts)
      if (!t.isEmpty()) texts << t;
    if (texts.isEmpty()) {
      if (!hasTyped) {
        _addAiMessage(sessionText("未识别到图片文字，请缩小截图、提高清晰度或避免超长大图后重试。"), false, false);
        _finish(run);
        co_return;
      }
      logLine(QStringLiteral("OCR: all images empty, fallback to user / ASR text."));
    }
    imageText = texts.join(u'\n');
  }

  QString text;
  if (voice) {
    text = _voiceText->trimmed();
    _voiceText = QString();
    Q_EMIT voiceTextChanged();
  } else if (!imageText.isEmpty()) {
    text = hasTyped ? typed + sessionText("\n图片识别的文字内容如下：\n") + imageText : imageText;
    logLine(QStringLiteral("submit text: ") + text);
  } else {
    text = typed;
  }
  if (text.isEmpty()) {
    _setSending(false);
    co_return;
  }

  if (!voice) {
    _lastSubmitText = typed;
    setInputText({});
    if (hasTyped) chat.addMessage(chat.makeMessage(MessageType::text, typed, true));
    Q_EMIT scrollToEndRequested();
  }
  chat.lastAiMessageIndex.reset();

  if (!_isLoggedIn()) {
    _addAiMessage(AIPanelTexts::signInText(), false, false);
    _finish(run);
    co_return;
  }
  if (const auto blocked = AISafetyGuard::buildBlockedReply(text)) {
    _addAiMessage(*blocked, false, false);
    _end(run);
    co_return;
  }

  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("analyze")));
  text = AIHolidayResolver::resolveFollowup(text, chat.getChatHistory(typed));

  if (const auto local = AILocalIntentMatcher::match(text)) {
    const QString action = json::getString(*local, "action");
    logLine(QStringLiteral("Local intent matched: ") + action);
    _addAiMessage(sessionText("已识别到需求，开始处理..."), false, true, MessageType::text,
                  AIPanelTexts::extra({{"isStatus", true}}));
    AiPanelTurn turn{run, action, text, AIContextBuilder::build(_engine, action, chat, typed, text, *local), *local};
    QCoro::Task<> handled = _handleAction(turn);
    co_await handled;
    if (!self) co_return;
    _end(run);
    co_return;
  }

  const AIUnifiedContext routing =
      AIContextBuilder::build(_engine, QStringLiteral("intention_routing"), chat, typed, text, Json::object());
  net::Await<AiResult<Json>> asked([&](std::function<void(AiResult<Json>)> answer) {
    run->service.getIntention(text, run->token, {routing.chatHistory, routing.contextSummary},
                              routing.sessionContext, this, std::move(answer));
  });
  const AiResult<Json> intentions = co_await asked;
  if (!self || !_isActive(run)) co_return;
  if (run->stopped()) {
    _finishAiLoadingWith(AIPanelTexts::stopText());
    _end(run);
    co_return;
  }
  if (intentions.error) {
    _showFailure(run, *intentions.error);
    _end(run);
    co_return;
  }
  QList<Json> intents;
  if (intentions.value.is_array())
    for (const Json& intent : intentions.value)
      if (intent.is_object() && !json::getString(intent, "action").trimmed().isEmpty()) intents << intent;
  {
    Json logged = Json::array();
    for (const Json& i : intents) logged.push_back(i);
    logLine(QStringLiteral("AI Intentions: ") + json::dump(logged));
  }

  if (intents.isEmpty()) {
    if (extractDeadlineNotificationFallbackBasis(text)) {
      logLine(QStringLiteral("AI intention empty, fallback to create for deadline notification"));
    } else if (isOcrEventFallback(text)) {
      logLine(QStringLiteral("AI intention empty, OCR fallback to create event"));
    } else {
      if (!_showQuickTodoFallback(text)) _finishAiLoadingWith(AIPanelTexts::capabilityText());
      _end(run);
      co_return;
    }
    AiPanelTurn turn{run, QStringLiteral("create"), text, {}, Json::object()};
    QCoro::Task<> created = _handleCreateEvent(turn, true);
    co_await created;
    if (!self) co_return;
    _end(run);
    co_return;
  }
  if (intents.size() == 1 && json::getString(intents.front(), "action").trimmed() == QLatin1String("chat") &&
      _showQuickTodoFallback(text)) {
    _end(run);
    co_return;
  }

  if (intents.size() >= 2)
    _addAiMessage(sessionText("发现了 ") + QString::number(intents.size()) + sessionText(" 个独立需求，帮你依次处理..."),
                  false);
  static const QList<QRegularExpression> clockTimes = {QRegularExpression(QStringLiteral("\\d[点时]")),
                                                       QRegularExpression(QStringLiteral("\\d:\\d")),
                                                       QRegularExpression(sessionText("[上下早晚]午\\d|早上\\d|晚上\\d"))};
  static const QRegularExpression blanks = EcmaRegex::compile(u"\\s");
  for (const Json& intent : intents) {
    if (run->stopped() || !_isActive(run)) break;
    QString action = json::getString(intent, "action").trimmed();
    const bool needData = json::optBool(intent, "need_data").value_or(false);
    const QString intentText = intent.contains("origin_text") && intent["origin_text"].is_string()
                                   ? json::getString(intent, "origin_text")
                                   : text;
    if (action == QLatin1String("create_note")) {
      const QString compact = intentText.toLower().remove(blanks);
      if (std::any_of(clockTimes.begin(), clockTimes.end(),
                      [&compact](const QRegularExpression& p) { return p.match(compact).hasMatch(); })) {
        logLine(sessionText("[intent override] create_note → create (具体时刻检测)"));
        action = QStringLiteral("create");
      }
    }
    if (action == QLatin1String("query") && !(needData && intent.contains("start_date") && intent.contains("end_date")))
      action.clear();
    if (action.isEmpty()) {
      _finishAiLoadingWith(AIPanelTexts::capabilityText());
      continue;
    }
    if (intents.size() == 1)
      _addAiMessage(sessionText("已识别到需求，开始处理..."), false, true, MessageType::text,
                    AIPanelTexts::extra({{"isStatus", true}}));
    AiPanelTurn turn{run, action, intentText, AIContextBuilder::build(_engine, action, chat, typed, intentText, intent),
                     intent};
    QCoro::Task<> handled = _handleAction(turn);
    co_await handled;
    if (!self) co_return;
  }
  _end(run);
}

// ---- Dispatch

QCoro::Task<> AiPanelSession::_handleAction(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QString action = turn.action;
  _reportUsage(QStringLiteral("ai_action"), AIPanelTexts::extra({{"action", action}}), false);
  const std::optional<QString> domain = AIEntityTarget::mutationDomain(action, turn.text, turn.context.recentEntities);
  if (domain && ((*domain == QLatin1String("course") && action != QLatin1String("query_course") &&
                  action != QLatin1String("manage_course")) ||
                 *domain == QLatin1String("note") || *domain == QLatin1String("record"))) {
    QCoro::Task<> routed = _handleOtherHalf(turn, *domain);
    co_await routed;
    co_return;
  }
  using Handler = QCoro::Task<> (AiPanelSession::*)(const AiPanelTurn&);
  static const QHash<QString, Handler> handlers = {
      {"chat", &AiPanelSession::_handleChat},
      {"process_text", &AiPanelSession::_handleProcessText},
      {"conditional_create", &AiPanelSession::_handleConditionalCreate},
      {"extract_todos", &AiPanelSession::_handleExtractTodos},
      {"suggest_todo", &AiPanelSession::_handleSuggestTodo},
      {"query_todo", &AiPanelSession::_handleQueryTodo},
      {"set_reminder", &AiPanelSession::_handleSetReminder},
      {"create_birthday", &AiPanelSession::_handleCreateSpecialEvent},
      {"create_anniversary", &AiPanelSession::_handleCreateSpecialEvent},
      {"create_countdown", &AiPanelSession::_handleCreateSpecialEvent},
      {"query_holiday_date", &AiPanelSession::_handleQueryHolidayDate},
      {"plan_leave", &AiPanelSession::_handlePlanLeave},
      {"query_auspicious_day", &AiPanelSession::_handleQueryAuspiciousDay},
      {"query_almanac", &AiPanelSession::_handleQueryAlmanac},
      {"query_weather", &AiPanelSession::_handleQueryWeather},
  };
  // The rows over what the user already has.
  static const QStringList otherHalf = {
      "query_course", "manage_course", "update", "pending_update", "delete", "batch_delete", "plan", "summarize",
      "conflict", "query", "generate_checklist", "split_todo", "count_workdays", "list_special_workdays",
      "lunar_to_solar", "solar_to_lunar", "days_between", "get_local_time", "calculate_date", "create_record",
      "query_record", "create_note", "query_note", "query_birthday", "query_anniversary", "query_countdown"};
  if (action == QLatin1String("create")) {
    QCoro::Task<> created = _handleCreateEvent(turn, true);
    co_await created;
    co_return;
  }
  if (const auto it = handlers.constFind(action); it != handlers.constEnd()) {
    QCoro::Task<> handled = (this->*(*it))(turn);
    co_await handled;
    co_return;
  }
  if (otherHalf.contains(action)) {
    QCoro::Task<> routed = _handleOtherHalf(turn, {});
    co_await routed;
    co_return;
  }
  _addAiMessage(sessionText("未识别的操作类型：") + action, false, false);
}

// ---- Free chat and text processing

QCoro::Task<> AiPanelSession::_handleChat(const AiPanelTurn& turnIn) {
  const AiPanelTurn turn = turnIn;
  const QPointer<AiPanelSession> self(this);
  if (const auto blocked = AISafetyGuard::buildBlockedReply(turn.text)) {
    _addAiMessage(*blocked, false, false);
    co_return;
  }
  _addAiMessage(AIPanelTexts::statusText(QStringLiteral("chat")), true, false);
  QCoro::Task<AiStreamedAnswer> streamed =
      _streamIntoStatus(turn.run, turn.run->service.chat(turn.text, turn.run->token, turn.conversation()));
  const AiStreamedAnswer answer = co_await streamed;
  if (!self || answer.stopped) co_return;
  if (answer.error) {
    if (answer.error->isCancellation()) _finishAiLoadingWith(AIPanelTexts::stopText());
    else _addAiMessage(sessionText("出错了：") + answer.error->text(), false);
    co_return;
  }
  _finalizeStatusMarkdown(answer.text);
}

QCoro::Task<AiStreamEnd> AiPanelSession::_readStream(std::shared_ptr<AiPanelRun> run, AIStream* stream,
                                                     std::function<void(const QString&)> onPiece) {
  const QPointer<AiPanelSession> self(this);
  AiChunkReader reader(stream, this);
  for (;;) {
    net::Answer<AiChunkReader::Piece> next = reader.next();
    const AiChunkReader::Piece piece = co_await next;
    if (!self || run->stopped()) {
      reader.cancel();
      co_return AiStreamEnd{std::nullopt, true};
    }
    if (piece.error) {
      reader.cancel();
      co_return AiStreamEnd{piece.error, false};
    }
    if (piece.end) co_return AiStreamEnd{};
    if (!piece.chunk.isEmpty()) onPiece(piece.chunk);
  }
}

QCoro::Task<AiStreamedAnswer> AiPanelSession::_streamIntoStatus(const std::shared_ptr<AiPanelRun>& runIn,
                                                                AIStream* stream) {
  const std::shared_ptr<AiPanelRun> run = runIn;
  AiStreamedAnswer out;
  QCoro::Task<AiStreamEnd> read = _readStream(run, stream, [this, &out](const QString& piece) {
    out.text += piece;
    _addAiMessage({}, true, true, MessageType::markdown, AIPanelTexts::extra({{"markdownData", out.text}}));
  });
  const AiStreamEnd end = co_await read;
  out.error = end.error;
  out.stopped = end.stopped;
  co_return out;
}

QCoro::Task<> AiPanelSession::_handleProcessText(const AiPanelTurn&) {
  _finishAiLoadingWith(sessionText("AI 聊天窗口当前主要用于日程、待办和时间管理相关能力。\n\n文案处理 暂时不在这里开放，"
                                   "请到便签页内使用 AI 工具。\n\n润色、翻译、总结、纠错、扩写等能力，当前默认只在便签内部的 "
                                   "AI 工具中开放。"));
  co_return;
}

// ---- The to-do offer when no clear intent was recognised

bool AiPanelSession::_showQuickTodoFallback(const QString& text) {
  const std::optional<TodoItem> todo = buildQuickTodoFallback(text);
  if (!todo) return false;
  _finishAiLoadingWith(sessionText("我没识别出明确意图，但这像一条待办。要不要先记成待办？"));
  Json todos = Json::array();
  todos.push_back(todo->toJson());
  _addAiMessage(AIPanelTexts::importSummaryText(1, true), false, false, MessageType::todoList,
                AIPanelTexts::extra({{"todos", todos}}));
  return true;
}
