// The assistant panel on screen (offscreen): its two faces, the input's keys,
// the welcome cards and chips, and the message list over the engine's
// conversation.

#include "ai/entry/ai_floating_button.h"
#include "ai/panel/ai_message_list_layout.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ai_welcome_examples.h"
#include "ai/panel/ui/ai_answer_views.h"
#include "ai/panel/ui/ai_chat_bubble.h"
#include "ai/panel/ui/ai_message_list_view.h"
#include "ai/panel/ui/ai_message_row.h"
#include "ai/panel/ui/ai_panel_screen_world.h"
#include "ai/panel/ui/ai_planner_popover.h"
#include "ai/service/ai_error.h"
#include "app/theme/theme_provider.h"
#include "calendar/holiday/holiday_item.h"
#include "common/material_icon_table.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "wiring/assistant_install.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>

#include "common/ui/ov_app_bar_action_button.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

QString popText(const char* s) { return QString::fromUtf8(s); }

void popKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
}

AIChatMessagePtr popMessage(MessageType type, const QString& text, bool isUser, Json extra = Json()) {
  auto m = std::make_shared<AIChatMessage>();
  m->type = type;
  m->text = text;
  m->isUser = isUser;
  m->extra = std::move(extra);
  return m;
}

}  // namespace

class AiPlannerPopoverTest : public ::testing::Test, public AiPanelScreenWorld {
 public:
  void SetUp() override {
    engine->get<UserManager>().currentUser = UserInfo{.id = 9};
    engine->get<UserManager>().token = popText("session-token-9");
    offerService();
    panel = std::make_unique<AIPlannerPopover>(*engine);
    panel->resize(480, 640);
    panel->show();
  }
  QStackedWidget* faces() { return panel->findChild<QStackedWidget*>(); }
  void shoot(const char* name) {
    QApplication::processEvents();
    saveScreenshot(panel->grab(), QStringLiteral("ai/") + QLatin1String(name));
  }

  std::unique_ptr<AIPlannerPopover> panel;
};

TEST_F(AiPlannerPopoverTest, TheWelcomeFaceOffersCardsAndChipsThatOnlyFillTheInput) {
  EXPECT_EQ(faces()->currentIndex(), 0);
  const auto cards = panel->findChildren<QPushButton*>(QStringLiteral("ai_capability_card"));
  ASSERT_EQ(cards.size(), 28);
  shoot("panel_welcome");

  cards[3]->click();  // 记个行程
  EXPECT_EQ(panel->input()->toPlainText(), popText("明天下午3点开会，帮我记一下"));
  EXPECT_EQ(session().inputText(), popText("明天下午3点开会，帮我记一下"));
  const auto chips = panel->findChildren<QPushButton*>(QStringLiteral("ai_quick_chip"));
  ASSERT_EQ(chips.size(), 8);
  chips[0]->click();
  EXPECT_EQ(panel->input()->toPlainText(), popText("今天都给我排了什么？"));
  EXPECT_TRUE(session().memory().messages().isEmpty());  // nothing was sent
  EXPECT_EQ(faces()->currentIndex(), 0);
}

// The greeting leads with the app's logo, 42 × 42 with rounded corners, and ends on the desktop
// with the assistant's settings, which close the panel to open the settings there.
TEST_F(AiPlannerPopoverTest, TheGreetingShowsTheLogoAndTheSettingsButton) {
  auto* logo = panel->findChild<QLabel*>(QStringLiteral("ai_welcome_logo"));
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->size(), QSize(42, 42));
  const QImage image = logo->pixmap().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // a rounded corner
  EXPECT_GT(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 0);
  auto* settings = panel->findChild<QAbstractButton*>(QStringLiteral("ai_welcome_settings"));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->toolTip(), popText("智能设置"));
  auto& entry = engine->get<AiFloatingButton>();
  entry.showAIPopover();
  ASSERT_TRUE(entry.isPopoverOpen());
  settings->click();
  EXPECT_FALSE(entry.isPopoverOpen());
}

