// Voice input on screen (offscreen): the recording dialog over a scripted
// recorder (start failure, cancel, Enter twice, closed while starting, the
// dialog's own seconds), the voice message over a scripted player, and the
// real recorder and player where the machine has them.

#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_planner_popover.h"
#include "ai/panel/ui/voice_message_widget.h"
#include "ai/panel/ui/voice_record_dialog.h"
#include "ai/panel/ui/voice_record_prompt.h"
#include "app/theme/theme_provider.h"
#include "capture/audio_record_manager.h"
#include "capture/audio_recorder.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_anchored_popover.h"
#include "common/ui/ov_buttons.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/audio_player.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "user/user_manager.h"
#include "wiring/assistant_install.h"
#include "ai/panel/ui/ai_panel_screen_world.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A recorder whose start the test answers: it writes its file first, as a real
// one does, then waits (or fails) until told.
class VoiceScriptedRecorder final : public AudioRecorder {
 public:
  bool waitForStart = false;
  QString failure;
  int stops = 0;
  bool running = false;
  std::function<void(QString)> pendingStart;
  std::optional<QString> file;

  bool hasPermission() override { return true; }
  void start(const QString& path, std::function<void(QString)> done) override {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("m4a");
    file = path;
    pendingStart = [this, done](QString error) {
      running = error.isEmpty();
      done(std::move(error));
    };
    if (!waitForStart) answerStart();
  }
  void answerStart() {
    if (auto start = std::exchange(pendingStart, nullptr)) start(failure);
  }
  void stop(std::function<void(std::optional<QString>)> done) override {
    ++stops;
    running = false;
    done(file);
  }
};

// A player the test drives: it records what it was asked and reports when told.
class VoiceScriptedPlayer final : public AudioPlayer {
 public:
  QStringList played;
  int stops = 0;
  void play(const QString& path) override { played << path; }
  void stop() override { ++stops; }
};

void voiceKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
}

}  // namespace

class VoiceInputTest : public ::testing::Test, public AiPanelScreenWorld {
 public:
  void SetUp() override {
    auto fake = std::make_unique<VoiceScriptedRecorder>();
    recorder = fake.get();
    engine->get<AudioRecordManager>().setRecorder(std::move(fake));
    panel = std::make_unique<AIPlannerPopover>(*engine);
    panel->resize(480, 640);
    panel->show();
  }
  void TearDown() override { panel.reset(); }
  VoiceRecordDialog* openDialog() {
    session().handleVoiceInput();
    VoiceRecordDialog* dialog = panel->voiceDialog();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog && panel->focusWidget() == dialog) << "the keys go to the dialog";
    return dialog;
  }
  bool dialogGone() {
    return waitUntil([&] { return panel->voiceDialog() == nullptr && !panel->findChild<VoiceRecordDialog*>(); });
  }
  int voiceMessages() {
    int n = 0;
    for (const auto& m : session().memory().messages()) n += m->type == MessageType::voice;
    return n;
  }

  VoiceScriptedRecorder* recorder = nullptr;
  std::unique_ptr<AIPlannerPopover> panel;
};

// A refused start: "录音启动失败" without "完成"; Enter does nothing, Escape
// closes; the file the recorder began is gone and nothing is handed on.
TEST_F(VoiceInputTest, AStartFailureShowsItselfAndLeavesNoFile) {
  recorder->failure = QStringLiteral("device busy");
  VoiceRecordDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return dialog->startFailed(); }));
  EXPECT_EQ(dialog->prompt()->statusText(), QString::fromUtf8("录音启动失败"));
  EXPECT_FALSE(dialog->prompt()->completeButton()->isVisibleTo(dialog));
  ASSERT_TRUE(recorder->file.has_value());
  EXPECT_FALSE(QFile::exists(*recorder->file));
  voiceKey(dialog, Qt::Key_Return);
  drainEvents();
  EXPECT_NE(panel->voiceDialog(), nullptr) << "Enter does not close a failed start";
  voiceKey(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialogGone());
  EXPECT_EQ(voiceMessages(), 0);
}

// "取消" during a recording stops the recorder, closes and deletes the file.
TEST_F(VoiceInputTest, CancelStopsTheRecorderAndDeletesTheFile) {
  VoiceRecordDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return dialog->isRecording(); }));
  EXPECT_EQ(dialog->prompt()->statusText(), QString::fromUtf8("正在录音"));
  const QString file = *recorder->file;
  EXPECT_TRUE(QFile::exists(file));
  dialog->prompt()->cancelButton()->click();
  EXPECT_TRUE(dialogGone());
  EXPECT_TRUE(waitUntil([&] { return !QFile::exists(file); }));
  EXPECT_EQ(recorder->stops, 1);
  EXPECT_EQ(voiceMessages(), 0);
}

