// The assistant panel's input side on screen (offscreen): the clipboard offers
// behind their settings, pasted, picked and captured pictures as chips with
// their files, and the send control.

#include "ai/local/content_detection_manager.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_clipboard_offers.h"
#include "ai/panel/ui/ai_inputbar_widget.h"
#include "ai/panel/ui/ai_pending_images.h"
#include "ai/panel/ui/ai_side_scroller.h"
#include "ai/panel/ui/ai_planner_popover.h"
#include "ai/entry/ai_floating_button.h"
#include "app/theme/theme_provider.h"
#include "capture/ocr_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/ov_anchored_popover.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "support/fake_file_chooser_portal.h"
#include "support/notification_server.h"
#include "support/screenshots.h"
#include "user/user_manager.h"
#include "wiring/assistant_install.h"
#include "ai/panel/ui/ai_panel_screen_world.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QFontMetricsF>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString inText(const char* s) { return QString::fromUtf8(s); }

QByteArray inPng(int w, int h, Qt::GlobalColor color) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

void inPutPng(const QByteArray& png) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), png);
  QGuiApplication::clipboard()->setMimeData(data);
}

// An entry of the input bar's picture menu.
QAction* inMenuEntry(QWidget* bar, const QString& text) {
  QMenu* menu = bar->findChild<QMenu*>(QStringLiteral("ai_image_menu"));
  if (!menu) return nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

}  // namespace

class AiPanelInputTest : public ::testing::Test, public AiPanelScreenWorld {
 public:
  void SetUp() override {
    engine->get<UserManager>().currentUser = UserInfo{.id = 9};
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    panel.reset();
    QGuiApplication::clipboard()->clear();
  }
  void open() {
    panel = std::make_unique<AIPlannerPopover>(*engine);
    panel->resize(480, 640);
    panel->show();
    drainEvents();
  }
  void reopen() {
    panel.reset();
    open();
  }
  void watch(bool screenshots, bool clipboard) {
    auto& s = engine->get<SettingsManager>();
    s.set(Setting::autoWatchScreenshot, screenshots);
    s.set(Setting::autoWatchClipboard, clipboard);
  }
  OvModalDialog* question() { return panel->clipboardOffers().openQuestion(); }
  void answer(bool yes) {
    ASSERT_NE(question(), nullptr);
    auto* button = question()->findChild<QPushButton*>(yes ? QStringLiteral("answerYes") : QStringLiteral("answerNo"));
    ASSERT_NE(button, nullptr);
    button->click();
    drainEvents();
  }
  QStringList questionTexts() {
    QStringList out;
    if (question())
      for (QLabel* l : question()->findChildren<QLabel*>()) out << l->text();
    return out;
  }
  QStringList tempFiles(const char* prefix) {
    return QDir(engine->get<OcrManager>().privateTempDir())
        .entryList({QLatin1String(prefix) + QStringLiteral("*.png")}, QDir::Files);
  }
  // The close marks of the chips on screen (the replaced ones wait hidden for their deletion).
  QList<QToolButton*> chipCloses() {
    QList<QToolButton*> shown;
    for (QToolButton* b : panel->pendingImages()->findChildren<QToolButton*>(QStringLiteral("ai_image_chip_close")))
      if (b->isVisibleTo(panel.get())) shown << b;
    return shown;
  }
  bool pendingCount(int n) {
    return waitUntil([&] { return session().pendingImages().size() == n; });
  }

  std::unique_ptr<AIPlannerPopover> panel;
};

// Both watchers off: the panel opens without reading or offering anything.
TEST_F(AiPanelInputTest, WithBothWatchersOffNothingIsOffered) {
  inPutPng(inPng(20, 10, Qt::red));
  open();
  EXPECT_EQ(question(), nullptr);
  QGuiApplication::clipboard()->setText(inText("明天下午三点开项目会"));
  reopen();
  EXPECT_EQ(question(), nullptr);
  EXPECT_TRUE(session().inputText().isEmpty());
}