TEST_F(AiPlannerPopoverTest, EnterSendsAndTheOtherEntersBreakTheLine) {
  panel->input()->setFocus();
  panel->input()->setPlainText(popText("明天下午开会"));
  panel->input()->moveCursor(QTextCursor::End);
  popKey(panel->input(), Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
  popKey(panel->input(), Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
  popKey(panel->input(), Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
  EXPECT_TRUE(session().memory().messages().isEmpty());
  EXPECT_EQ(panel->input()->toPlainText().count(QLatin1Char('\n')), 3);

  // Enter sends: the typed text and the service's answer (here its failure) show.
  panel->input()->setPlainText(popText("明天下午开会"));
  popKey(panel->input(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_TRUE(waitUntil([&] { return session().memory().messages().size() == 2 && !session().isSending(); }));
  const auto& messages = session().memory().messages();
  EXPECT_TRUE(messages[0]->isUser);
  EXPECT_EQ(messages[0]->text, popText("明天下午开会"));
  EXPECT_EQ(messages[1]->text, popText("网络连接异常，请检查网络后重试。"));
  EXPECT_EQ(faces()->currentIndex(), 1);
  EXPECT_TRUE(panel->input()->toPlainText().isEmpty());
  QApplication::processEvents();
  // Both rows are on screen with their texts.
  QStringList shown;
  for (QLabel* l : panel->messageList()->findChildren<QLabel*>()) {
    QTextDocument read;  // a message's text is shown through markup that keeps it as written
    if (l->textFormat() == Qt::RichText) read.setHtml(l->text());
    shown << (l->textFormat() == Qt::RichText ? read.toPlainText() : l->text());
  }
  EXPECT_TRUE(shown.contains(popText("明天下午开会")));
  EXPECT_TRUE(shown.contains(popText("网络连接异常，请检查网络后重试。")));
  shoot("panel_conversation");
}

// Without an AI origin the panel says so over an input bar that takes nothing.
TEST_F(AiPlannerPopoverTest, WithoutAnOriginTheLineShowsOverAnInputBarThatIsOff) {
  EXPECT_FALSE(panel->findChild<QLabel*>(QStringLiteral("ai_not_configured")));
  EXPECT_TRUE(panel->inputBar()->isEnabled());
  panel.reset();
  session().serviceConfig.baseUrl.clear();
  panel = std::make_unique<AIPlannerPopover>(*engine);
  panel->resize(480, 640);
  panel->show();
  auto* line = panel->findChild<QLabel*>(QStringLiteral("ai_not_configured"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text(), AiError::notConfiguredText());
  EXPECT_TRUE(line->isVisibleTo(panel.get()));
  EXPECT_FALSE(panel->inputBar()->isEnabled());
  panel->input()->setFocus();
  QTest::keyClicks(panel->input(), QStringLiteral("meeting at three"));
  popKey(panel->input(), Qt::Key_Return);
  drainEvents();
  EXPECT_TRUE(panel->input()->toPlainText().isEmpty()) << "the input takes nothing";
  EXPECT_TRUE(session().memory().messages().isEmpty()) << "nothing is sent";
  EXPECT_EQ(faces()->currentIndex(), 0);
  shoot("panel_not_configured");

  // The conversation's header: the logo, "嗨，我是小澜" over "内容由 AI 生成", and its two controls.
  auto* logo = panel->findChild<QLabel*>(QStringLiteral("ai_header_logo"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->size(), QSize(36, 36));
  EXPECT_FALSE(logo->pixmap().isNull());
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("ai_header_title"))->text(), QString::fromUtf8("嗨，我是小澜"));
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("ai_header_note"))->text(), QString::fromUtf8("内容由 AI 生成"));
  // Both are the round icon buttons of title bars (they were plain tool buttons, square
  // on hover and unnamed for a screen reader), a 20-point icon in 40.
  auto* report = panel->findChild<OvAppBarActionButton*>(QStringLiteral("ai_report"));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->buttonSize(), QSize(40, 40));
  EXPECT_EQ(report->accessibleName(), QString::fromUtf8("反馈不当内容"));

  // The clear control brings the welcome face back.
  auto* clear = panel->findChild<OvAppBarActionButton*>(QStringLiteral("ai_clear_chat"));
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->buttonSize(), QSize(40, 40));
  EXPECT_EQ(clear->accessibleName(), QString::fromUtf8("清空对话"));
  QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
  EXPECT_TRUE(session().memory().messages().isEmpty());
  EXPECT_EQ(faces()->currentIndex(), 0);
}

TEST_F(AiPlannerPopoverTest, ALongChatMakesRowsOnlyInViewAndStreamedPiecesReplaceOneRow) {
  auto& memory = session().memory();
  for (int i = 0; i < 500; ++i)
    memory.addMessage(popMessage(MessageType::text, QStringLiteral("消息 %1").arg(i), i % 2 == 0));
  QApplication::processEvents();
  auto* list = panel->messageList();
  const auto live = list->liveRowIds();
  EXPECT_GT(live.size(), 3);
  EXPECT_LT(live.size(), 60);
  EXPECT_TRUE(live.contains(memory.messages().last()->id));  // opened at its end
  EXPECT_FALSE(live.contains(memory.messages().first()->id));
  EXPECT_TRUE(list->isAtBottom());

  // A status line streams: each piece replaces the last message; the row follows.
  auto thinking = popMessage(MessageType::text, popText("正在思考"), false);
  memory.updateAiStatusMessage(thinking, false);
  QApplication::processEvents();
  ASSERT_NE(list->rowWidget(thinking->id), nullptr);
  auto streamed = popMessage(MessageType::markdown, {}, false, Json{{"markdownData", "**第一**段\n\n- 甲\n- 乙"}});
  streamed->isLoading = true;
  memory.updateAiStatusMessage(streamed, true);
  QApplication::processEvents();
  EXPECT_TRUE(list->isAtBottom());
  // The replaced row is off the screen at once; only live rows show.
  EXPECT_EQ(list->rowWidget(thinking->id), nullptr);
  int visibleRows = 0;
  for (auto* r : list->viewport()->findChildren<AiMessageRow*>(Qt::FindDirectChildrenOnly)) visibleRows += r->isVisible();
  EXPECT_EQ(visibleRows, list->liveRowIds().size());
  QWidget* row = list->rowWidget(streamed->id);
  ASSERT_NE(row, nullptr);
  auto* markdown = row->findChild<AiMarkdownBody*>(QStringLiteral("ai_markdown"));
  ASSERT_NE(markdown, nullptr);
  EXPECT_TRUE(markdown->toPlainText().contains(popText("第一")));
  EXPECT_FALSE(markdown->textInteractionFlags() & Qt::LinksAccessibleByMouse);  // links lead nowhere
  shoot("panel_long_chat");
}

TEST_F(AiPlannerPopoverTest, TheListMakesOnlyTheRowsItShowsAndAStreamedPieceMakesOne) {
  QWidget host;
  host.resize(480, 600);
  int made = 0;
  AiMessageListView list(
      [&](const AIChatMessagePtr& message, int width, QWidget* parent) -> QWidget* {
        ++made;
        return new AiMessageRow(*engine, message, width, {}, parent);
      },
      &host);
  list.resize(448, 560);
  host.show();
  QList<AIChatMessagePtr> messages;
  for (int i = 0; i < 200; ++i) {
    const QString text = QStringLiteral("明天下午**三点到五点**有空。\n\n- 14:00 周会\n- 17:30 健身 (%1)").arg(i);
    auto m = i % 2 ? popMessage(MessageType::markdown, {}, false, Json{{"markdownData", text}})
                   : popMessage(MessageType::text, QStringLiteral("第%1个问题").arg(i), true);
    m->id = quint64(i + 1);
    messages << m;
  }
  // Opened at its end: the rows made are the rows it shows, none above them.
  list.setMessages(messages);
  EXPECT_TRUE(list.isAtBottom());
  EXPECT_GT(list.liveRowIds().size(), 2);
  EXPECT_EQ(made, list.liveRowIds().size());
  EXPECT_TRUE(list.liveRowIds().contains(200));

  // Each streamed piece replaces the last message by a new one: one row is
  // made, for it, and a piece taller than the view is all the list shows.
  QString answer;
  for (int piece = 1; piece <= 3; ++piece) {
    for (int i = 0; i < 10; ++i) answer += QStringLiteral("第%1段：明天下午三点到五点有空。\n\n").arg(piece * 10 + i);
    auto streamed = popMessage(MessageType::markdown, {}, false, Json{{"markdownData", answer}});
    streamed->isLoading = true;
    streamed->id = quint64(1000 + piece);
    messages.last() = streamed;
    made = 0;
    list.setMessages(messages);
    EXPECT_EQ(made, 1) << "piece " << piece;
    EXPECT_TRUE(list.isAtBottom()) << "piece " << piece;
    EXPECT_TRUE(list.liveRowIds().contains(streamed->id)) << "piece " << piece;
  }
  EXPECT_EQ(list.liveRowIds(), QList<quint64>{1003});
}

TEST_F(AiPlannerPopoverTest, TheListGlidesToItsEndAfterASubmissionAndStaysPutOtherwise) {
  auto& memory = session().memory();
  for (int i = 0; i < 60; ++i)
    memory.addMessage(popMessage(MessageType::text, QStringLiteral("消息 %1").arg(i), i % 2 == 0));
  auto* list = panel->messageList();
  ASSERT_TRUE(waitUntil([&] { return list->isAtBottom() && list->verticalScrollBar()->maximum() > 0; }));
  QScrollBar* bar = list->verticalScrollBar();
  // The user turns the wheel (which ends the opening glide) and reads the start.
  QWheelEvent wheel(QPointF(100, 100), list->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &wheel);
  bar->setValue(0);
  // A message that no submission adds leaves the list where the user put it.
  memory.appendMessage(popMessage(MessageType::text, popText("旁注"), false));
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
  // A submission moves it to the end, through the places between.
  QList<int> seen;
  QObject::connect(bar, &QScrollBar::valueChanged, list, [&seen](int v) { seen << v; });
  panel->input()->setPlainText(popText("你好"));
  popKey(panel->input(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return seen.size() >= 4; }));
  shoot("panel_list_gliding");
  ASSERT_TRUE(waitUntil([&] { return !session().isSending() && list->isAtBottom() && !seen.isEmpty() &&
                                     seen.last() == bar->maximum(); }));
  const QSet<int> places(seen.begin(), seen.end());
  EXPECT_GE(places.size(), 4) << "an eased glide, not a jump";
  EXPECT_TRUE(list->liveRowIds().contains(memory.messages().last()->id));
  shoot("panel_list_at_end");
}