// The panel stands in its popover beside a window: a click beside it while
// the recording dialog is up neither closes the panel nor ends the recording;
// once the dialog is gone, such a click closes the panel as before.
TEST_F(VoiceInputTest, AClickBesideThePanelLeavesItAndTheRecordingAlone) {
  QWidget window;
  window.resize(1000, 800);
  auto* anchor = new QWidget(&window);
  anchor->setGeometry(10, 10, 40, 40);
  window.show();
  AIPlannerPopover* inside = panel.release();
  OvAnchoredPopover::Options options{.background = Qt::white, .width = 480, .height = 640};
  options.staysOpen = [guard = QPointer(inside)] { return guard && guard->isRecording(); };
  QPointer<OvAnchoredPopover> popover = new OvAnchoredPopover(*engine, anchor, inside, options);
  popover->popup();
  const auto clickBeside = [&] {
    const QPointF outside(-30, 20);
    QMouseEvent press(QEvent::MouseButtonPress, outside, popover->mapToGlobal(outside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popover, &press);
  };
  panel.reset(inside);  // as the fixture's, for the dialog's look-ups
  VoiceRecordDialog* dialog = openDialog();
  panel.release();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return dialog->isRecording(); }));
  clickBeside();
  drainEvents(50);
  ASSERT_TRUE(popover);
  EXPECT_TRUE(popover->isVisible());
  EXPECT_TRUE(dialog->isRecording());
  EXPECT_EQ(recorder->stops, 0);
  voiceKey(dialog, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !inside->isRecording(); }));
  clickBeside();
  EXPECT_TRUE(waitUntil([&] { return !popover; }));
}

// Enter twice (and "完成" after it) hands the recording on once, with the
// dialog's own whole seconds.
TEST_F(VoiceInputTest, EnterTwiceGivesOneResultWithTheDialogsSeconds) {
  VoiceRecordDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return dialog->isRecording(); }));
  ASSERT_TRUE(waitUntil([&] { return dialog->seconds() >= 2; }, 10000));
  const int seconds = dialog->seconds();
  OvButton* complete = dialog->prompt()->completeButton();
  voiceKey(dialog, Qt::Key_Return);
  voiceKey(dialog, Qt::Key_Enter, Qt::KeypadModifier);
  complete->click();
  EXPECT_TRUE(dialogGone());
  ASSERT_TRUE(waitUntil([&] { return voiceMessages() == 1; }));
  drainEvents(100);
  EXPECT_EQ(voiceMessages(), 1);
  EXPECT_EQ(recorder->stops, 1);
  const auto& messages = session().memory().messages();
  EXPECT_EQ(messages.front()->extra["duration"], seconds);
  EXPECT_TRUE(QFile::exists(json::getString(messages.front()->extra, "voicePath"))) << "a handed-on recording is kept";
}

// Closed while the recorder starts: the recording that then starts is stopped
// at once and its file deleted; Escape closes before the start as well.
TEST_F(VoiceInputTest, ClosedWhileStartingStopsTheRecordingOnceItStarts) {
  recorder->waitForStart = true;
  VoiceRecordDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->prompt()->statusText(), QString::fromUtf8("录音已结束"));
  voiceKey(dialog, Qt::Key_Return);
  EXPECT_NE(panel->voiceDialog(), nullptr) << "Enter before the start does nothing";
  voiceKey(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialogGone());
  ASSERT_TRUE(waitUntil([&] { return recorder->pendingStart != nullptr; }));
  recorder->answerStart();
  ASSERT_TRUE(waitUntil([&] { return recorder->stops == 1; }));
  EXPECT_FALSE(recorder->running);
  EXPECT_TRUE(waitUntil([&] { return !QFile::exists(*recorder->file); }));
  EXPECT_EQ(voiceMessages(), 0);

  // The panel closing takes a dialog that is still starting with it, to the same end.
  recorder->stops = 0;
  ASSERT_NE(openDialog(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return recorder->pendingStart != nullptr; }));
  panel.reset();
  recorder->answerStart();
  ASSERT_TRUE(waitUntil([&] { return recorder->stops == 1; }));
  EXPECT_TRUE(waitUntil([&] { return !QFile::exists(*recorder->file); }));
  EXPECT_EQ(voiceMessages(), 0);
}

// The dialog, light and dark.
// The dialog stands over a transparent barrier: beside the card the
// conversation looks as it did (it was dimmed).
TEST_F(VoiceInputTest, TheBarrierBesideTheCardIsTransparent) {
  drainEvents(50);
  const QImage before = panel->grab().toImage();
  VoiceRecordDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitUntil([&] { return dialog->isRecording(); }));
  QApplication::processEvents();
  const QImage during = panel->grab().toImage();
  ASSERT_EQ(before.size(), during.size());
  const QRect card(dialog->prompt()->mapTo(panel.get(), QPoint(0, 0)), dialog->prompt()->size());
  const double ratio = during.devicePixelRatio();
  for (const QPoint at : {QPoint(6, panel->height() / 2), QPoint(panel->width() - 6, panel->height() / 3)}) {
    ASSERT_FALSE(card.contains(at));
    const QPoint px = (QPointF(at) * ratio).toPoint();
    EXPECT_EQ(QColor(during.pixel(px)).name(QColor::HexArgb), QColor(before.pixel(px)).name(QColor::HexArgb))
        << at.x() << "," << at.y();
  }
  dialog->cancel();
  ASSERT_TRUE(dialogGone());
}

