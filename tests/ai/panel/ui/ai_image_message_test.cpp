// Pictures the user sent, in the conversation (offscreen): drawn from their
// files at most 220 wide, read at most 440 wide, with the reading mark while
// their text is recognised, and shown whole when pressed.

#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_image_message.h"
#include "ai/panel/ui/ai_message_list_view.h"
#include "ai/panel/ui/ai_message_row.h"
#include "ai/panel/ui/ai_panel_screen_world.h"
#include "ai/panel/ui/ai_pending_images.h"
#include "ai/panel/ui/ai_planner_popover.h"
#include "common/ui/common_dialog.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "user/user_manager.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

struct ImageMessageWorld : AiPanelScreenWorld {
  // A PNG file of `size` in one colour; its path.
  QString picture(const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(dir.path()).filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  AIChatMessagePtr message(Json extra) {
    return session().memory().makeMessage(MessageType::image, {}, true, false, std::move(extra));
  }
};

AiImageMessageView* imgView(QWidget* row) { return row->findChild<AiImageMessageView*>(); }

}  // namespace

TEST(AiImageMessageTest, APictureTakesItsWidthUpTo220AndIsReadAtMost440Wide) {
  ImageMessageWorld world;
  const struct {
    const char* name;
    QSize file;
    bool withWidth;
    QSize shown;
    int readWidth;
  } cases[] = {
      {"wide.png", {600, 300}, true, {220, 110}, 440},
      {"small.png", {150, 100}, true, {150, 100}, 150},
      {"square.png", {300, 300}, false, {220, 220}, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = world.picture(QString::fromLatin1(c.name), c.file, Qt::darkCyan);
    Json extra{{"imagePath", path.toStdString()}};
    if (c.withWidth) {
      extra["imageWidth"] = c.file.width();
      extra["imageHeight"] = c.file.height();
    }
    AiMessageRow row(*world.engine, world.message(extra), 400, {});
    AiImageMessageView* view = imgView(&row);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), c.shown);
    EXPECT_EQ(row.heightForWidth(400), c.shown.height());
    ASSERT_TRUE(waitUntil([&] { return !view->picture().isNull(); }, 10000));
    EXPECT_EQ(view->picture().width(), c.readWidth);
    // Drawn from the file, with rounded corners.
    const QImage drawn = view->grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), QColor(Qt::darkCyan));
    EXPECT_NE(QColor(drawn.pixel(0, 0)), QColor(Qt::darkCyan));
    // A row made again (scrolled back into view) has it at once.
    AiMessageRow again(*world.engine, world.message(extra), 400, {});
    EXPECT_FALSE(imgView(&again)->picture().isNull());
  }
  // Without a file's path nothing is shown; an unreadable file keeps its box empty.
  AiMessageRow none(*world.engine, world.message(Json{{"imageWidth", 100}}), 400, {});
  EXPECT_EQ(imgView(&none), nullptr);
  EXPECT_EQ(none.heightForWidth(400), 0);
  AiMessageRow missing(*world.engine, world.message(Json{{"imagePath", "/nonexistent/x.png"}, {"imageWidth", 0}}), 400, {});
  ASSERT_NE(imgView(&missing), nullptr);
  bool read = false;
  QObject::connect(imgView(&missing), &AiImageMessageView::pictureReady, [&] { read = true; });
  EXPECT_EQ(imgView(&missing)->width(), 220);
  ASSERT_TRUE(waitUntil([&] { return read; }, 10000));
  EXPECT_TRUE(imgView(&missing)->picture().isNull());
}