TEST_F(AiPlannerPopoverTest, RowsDrawStatusLinesBubblesAndErrorsByTheirFlags) {
  auto& memory = session().memory();
  auto loading = popMessage(MessageType::text, popText("正在查询日程..."), false);
  loading->isLoading = true;
  memory.addMessage(popMessage(MessageType::text, popText("今天有什么安排"), true, Json{{"isStatus", true}}));
  memory.addMessage(popMessage(MessageType::text, popText("已识别到需求，开始处理..."), false, Json{{"isStatus", true}}));
  memory.addMessage(popMessage(MessageType::text, popText("网络连接失败"), false, Json{{"isError", true}}));
  memory.addMessage(loading);
  QApplication::processEvents();
  auto* list = panel->messageList();
  const auto& messages = memory.messages();
  auto rowOf = [&](int i) { return list->rowWidget(messages[i]->id); };
  // isStatus on a user message has no effect: a user bubble.
  EXPECT_NE(rowOf(0)->findChild<QWidget*>(QStringLiteral("ai_user_bubble")), nullptr);
  EXPECT_NE(rowOf(1)->findChild<QLabel*>(QStringLiteral("ai_status_text")), nullptr);
  EXPECT_EQ(rowOf(1)->findChild<QWidget*>(QStringLiteral("ai_assistant_bubble")), nullptr);
  EXPECT_NE(rowOf(3)->findChild<QLabel*>(QStringLiteral("ai_status_text")), nullptr);
  // The error's retry runs the last submission again.
  auto* retry = rowOf(2)->findChild<QPushButton*>(QStringLiteral("ai_retry"));
  ASSERT_NE(retry, nullptr);
  // A refresh icon before "重试", not a glyph in its text.
  EXPECT_EQ(retry->text(), popText("重试"));
  EXPECT_FALSE(retry->icon().isNull());
  shoot("panel_rows");
  memory.setBusy(false);  // the loading line above is only drawn here, no submission runs
  panel->input()->setPlainText(popText("你好"));
  popKey(panel->input(), Qt::Key_Return);
  auto userCount = [&] {
    int n = 0;
    for (const auto& m : session().memory().messages()) n += m->isUser && m->text == popText("你好");
    return n;
  };
  ASSERT_TRUE(waitUntil([&] { return !session().isSending() && userCount() == 1; }));
  retry = list->rowWidget(session().memory().messages()[2]->id)->findChild<QPushButton*>(QStringLiteral("ai_retry"));
  ASSERT_NE(retry, nullptr);
  retry->click();
  ASSERT_TRUE(waitUntil([&] { return !session().isSending() && userCount() == 2; }));
  EXPECT_EQ(session().memory().messages().last()->text, popText("网络连接异常，请检查网络后重试。"));
}