// The picture offer: PNG bytes and an in-memory picture; ignoring deletes the
// file, taking it makes a chip of the app's own; the same size again is skipped,
// and with a picture found the text offer does not run.
TEST_F(AiPanelInputTest, ThePictureOfferTakesPngAndMemoryPicturesOnce) {
  watch(true, true);
  inPutPng(inPng(30, 20, Qt::red));
  open();
  ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
  EXPECT_TRUE(questionTexts().contains(inText("是否使用剪贴板中的图片？")));
  ASSERT_EQ(tempFiles("clipboard_image_").size(), 1);
  answer(false);
  EXPECT_TRUE(tempFiles("clipboard_image_").isEmpty()) << "an ignored picture's file goes";
  EXPECT_TRUE(session().pendingImages().isEmpty());

  reopen();  // the same bytes: skipped, and the text offer stays quiet too
  EXPECT_EQ(question(), nullptr);

  QImage memory(44, 33, QImage::Format_ARGB32);
  memory.fill(Qt::blue);
  QGuiApplication::clipboard()->setImage(memory);
  reopen();
  ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
  answer(true);
  ASSERT_TRUE(pendingCount(1));
  const Json entry = session().pendingImages().front();
  EXPECT_EQ(entry["imageWidth"], 44);
  EXPECT_EQ(entry["imageHeight"], 33);
  EXPECT_EQ(entry["isTemp"], true);
  const QString path = json::getString(entry, "imagePath");
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("clipboard_image_")));
  EXPECT_EQ(QFileInfo(path).path(), engine->get<OcrManager>().privateTempDir());
  EXPECT_EQ(QImage(path).size(), QSize(44, 33));
  QApplication::processEvents();
  EXPECT_EQ(chipCloses().size(), 1);
}