TEST_F(VoiceInputTest, TheDialogLightAndDark) {
  for (const bool dark : {false, true}) {
    engine->get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !engine->get<ThemeProvider>().isChangingTheme(); }));
    panel = std::make_unique<AIPlannerPopover>(*engine);
    panel->resize(480, 640);
    panel->show();
    VoiceRecordDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->seconds() >= 1; }, 10000));
    QApplication::processEvents();
    saveScreenshot(panel->grab(), dark ? QStringLiteral("ai/voice_dialog-dark") : QStringLiteral("ai/voice_dialog-light"));
    dialog->cancel();
    ASSERT_TRUE(dialogGone());
  }
}

// The voice bubble: its width by length, its fill while playing, back to the
// start at the end, on stop, and (with a toast) when the file cannot play.
TEST_F(VoiceInputTest, TheVoiceMessagePlaysAndResetsOnFailure) {
  struct Width {
    int seconds;
    double width;
  };
  for (const Width& w : std::vector<Width>{{0, 96}, {1, 96}, {10, 136.27}, {30, 225.76}, {60, 360}, {75, 360}})
    EXPECT_NEAR(VoiceMessageWidget::bubbleWidth(w.seconds), w.width, 0.01) << w.seconds;

  VoiceScriptedPlayer* player = nullptr;
  engine->get<AudioPlayers>().make = [&player]() -> std::unique_ptr<AudioPlayer> {
    auto made = std::make_unique<VoiceScriptedPlayer>();
    player = made.get();
    return made;
  };
  VoiceMessageWidget bubble(*engine, QStringLiteral("/no/such/voice.m4a"), 0);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(bubble.width(), 96);
  bubble.button()->click();
  EXPECT_TRUE(bubble.isPlaying());
  EXPECT_EQ(player->played, QStringList{QStringLiteral("/no/such/voice.m4a")});
  Q_EMIT player->durationChanged(20'400);
  Q_EMIT player->positionChanged(5'100);
  EXPECT_EQ(bubble.knownSeconds(), 20);
  EXPECT_NEAR(bubble.playedFraction(), 0.255, 1e-9);
  EXPECT_EQ(bubble.width(), int(std::ceil(VoiceMessageWidget::bubbleWidth(20))));
  Q_EMIT player->finished();
  EXPECT_FALSE(bubble.isPlaying());
  EXPECT_EQ(bubble.playedFraction(), 0);

  bubble.button()->click();
  Q_EMIT player->positionChanged(10'000);
  bubble.button()->click();  // stop half-way
  EXPECT_EQ(player->stops, 1);
  EXPECT_EQ(bubble.playedFraction(), 0);

  bubble.show();
  bubble.button()->click();
  Q_EMIT player->failed(QStringLiteral("Resource not found"));
  EXPECT_FALSE(bubble.isPlaying());
  EXPECT_EQ(bubble.playedFraction(), 0);
  EXPECT_EQ(engine->get<AdaptiveOperationFeedback>().currentMessage(),
            QString::fromUtf8("语音播放失败：Resource not found"));
}

// The real player: a file that is not there ends in a failure, never in silence.
TEST(VoiceRealDevices, TheRealPlayerReportsAMissingFile) {
  std::unique_ptr<AudioPlayer> player = AudioPlayer::createDefault();
  std::optional<QString> failure;
  bool finished = false;
  QObject::connect(player.get(), &AudioPlayer::failed, [&](const QString& e) { failure = e; });
  QObject::connect(player.get(), &AudioPlayer::finished, [&] { finished = true; });
  QTemporaryDir dir;
  player->play(QDir(dir.path()).filePath(QStringLiteral("gone.m4a")));
  ASSERT_TRUE(waitUntil([&] { return failure.has_value() || finished; }, 20000));
  EXPECT_TRUE(failure.has_value());
  EXPECT_FALSE(finished);
}

// The real recorder, where there is an audio input: it starts, stops and leaves its file.
TEST(VoiceRealDevices, TheRealRecorderRecordsWhereThereIsAnInput) {
  if (QMediaDevices::audioInputs().isEmpty()) GTEST_SKIP() << "no audio input on this machine";
  std::unique_ptr<AudioRecorder> recorder = AudioRecorder::createDefault();
  ASSERT_TRUE(recorder->hasPermission());
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("smoke.m4a"));
  std::optional<QString> started;
  recorder->start(path, [&](QString error) { started = error; });
  ASSERT_TRUE(waitUntil([&] { return started.has_value(); }, 20000));
  if (!started->isEmpty()) GTEST_SKIP() << "the audio input refused: " << started->toStdString();
  std::optional<std::optional<QString>> stopped;
  recorder->stop([&](std::optional<QString> file) { stopped = file; });
  ASSERT_TRUE(waitUntil([&] { return stopped.has_value(); }, 20000));
  ASSERT_TRUE(stopped->has_value());
  EXPECT_TRUE(QFile::exists(**stopped));
}