// A text message reads as written (no markup), at 13 points, its lines 1.6 times the
// font's height apart, and its words can be selected.
TEST_F(AiPlannerPopoverTest, TextBubblesSpaceTheirLinesAtOnePointSix) {
  auto& memory = session().memory();
  const QString text = popText("第一行 <b>不是粗体</b>\n第二行\n第三行");
  memory.addMessage(popMessage(MessageType::text, text, true));
  memory.addMessage(popMessage(MessageType::text, text, false));
  QApplication::processEvents();
  for (const auto& message : memory.messages()) {
    auto* label = panel->messageList()->rowWidget(message->id)->findChild<QLabel*>(QStringLiteral("ai_text"));
    ASSERT_NE(label, nullptr);
    QTextDocument shown;
    shown.setHtml(label->text());
    EXPECT_EQ(shown.toPlainText(), text);  // nothing of it read as markup
    EXPECT_EQ(label->font().pixelSize(), 13);
    // Three lines 1.6 times the 13 px text apart (20.8 px), never closer than the font's own line.
    const double line = std::max(13 * 1.6, QFontMetricsF(label->font()).height());
    EXPECT_GE(label->heightForWidth(label->width()), int(3 * line * 0.95)) << message->isUser;
    EXPECT_LE(label->heightForWidth(label->width()), int(3 * line * 1.1) + 1) << message->isUser;
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
  }
  shoot("panel_text_line_height");
}