// The text offer: short texts never, a long one previewed but filled whole, a
// dismissed one remembered, one equal to the input neither offered nor remembered.
TEST_F(AiPanelInputTest, TheTextOfferPreviewsFillsAndRemembers) {
  watch(false, true);
  struct Row {
    const char* name;
    QString clipboard;
    QString input;
    bool offered;
  };
  const QString longText = QString(201, QChar(u'会'));
  const std::vector<Row> rows = {
      {"five units are never offered", QStringLiteral("  abcde "), {}, false},
      {"equal to the input: not offered", inText("明天下午开会讨论"), inText("明天下午开会讨论"), false},
      {"the same text after the input changed: offered", inText("明天下午开会讨论"), {}, true},
      {"a sixth unit makes it eligible", QStringLiteral("abcdef"), {}, true},
      {"offered once in a run", QStringLiteral("abcdef"), {}, false},
      {"long text", longText, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QGuiApplication::clipboard()->setText(row.clipboard);
    session().setInputText(row.input);
    reopen();
    drainEvents();
    EXPECT_EQ(question() != nullptr, row.offered);
    if (question()) answer(false);
  }
  // The long text was dismissed: it is not offered again; a new one is filled whole.
  reopen();
  EXPECT_EQ(question(), nullptr);
  const QString fresh = QString(150, QChar(u'议')) + QString(51, QChar(u'程'));
  QGuiApplication::clipboard()->setText(QStringLiteral("  ") + fresh + QStringLiteral("\n"));
  reopen();
  ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
  EXPECT_TRUE(questionTexts().contains(fresh.left(200) + inText("...（文本过长，已截断）")));
  answer(true);
  EXPECT_EQ(session().inputText(), fresh);
  EXPECT_EQ(panel->input()->toPlainText(), fresh);
  EXPECT_EQ(panel->input()->textCursor().position(), fresh.size()) << "the caret goes to the end";
}

// Control+V: a picture on the clipboard becomes a chip and a file of the app's
// own; its close mark deletes the file. Text alone attaches nothing. The user's
// own file stays when its chip goes.
TEST_F(AiPanelInputTest, APastedPictureBecomesAChipAndAFileThatGoesWithIt) {
  offerService();
  open();
  auto* send = panel->inputBar()->sendButton();
  EXPECT_FALSE(send->isVisibleTo(panel.get())) << "nothing to send";
  panel->input()->setPlainText(QStringLiteral("   "));
  EXPECT_FALSE(send->isVisibleTo(panel.get()));

  QGuiApplication::clipboard()->setText(inText("只有文字"));
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
  QApplication::sendEvent(panel->input(), &paste);
  drainEvents();
  EXPECT_TRUE(session().pendingImages().isEmpty());
  EXPECT_TRUE(panel->input()->toPlainText().contains(inText("只有文字"))) << "the text paste is the field's own";
  panel->input()->clear();

  inPutPng(inPng(64, 48, Qt::green));
  QApplication::sendEvent(panel->input(), &paste);
  ASSERT_TRUE(pendingCount(1));
  const QString pasted = json::getString(session().pendingImages().front(), "imagePath");
  EXPECT_TRUE(QFileInfo(pasted).fileName().startsWith(QStringLiteral("pasted_image_")));
  EXPECT_TRUE(QFile::exists(pasted));
  EXPECT_EQ(session().pendingImages().front()["imageWidth"], 64);
  EXPECT_TRUE(send->isVisibleTo(panel.get())) << "a picture alone can be sent";

  const QString own = QDir(dir.path()).filePath(QStringLiteral("mine.png"));
  QFile ownFile(own);
  ASSERT_TRUE(ownFile.open(QIODevice::WriteOnly));
  ownFile.write("not a picture");
  ownFile.close();
  session().addPickedImage(own, false);
  ASSERT_TRUE(pendingCount(2));
  EXPECT_EQ(session().pendingImages().back()["imageWidth"], 0) << "an undecodable file is still a chip";
  QApplication::processEvents();
  ASSERT_EQ(chipCloses().size(), 2);
  EXPECT_TRUE(panel->pendingImages()->isVisibleTo(panel.get()));
  chipCloses()[0]->click();
  ASSERT_TRUE(pendingCount(1));
  EXPECT_FALSE(QFile::exists(pasted)) << "the app's own file goes with its chip";
  QApplication::processEvents();
  chipCloses()[0]->click();
  ASSERT_TRUE(pendingCount(0));
  EXPECT_TRUE(QFile::exists(own)) << "the user's file stays";
  QApplication::processEvents();
  EXPECT_FALSE(panel->pendingImages()->isVisibleTo(panel.get()));
}

// A pasted picture left unsent goes with the panel; one sent belongs to its message.
TEST_F(AiPanelInputTest, ClosingThePanelDeletesUnsentPicturesOfItsOwn) {
  open();
  inPutPng(inPng(12, 12, Qt::yellow));
  panel->inputBar()->pasteImage();
  ASSERT_TRUE(pendingCount(1));
  const QString pasted = json::getString(session().pendingImages().front(), "imagePath");
  panel.reset();
  EXPECT_TRUE(session().pendingImages().isEmpty());
  EXPECT_FALSE(QFile::exists(pasted));
}

// "截屏识别": the window steps aside and comes back; the capture joins the
// pending pictures. A capture the user ends without a picture says nothing was
// taken; one that cannot run says why.
TEST_F(AiPanelInputTest, TheScreenCaptureMinimisesRestoresAndAttaches) {
  open();
  const QString source = QDir(dir.path()).filePath(QStringLiteral("screen.png"));
  QFile sourceFile(source);
  ASSERT_TRUE(sourceFile.open(QIODevice::WriteOnly));
  sourceFile.write(inPng(80, 60, Qt::magenta));
  sourceFile.close();
  // A tool whose interpreter is missing is found but cannot start.
  const QString broken = QDir(dir.path()).filePath(QStringLiteral("broken-capture"));
  QFile brokenFile(broken);
  ASSERT_TRUE(brokenFile.open(QIODevice::WriteOnly));
  brokenFile.write("#!/nonexistent/interpreter\n");
  brokenFile.close();
  ASSERT_TRUE(brokenFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  auto& ocr = engine->get<OcrManager>();
  auto& feedback = engine->get<AdaptiveOperationFeedback>();

  struct Case {
    QList<QStringList> commands;
    QString toast;  // the whole text, or its start when it ends in "…"
  };
  const QList<Case> failures = {
      {{}, inText("截屏失败: 没有可用的截图工具")},
      {{{QStringLiteral("oruvelia-no-such-capture-tool"), QStringLiteral("%1")}},
       inText("截屏失败: 没有可用的截图工具，请安装 oruvelia-no-such-capture-tool 之一")},
      {{{broken, QStringLiteral("%1")}}, inText("截屏失败: 无法启动 ") + broken + inText("：…")},
      // A tool that fails without a file (no display, no desktop service) says why, not "未截取到图片".
      {{{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo 'Unable to open display' >&2; exit 1")}},
       inText("截屏失败: sh 未能截屏：Unable to open display")},
      {{{QStringLiteral("false"), QStringLiteral("%1")}}, inText("截屏失败: false 未能截屏（退出码 1）")},
      // The user cancels: the tool ends well without a file.
      {{{QStringLiteral("true")}}, inText("未截取到图片")},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.toast.toStdString());
    feedback.dismiss();
    ocr.captureCommands = c.commands;
    panel->inputBar()->captureScreen();
    const bool prefix = c.toast.endsWith(u'…');
    const QString expected = prefix ? c.toast.chopped(1) : c.toast;
    ASSERT_TRUE(waitUntil(
        [&] { return prefix ? feedback.currentMessage().startsWith(expected) : feedback.currentMessage() == expected; },
        20000))
        << feedback.currentMessage().toStdString();
    EXPECT_FALSE(panel->isMinimized());
    EXPECT_TRUE(session().pendingImages().isEmpty());
    if (c.commands.size() == 1 && c.commands.first().first() == QLatin1String("oruvelia-no-such-capture-tool"))
      saveScreenshot(panel->grab(), QStringLiteral("ai/panel_capture_cannot_run"));
  }

  ocr.captureCommands = {{QStringLiteral("cp"), source, QStringLiteral("%1")}};
  panel->inputBar()->captureScreen();
  EXPECT_TRUE(panel->isMinimized());
  ASSERT_TRUE(waitUntil([&] { return session().pendingImages().size() == 1; }, 10000));
  EXPECT_FALSE(panel->isMinimized()) << "the window is back";
  const Json entry = session().pendingImages().front();
  EXPECT_EQ(entry["isTemp"], true);
  EXPECT_EQ(entry["imageWidth"], 80);
  EXPECT_TRUE(QFileInfo(json::getString(entry, "imagePath")).fileName().startsWith(QStringLiteral("ai_ocr_capture_")));
}

// "本地图片" asks the desktop's chooser through the portal, as every file dialog of the app
// does, and the chosen file itself joins the pending pictures.
TEST_F(AiPanelInputTest, TheLocalPictureEntryOpensTheDesktopsChooser) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  FakeFileChooserPortal portal(bus.connect(QStringLiteral("portal")));
  engine->get<FileDialogs>().setPortalBus(bus.connect(QStringLiteral("app")));
  const QString own = QDir(dir.path()).filePath(QStringLiteral("photo.png"));
  QFile file(own);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(inPng(64, 48, Qt::green));
  file.close();
  portal.answer = own;
  open();
  QAction* pick = inMenuEntry(panel->inputBar(), inText("本地图片"));
  ASSERT_NE(pick, nullptr);
  pick->trigger();
  ASSERT_TRUE(pendingCount(1));
  EXPECT_EQ(portal.method, QStringLiteral("OpenFile"));
  EXPECT_EQ(portal.title, inText("选择图片"));
  const Json entry = session().pendingImages().front();
  EXPECT_EQ(json::getString(entry, "imagePath"), own);
  EXPECT_EQ(entry["isTemp"], false);
  EXPECT_EQ(entry["imageWidth"], 64);
  EXPECT_TRUE(QFile::exists(own));
}

// Without a portal Qt's chooser opens over the app's window, not inside the panel: the panel, a
// popup, closes at the first click beside it, and the chooser stays; the chosen picture opens
// the panel again.
TEST_F(AiPanelInputTest, TheLocalPictureChooserOutlivesThePanelAndOpensItAgain) {
  engine->get<FileDialogs>().usePortal(false);
  const QString own = QDir(dir.path()).filePath(QStringLiteral("photo.png"));
  QFile file(own);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(inPng(30, 20, Qt::blue));
  file.close();
  QWidget window;
  window.resize(1024, 768);
  window.show();
  auto* content = new AIPlannerPopover(*engine);
  const QPointer<AIPlannerPopover> inPopover(content);
  const QPointer<OvAnchoredPopover> popover =
      new OvAnchoredPopover(*engine, &window, content, OvAnchoredPopover::Options{.width = 480, .height = 600});
  popover->popup();
  drainEvents();
  QAction* pick = inMenuEntry(content->inputBar(), inText("本地图片"));
  ASSERT_NE(pick, nullptr);
  pick->trigger();
  const QPointer<QFileDialog> chooser = engine->get<FileDialogs>().openQtDialog();
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->parentWidget(), &window);

  if (popover) popover->close();  // as the first click beside it does
  ASSERT_TRUE(waitUntil([&] { return !inPopover; }));
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(chooser->isVisible());
  auto& entry = engine->get<AiFloatingButton>();
  EXPECT_FALSE(entry.isPopoverOpen());
  Q_EMIT chooser->fileSelected(own);  // the user's choice, as the chooser gives it
  ASSERT_TRUE(pendingCount(1));
  EXPECT_TRUE(entry.isPopoverOpen());
  EXPECT_EQ(json::getString(session().pendingImages().front(), "imagePath"), own);
}

// Pressing a chip shows its picture in a dialog that a click beside it closes.
TEST_F(AiPanelInputTest, AChipShowsItsPicture) {
  open();
  const QString own = QDir(dir.path()).filePath(QStringLiteral("photo.png"));
  QFile file(own);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(inPng(200, 100, Qt::cyan));
  file.close();
  session().addPickedImage(own, false);
  ASSERT_TRUE(pendingCount(1));
  QApplication::processEvents();
  OvModalDialog* dialog = panel->pendingImages()->preview(0);
  ASSERT_NE(dialog, nullptr);
  auto* view = dialog->findChild<AiImagePreview*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->sizeHint(), QSize(200, 100));
  EXPECT_TRUE(dialog->isDismissible());
  dialog->dismiss();
  EXPECT_TRUE(waitUntil([&] { return panel->findChild<AiImagePreview*>() == nullptr; }));
}