TEST(AiImageMessageTest, TheReadingMarkStandsBeforeThePictureWhileItsTextIsRecognised) {
  ImageMessageWorld world;
  const QString path = world.picture(QStringLiteral("shot.png"), {400, 200}, Qt::darkYellow);
  for (const bool recognizing : {true, false}) {
    SCOPED_TRACE(recognizing);
    AiMessageRow row(*world.engine,
                     world.message(Json{{"imagePath", path.toStdString()}, {"imageWidth", 400}, {"imageHeight", 200},
                                        {"recognizing", recognizing}}),
                     400, {});
    row.resize(400, row.heightForWidth(400));
    auto* mark = row.findChild<QWidget*>(QStringLiteral("ai_image_recognizing"));
    ASSERT_EQ(mark != nullptr, recognizing);
    if (!mark) continue;
    EXPECT_EQ(mark->size(), QSize(18, 18));
    row.layout()->activate();
    EXPECT_EQ(imgView(&row)->geometry().left() - mark->geometry().right() - 1, 8);
    EXPECT_EQ(imgView(&row)->geometry().right(), 399) << "the user's picture stands at the right";
  }
}

// A voice message: the same mark while the recording is recognised, and
// "语音消息" in place of the player when it has no file.
TEST(AiImageMessageTest, AVoiceMessageShowsItsReadingMarkAndItsPlaceholder) {
  ImageMessageWorld world;
  for (const bool recognizing : {true, false}) {
    SCOPED_TRACE(recognizing);
    const AIChatMessagePtr voice = world.session().memory().makeMessage(
        MessageType::voice, {}, true, false, Json{{"duration", 3}, {"recognizing", recognizing}});
    AiMessageRow row(*world.engine, voice, 400, {});
    row.resize(400, row.heightForWidth(400));
    auto* mark = row.findChild<QWidget*>(QStringLiteral("ai_voice_recognizing"));
    ASSERT_EQ(mark != nullptr, recognizing);
    auto* placeholder = row.findChild<QLabel*>(QStringLiteral("ai_voice_placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), QString::fromUtf8("语音消息"));
    if (!mark) continue;
    EXPECT_EQ(mark->size(), QSize(18, 18));
    row.layout()->activate();
    EXPECT_EQ(placeholder->geometry().left() - mark->geometry().right() - 1, 8);
  }
}

// In the panel: the conversation's picture row, pressed, shows the whole picture.
TEST(AiImageMessageTest, ThePanelShowsASentPictureAndAPressShowsItWhole) {
  ImageMessageWorld world;
  world.engine->get<UserManager>().currentUser = UserInfo{.id = 9};
  const QString path = world.picture(QStringLiteral("receipt.png"), {640, 480}, QColor(0x33, 0x99, 0x66));
  AIPlannerPopover panel(*world.engine);
  panel.resize(480, 640);
  panel.show();
  auto& memory = world.session().memory();
  const AIChatMessagePtr sent = world.message(
      Json{{"imagePath", path.toStdString()}, {"imageWidth", 640}, {"imageHeight", 480}, {"isTemp", false}});
  memory.addMessage(sent);
  memory.addMessage(memory.makeMessage(MessageType::text, QString::fromUtf8("图里是一张收据。"), false));
  ASSERT_TRUE(waitUntil([&] { return panel.messageList()->rowWidget(sent->id) != nullptr; }));
  AiImageMessageView* view = imgView(panel.messageList()->rowWidget(sent->id));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size(), QSize(220, 165));
  ASSERT_TRUE(waitUntil([&] { return !view->picture().isNull(); }, 10000));
  drainEvents(50);
  saveScreenshot(panel.grab(), QStringLiteral("ai/panel_sent_picture"));

  const QPointF at(view->width() / 2.0, view->height() / 2.0);
  QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(view, &release);
  auto* preview = panel.window()->findChild<AiImagePreview*>();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->sizeHint(), QSize(640, 480)) << "the whole picture, not the copy read for the row";
  auto* dialog = qobject_cast<OvModalDialog*>(preview->parentWidget());
  for (QWidget* w = preview; w && !dialog; w = w->parentWidget()) dialog = qobject_cast<OvModalDialog*>(w);
  ASSERT_NE(dialog, nullptr);
  dialog->dismiss();
  EXPECT_TRUE(waitUntil([&] { return panel.findChild<AiImagePreview*>() == nullptr; }));
  EXPECT_TRUE(QFile::exists(path)) << "the user's own file stays";
}