// The user's bubble takes at most 0.9 of the row, the assistant's all of it; each has
// its sharp corner at the bottom on its speaker's side, its own fill and a thin border.
TEST_F(AiPlannerPopoverTest, BubblesAreCappedAndCorneredByTheirSpeaker) {
  auto& memory = session().memory();
  const QString longText = QString(popText("请帮我把下周的会议都安排好，")).repeated(8);
  memory.addMessage(popMessage(MessageType::text, longText, true));
  memory.addMessage(popMessage(MessageType::text, longText, false));
  QApplication::processEvents();
  auto* list = panel->messageList();
  const auto& messages = memory.messages();
  auto* user = list->rowWidget(messages[0]->id)->findChild<AiChatBubble*>(QStringLiteral("ai_user_bubble"));
  auto* assistant = list->rowWidget(messages[1]->id)->findChild<AiChatBubble*>(QStringLiteral("ai_assistant_bubble"));
  ASSERT_TRUE(user && assistant);
  const int row = list->rowWidget(messages[0]->id)->width();
  EXPECT_LE(user->width(), int(row * 0.9));
  EXPECT_GT(user->width(), int(row * 0.8)) << "a long text fills its share";
  EXPECT_GT(assistant->width(), int(row * 0.9));
  EXPECT_LE(assistant->width(), row);
  EXPECT_EQ(AiChatBubble::maxWidth(500, true), 450);
  EXPECT_EQ(AiChatBubble::maxWidth(500, false), 500);
  shoot("panel_bubbles");
  auto& themes = engine->get<ThemeProvider>();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    const ColorScheme& s = themes.scheme();
    EXPECT_EQ(user->fill(), colorops::over(colorops::at(s.primary, dark ? 0.20 : 0.12), s.surface));
    EXPECT_EQ(user->border(), colorops::at(s.primary, 0.16));
    EXPECT_EQ(assistant->fill(), s.surface);
    EXPECT_EQ(assistant->border(), colorops::at(s.outlineVariant, dark ? 0.55 : 0.70));
    for (AiChatBubble* bubble : {user, assistant}) {
      QImage image(bubble->size(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      bubble->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
      const int w = image.width(), h = image.height();
      // Three pixels in from a corner: inside a corner of radius 4, outside one of 16.
      const int sharpX = bubble->isUser() ? w - 3 : 2, roundX = bubble->isUser() ? 2 : w - 3;
      EXPECT_EQ(qAlpha(image.pixel(sharpX, h - 3)), 255) << "the speaker's corner is sharp";
      EXPECT_EQ(qAlpha(image.pixel(roundX, h - 3)), 0) << "the other bottom corner is round";
      EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
      EXPECT_EQ(qAlpha(image.pixel(w - 3, 2)), 0);
      const QColor middle(image.pixel(w / 2, h / 2)), fill = bubble->fill();
      EXPECT_NEAR(middle.red(), fill.red(), 1);
      EXPECT_NEAR(middle.green(), fill.green(), 1);
      EXPECT_NEAR(middle.blue(), fill.blue(), 1);
    }
  }
}

// A status line: the spinner (primary) while loading, then a faded tick, 8 before a
// 12-point text in the faded colour at a line height of 1.5.
TEST_F(AiPlannerPopoverTest, StatusLinesShowTheirMarkEightBeforeTwelvePointText) {
  auto& memory = session().memory();
  memory.addMessage(popMessage(MessageType::text, popText("已识别到需求，开始处理..."), false, Json{{"isStatus", true}}));
  QApplication::processEvents();
  QWidget* row = panel->messageList()->rowWidget(memory.messages()[0]->id);
  auto* text = row->findChild<QLabel*>(QStringLiteral("ai_status_text"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->font(), engine->get<ThemeProvider>().font(12));
  QWidget* mark = nullptr;
  for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != text && child->isVisible()) mark = child;
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->width(), 16);
  EXPECT_EQ(text->geometry().left() - mark->geometry().right() - 1, 8);
  // At a line height of 1.5: one line is 1.5 times the 12 px text (never less than the font's own line).
  EXPECT_GE(text->height(), int(std::max(12 * 1.5, QFontMetricsF(text->font()).height())) - 1);
  EXPECT_EQ(text->geometry().top(), mark->geometry().top()) << "the mark stays at the top";
}