// The chip row above the input bar, light and dark.
TEST_F(AiPanelInputTest, TheChipRowLightAndDark) {
  const QString own = QDir(dir.path()).filePath(QStringLiteral("shot.png"));
  QFile file(own);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(inPng(120, 80, Qt::darkCyan));
  file.close();
  for (const bool dark : {false, true}) {
    engine->get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !engine->get<ThemeProvider>().isChangingTheme(); }));
    reopen();
    session().addPickedImage(own, false);
    session().addPickedImage(own, false);
    ASSERT_TRUE(pendingCount(2));
    panel->input()->setPlainText(inText("这两张图里的日程帮我整理一下"));
    QApplication::processEvents();
    EXPECT_EQ(chipCloses().size(), 2);
    saveScreenshot(panel->grab(), dark ? QStringLiteral("ai/panel_image_chips-dark") : QStringLiteral("ai/panel_image_chips-light"));
  }
  EXPECT_TRUE(QFile::exists(own));
}

// More chips than the row holds: the row scrolls sideways by its arrows and the last chip,
// with its close mark, comes into view.
TEST_F(AiPanelInputTest, AFullChipRowScrollsToItsLastChip) {
  const QString own = QDir(dir.path()).filePath(QStringLiteral("many.png"));
  QFile file(own);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(inPng(40, 40, Qt::darkCyan));
  file.close();
  reopen();
  for (int i = 0; i < 8; ++i) session().addPickedImage(own, false);
  ASSERT_TRUE(pendingCount(8));
  auto* scroller = panel->pendingImages()->findChild<AiSideScroller*>(QStringLiteral("ai_pending_images_scroller"));
  ASSERT_NE(scroller, nullptr);
  ASSERT_TRUE(waitUntil([&] { return chipCloses().size() == 8 && scroller->canScrollRight(); }))
      << chipCloses().size() << " chips, bar max " << scroller->area()->horizontalScrollBar()->maximum() << ", content "
      << scroller->area()->widget()->width() << ", viewport " << scroller->area()->viewport()->width();
  EXPECT_FALSE(scroller->canScrollLeft());
  QToolButton* last = chipCloses().last();
  const auto inView = [&](QWidget* w) {
    const QRect r(w->mapTo(scroller->area()->viewport(), QPoint(0, 0)), w->size());
    return scroller->area()->viewport()->rect().contains(r);
  };
  EXPECT_FALSE(inView(last));
  for (int step = 0; step < 10 && scroller->canScrollRight(); ++step) {
    scroller->scrollStep(1);
    QTest::qWait(300);
  }
  EXPECT_FALSE(scroller->canScrollRight());
  EXPECT_TRUE(scroller->canScrollLeft());
  EXPECT_TRUE(inView(last));
}