// A press anywhere in the message area takes the focus from the input: on the
// welcome face, the chat header, a bubble or the list's empty space.
TEST_F(AiPlannerPopoverTest, APressInTheMessageAreaTakesTheFocusFromTheInput) {
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
  const auto pressAt = [&](QWidget* target, QPoint at) {
    SCOPED_TRACE(target->objectName().toStdString());
    panel->input()->setFocus();
    ASSERT_TRUE(panel->input()->hasFocus());
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(panel->input()->hasFocus());
  };
  auto* welcome = panel->findChild<QWidget*>(QStringLiteral("ai_welcome"));
  ASSERT_TRUE(welcome && welcome->isVisible());
  pressAt(welcome, QPoint(welcome->width() / 2, welcome->height() - 4));

  auto& memory = session().memory();
  memory.addMessage(popMessage(MessageType::text, popText("今天有什么安排"), true));
  memory.addMessage(popMessage(MessageType::text, popText("今天没有安排。"), false));
  QApplication::processEvents();
  auto* title = panel->findChild<QLabel*>(QStringLiteral("ai_header_title"));
  ASSERT_TRUE(title && title->isVisible());
  pressAt(title, QPoint(2, title->height() / 2));
  auto* list = panel->messageList();
  QWidget* bubble = list->rowWidget(memory.messages()[1]->id)->findChild<AiChatBubble*>();
  ASSERT_TRUE(bubble);
  pressAt(bubble, QPoint(4, bubble->height() - 4));
  pressAt(list->viewport(), QPoint(4, list->viewport()->height() - 4));
}