// A picture offer the panel closes over, unanswered, leaves no file behind.
TEST_F(AiPanelInputTest, AnUnansweredPictureOfferLeavesNoFile) {
  watch(true, false);
  inPutPng(inPng(16, 16, Qt::gray));
  open();
  ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
  ASSERT_EQ(tempFiles("clipboard_image_").size(), 1);
  panel.reset();
  EXPECT_TRUE(tempFiles("clipboard_image_").isEmpty());
  EXPECT_TRUE(session().pendingImages().isEmpty());
}

// A text handed in to an open panel replaces the input with the caret at its end, wherever the
// caret stood; the bar's buttons take a finger's touch area.
TEST_F(AiPanelInputTest, AHandedInTextPutsTheCaretAtItsEndAndTheButtonsAreLargeEnough) {
  open();
  QTest::keyClicks(panel->input(), QStringLiteral("abc"));
  QTextCursor start = panel->input()->textCursor();
  start.setPosition(1);
  panel->input()->setTextCursor(start);
  const QString handed = inText("明天下午三点开会");
  session().applyInitialPayload({}, handed);
  drainEvents();
  EXPECT_EQ(panel->input()->toPlainText(), handed);
  EXPECT_EQ(panel->input()->textCursor().position(), handed.size());
  EXPECT_FALSE(panel->input()->textCursor().hasSelection());
  for (const char* name : {"ai_voice", "ai_image", "ai_send"}) {
    auto* button = panel->inputBar()->findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_GE(button->width(), 44) << name;
    EXPECT_GE(button->height(), 44) << name;
  }
}