// Without a screen to anchor a panel at, nothing opens and nothing is handed in:
// only the log line says why; voice input does not start either.
TEST(AiPanelEntryTest, WithoutAHomePageNothingOpensAndOnlyTheLogSaysSo) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{.dataDir = dir.path()});
  installAssistant(engine);
  auto& entry = engine.get<AiFloatingButton>();
  int voiceAsked = 0;
  QObject::connect(&engine.get<AiPanelSession>(), &AiPanelSession::voiceInputRequested, [&] { ++voiceAsked; });
  testing::internal::CaptureStdout();
  entry.showAIPopover(popText("你好"));
  entry.showVoiceInput();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(entry.isPopoverOpen());
  EXPECT_TRUE(std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                           [](QWidget* w) { return w->objectName() == QLatin1String("ai_panel_popover"); }));
  EXPECT_TRUE(engine.get<AiPanelSession>().inputText().isEmpty()) << "nothing handed in";
  EXPECT_EQ(voiceAsked, 0);
  EXPECT_NE(out.find("showAIPopover: no context (anchor not mounted yet)"), std::string::npos) << out;
  EXPECT_EQ(out.find("showAIPopover: 你好"), std::string::npos) << out;
}

TEST(AiMessageListLayoutTest, RowsStandTwelveApartWithEightBelowTheLast) {
  const QList<int> heights = {30, 50, 20};
  const auto layout = AiMessageListLayout::layOut(heights);
  EXPECT_EQ(layout.tops, (QList<int>{0, 42, 104}));
  EXPECT_EQ(layout.contentHeight, 104 + 20 + 8);
  EXPECT_EQ(AiMessageListLayout::layOut({}).contentHeight, 0);
  struct Case {
    int top, height;
    std::pair<qsizetype, qsizetype> rows;
  };
  for (const Case& c : {Case{0, 10, {0, 1}}, Case{30, 12, {1, 1}}, Case{29, 14, {0, 2}}, Case{100, 100, {2, 3}},
                        Case{200, 50, {3, 3}}})
    EXPECT_EQ(layout.rowsInView(heights, c.top, c.height), c.rows) << c.top << "+" << c.height;
  EXPECT_EQ(layout.rowAt(heights, 35), -1);  // in a gap
  EXPECT_EQ(layout.rowAt(heights, 91), 1);
  EXPECT_EQ(layout.rowAt(heights, 124), -1);
}

// Each capability card leads with the icon its table describes, drawn from the app's set.
TEST(AiWelcomeExamplesTest, TheCardsCarryTheIconsTheirTableDescribes) {
  const std::pair<const char*, const char*> expected[] = {
      {"旅行规划", "flight"},          {"拼假攻略", "casino_outlined"},   // dice
      {"出行天气", "wb_sunny_outlined"}, {"记个行程", "edit_calendar_outlined"},  // calendar with pencil
      {"今天有啥事", "manage_search"},  {"改个时间", "edit_outlined"},
      {"添加待办", "add_task"},         // task with plus
      {"时间复盘", "bar_chart"},        {"先做哪个", "lightbulb_outline"},
      {"哪天有空", "hourglass_empty"},  {"日程撞车", "bolt"},
      {"任务拆解", "checklist_rtl"},    {"提取待办", "assignment_turned_in_outlined"},  // document with a tick
      {"出差清单", "business_center_outlined"},
      {"记一笔", "directions_run"},     {"过了多久", "history"},
      {"加个提醒", "notifications_active_outlined"},  // ringing bell
      {"快过生日", "cake_outlined"},    {"纪念日", "favorite_border"},
      {"倒数日", "timer_outlined"},     {"添加生日", "person_add_outlined"},  // person with plus
      {"调休安排", "event_repeat_outlined"},  // calendar with repeat arrows
      {"节日日期", "event_note_outlined"}, {"老黄历", "menu_book_outlined"},
      {"农历转换", "swap_horiz"},       {"统计工作日", "date_range"},
      {"日期推算", "calculate"},        {"查询课表", "school_outlined"},
  };
  const auto cards = AiWelcomeExamples::forHolidays({}, {}, DateTime::local(2025, 1, 1)).capabilityCards();
  ASSERT_EQ(cards.size(), std::size(expected));
  for (qsizetype i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i].title, QString::fromUtf8(expected[i].first)) << i;
    EXPECT_EQ(cards[i].icon, QString::fromUtf8(expected[i].second)) << expected[i].first;
    EXPECT_TRUE(findMaterialIcon(cards[i].icon).has_value()) << cards[i].icon.toStdString();
  }
}

TEST(AiWelcomeExamplesTest, TheNextHolidayNamesTheExamples) {
  auto holiday = [](const char* name, const char* shortName) {
    HolidayItem h;
    h.name = QString::fromUtf8(name);
    h.shortName = QString::fromUtf8(shortName);
    h.enable = true;
    return h;
  };
  const std::vector<HolidayItem> holidays = {holiday("劳动节", "五一"), holiday("中秋节", "中秋"),
                                             holiday("国庆节", "十一"), holiday("植树节", "")};
  auto datesWithGap = [](int gap) {
    return [gap](const HolidayItem& h, int year) -> std::optional<DateTime> {
      if (h.shortName == QStringLiteral("五一")) return DateTime::local(year, 5, 1);
      if (h.shortName == QStringLiteral("中秋")) return DateTime::local(year, 9, 16);
      if (h.shortName == QStringLiteral("十一")) return DateTime::local(year, 9, 16).addDays(gap);
      return DateTime::local(year, 3, 12);
    };
  };
  struct Case {
    const char* what;
    DateTime today;
    int gap;
    const char* leave;
    const char* date;
  };
  const std::vector<Case> cases = {
      {"mid-autumn, national day 14 days on", DateTime::local(2025, 9, 16, 23, 0), 14, "中秋、国庆连休怎么拼？最多能休几天",
       "今年中秋是哪天"},
      {"15 days apart", DateTime::local(2025, 9, 10), 15, "中秋怎么拼假，最多能休几天", "今年中秋是哪天"},
      {"the day after: national day", DateTime::local(2025, 9, 17), 14, "国庆怎么拼假，最多能休几天", "今年国庆是哪天"},
      {"next year's labour day", DateTime::local(2025, 12, 1), 14, "劳动节怎么拼假，最多能休几天", "明年劳动节是哪天"},
  };
  for (const Case& c : cases) {
    const auto examples = AiWelcomeExamples::forHolidays(holidays, datesWithGap(c.gap), c.today);
    EXPECT_EQ(examples.leave, QString::fromUtf8(c.leave)) << c.what;
    EXPECT_EQ(examples.date, QString::fromUtf8(c.date)) << c.what;
  }
  const auto none = AiWelcomeExamples::forHolidays({holiday("植树节", "")}, datesWithGap(0), DateTime::local(2025, 1, 1));
  EXPECT_EQ(none.makeup, popText("下一个节假日前后哪天需要补班"));
  EXPECT_EQ(AiWelcomeExamples::holidayLabel(holiday("中华人民共和国国庆节", "国庆黄金周啊")),
            popText("中华人民共和国国庆节"));
  EXPECT_EQ(AiWelcomeExamples::chipInput(popText("📅 今天都给我排了什么？")), popText("今天都给我排了什么？"));
  EXPECT_EQ(AiWelcomeExamples::chipInput(popText("➕ 10天后")), popText("10天后"));
}