// The question's lines stand one and a half times the font's line height apart:
// the field grows by that much a line up to three lines, and a fourth scrolls.
TEST_F(AiPanelInputTest, TheQuestionsLinesAreOneAndAHalfHighAndAFourthScrolls) {
  open();
  AiPanelInputEdit* input = panel->input();
  const auto heightWith = [&](int lines) {
    QStringList rows;
    for (int i = 0; i < lines; ++i) rows << inText("第") + QString::number(i + 1) + inText("行");
    session().setInputText(rows.join(u'\n'));
    drainEvents();
    return input->height();
  };
  const int one = heightWith(1), two = heightWith(2), three = heightWith(3), four = heightWith(4);
  EXPECT_NEAR(two - one, QFontMetricsF(input->font()).height() * 1.5, 2);
  EXPECT_NEAR(three - two, two - one, 1);
  EXPECT_EQ(four, three);
  EXPECT_GT(input->verticalScrollBar()->maximum(), 0);
  for (QTextBlock b = input->document()->begin(); b.isValid(); b = b.next())
    EXPECT_EQ(b.blockFormat().lineHeight(), 150.0);
  heightWith(3);
  EXPECT_EQ(input->verticalScrollBar()->maximum(), 0);
  saveScreenshot(panel->inputBar()->grab(), QStringLiteral("ai/input_three_lines"));
}

// The picture menu is the 160-by-100 popover of its two entries (it took
// whatever height its entries asked for), both entries inside it.
TEST_F(AiPanelInputTest, ThePictureMenuIsAPopoverOf160By100) {
  open();
  auto* menu = panel->inputBar()->findChild<QMenu*>(QStringLiteral("ai_image_menu"));
  ASSERT_NE(menu, nullptr);
  // (Without a service origin the bar is off; the menu is shown as its button shows it.)
  menu->popup(panel->inputBar()->mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
  EXPECT_EQ(menu->size(), QSize(160, 100));
  for (const QString& text : {inText("截屏识别"), inText("本地图片")}) {
    QAction* entry = inMenuEntry(panel->inputBar(), text);
    ASSERT_NE(entry, nullptr);
    const QRect at = menu->actionGeometry(entry);
    EXPECT_TRUE(menu->rect().contains(at)) << text.toStdString();
  }
  saveScreenshot(menu->grab(), QStringLiteral("ai/picture_menu"));
  menu->close();
}
