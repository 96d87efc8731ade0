// The answers on screen (offscreen): Markdown in the panel's style with inert
// links, answers with charts and suggestion buttons in the message list, the
// link rows, the navigation dialog's box that keeps the focus, and the
// feedback mail with and without a mail application.

#include "ai/entry/ai_floating_button.h"
#include "ai/panel/ai_chart_model.h"
#include "ai/panel/ai_markdown_document.h"
#include "ai/panel/ai_panel_session.h"
#include "ai/panel/ui/ai_answer_views.h"
#include "ai/panel/ui/ai_chart_widget.h"
#include "ai/panel/ui/ai_message_row.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_navigator.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "wiring/assistant_install.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtMath>

#include <gtest/gtest.h>

namespace {

QString aavText(const char* s) { return QString::fromUtf8(s); }

AIChatMessagePtr aavMessage(MessageType type, Json extra, const QString& text = {}) {
  auto m = std::make_shared<AIChatMessage>();
  m->type = type;
  m->text = text;
  m->extra = std::move(extra);
  return m;
}

// The block holding `text`, and the format of its first character.
std::pair<QTextBlock, QTextCharFormat> aavBlockOf(const QTextDocument& doc, const QString& text) {
  for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next()) {
    if (!b.text().contains(text)) continue;
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(text)) return {b, it.fragment().charFormat()};
  }
  // Blocks inside tables are not in the top-level walk's order: search every block.
  QTextCursor found = doc.find(text);
  if (!found.isNull()) {
    QTextCursor at(found);
    at.setPosition(found.selectionStart() + 1);
    return {found.block(), at.charFormat()};
  }
  return {};
}

const char* const aavChartAnswer =
    "## 本周运动\n\n每天的步数如下，周三最多。\n\n"
    "```chart\n{\"type\":\"line\",\"title\":\"步数\",\"subtitle\":\"近七天\",\"unit\":\"步\",\"series\":["
    "{\"label\":\"周一\",\"value\":6200},{\"label\":\"周二\",\"value\":8100},{\"label\":\"周三\",\"value\":12050},"
    "{\"label\":\"周四\",\"value\":7300},{\"label\":\"周五\",\"value\":9100},{\"label\":\"周六\",\"value\":4300},"
    "{\"label\":\"周日\",\"value\":10200}]}\n```\n\n"
    "```mermaid\ngraph TD\nA-->B\n```\n"
    "各类时间的占比：\n\n"
    "```chart\n{\"type\":\"pie\",\"title\":\"时间分配\",\"unit\":\"小时\",\"series\":["
    "{\"label\":\"工作\",\"value\":40},{\"label\":\"学习\",\"value\":12},{\"label\":\"运动\",\"value\":6},"
    "{\"label\":\"无\",\"value\":0}]}\n```\n\n"
    "```chart\n{\"type\":\"bar\",\"title\":\"收支\",\"unit\":\"元\",\"series\":["
    "{\"label\":\"一月\",\"value\":1200},{\"label\":\"二月\",\"value\":-300},{\"label\":\"三月\",\"value\":\"800.5\"}]}\n```\n\n"
    "| 项目 | 次数 | 备注 |\n|---|---|---|\n| 跑步 | 3 | 晨跑 |\n| 游泳 | 1 | |\n\n"
    "> 保持节奏，别太累。\n\n- 多喝水\n- 早点睡，详见[说明](https://example.com/x)\n";

}  // namespace

class AiAnswerViewsTest : public ::testing::Test {
 public:
  void SetUp() override {
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    clock = std::make_shared<ManualClock>(DateTime::local(2025, 9, 20, 9, 5, 3, 42).microsecondsSinceEpoch());
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    installAssistant(*engine);
    // The panels of these tests stand where the home page's assistant entry would.
    engine->get<AiFloatingButton>().anchorShown = [] { return true; };
  }
  AiPanelSession& session() { return engine->get<AiPanelSession>(); }
  // A row of the message at the panel's message width, shown in a column.
  AiMessageRow* showRow(const AIChatMessagePtr& message, int width = 448) {
    host = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(host.get());
    col->setContentsMargins(16, 16, 16, 16);
    auto* row = new AiMessageRow(*engine, message, width, {}, host.get());
    row->setMinimumHeight(row->heightForWidth(width));  // as the message list gives it its height
    col->addWidget(row);
    col->addStretch(1);
    host->resize(width + 32, std::max(200, row->heightForWidth(width) + 32));
    host->show();
    QApplication::processEvents();
    return row;
  }
  void shoot(const QString& name) {
    QApplication::processEvents();
    saveScreenshot(host->grab(), QStringLiteral("ai/") + name);
  }

  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> host;
};

TEST_F(AiAnswerViewsTest, MarkdownTakesThePanelsStyleAndLinksLeadNowhere) {
  QTextDocument doc;
  AiMarkdownStyle style;
  style.families = {QStringLiteral("Noto Sans CJK SC")};
  style.text = QColor(20, 20, 20, 217);
  style.tint = QColor(0xE0, 0xE2, 0xEC);
  style.outline = QColor(0x74, 0x77, 0x7F);
  style.primary = QColor(0x1A, 0x73, 0xE8);
  fillAiMarkdownDocument(doc,
                         aavText("# 标题一\n\n### 标题三\n\n段落*斜体*和**粗体**，[链接](https://example.com)和`代码`。\n\n"
                                 "| 甲 | 乙 | 丙 |\n|---|---|---|\n| 1 | 2 | 3 |\n\n> 引用\n\n```\nint x;\n```\n\n- 项一\n- 项二\n"),
                         style);
  const auto [h1, h1Chars] = aavBlockOf(doc, aavText("标题一"));
  EXPECT_EQ(h1.blockFormat().headingLevel(), 1);
  EXPECT_EQ(h1Chars.font().pixelSize(), 15);
  EXPECT_EQ(h1Chars.fontWeight(), QFont::Bold);
  EXPECT_EQ(aavBlockOf(doc, aavText("标题三")).second.font().pixelSize(), 13);
  const auto [para, paraChars] = aavBlockOf(doc, aavText("段落"));
  EXPECT_EQ(para.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
  EXPECT_NEAR(para.blockFormat().lineHeight(), 13 * 1.6, 0.01) << "1.6 times the 13 px text";
  EXPECT_DOUBLE_EQ(para.blockFormat().bottomMargin(), 12);
  EXPECT_EQ(paraChars.foreground().color(), style.text);
  EXPECT_EQ(paraChars.font().pixelSize(), 13);
  const QTextCharFormat em = aavBlockOf(doc, aavText("斜体")).second;
  EXPECT_TRUE(em.fontItalic());
  EXPECT_NEAR(em.foreground().color().alphaF(), style.text.alphaF() * 0.8, 0.01);
  EXPECT_EQ(aavBlockOf(doc, aavText("粗体")).second.fontWeight(), QFont::Bold);
  const QTextCharFormat link = aavBlockOf(doc, aavText("链接")).second;
  EXPECT_TRUE(link.fontUnderline());
  EXPECT_FALSE(link.isAnchor()) << "a link is styled, never followed";
  EXPECT_TRUE(link.anchorHref().isEmpty());
  EXPECT_NEAR(link.foreground().color().alphaF(), 0.85, 0.01);
  const QTextCharFormat code = aavBlockOf(doc, aavText("代码")).second;
  EXPECT_EQ(code.font().pixelSize(), 12);
  EXPECT_EQ(code.background().color().rgb(), style.tint.rgb());
  // The table: three columns of a third each, thin ruled, its head bold.
  QTextTable* table = nullptr;
  for (QTextFrame* frame : doc.rootFrame()->childFrames())
    if (auto* t = qobject_cast<QTextTable*>(frame); t && t->columns() == 3) table = t;
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows(), 2);
  const QList<QTextLength> widths = table->format().columnWidthConstraints();
  ASSERT_EQ(widths.size(), 3);
  for (const QTextLength& w : widths) EXPECT_NEAR(w.rawValue(), 100.0 / 3, 1e-9);
  EXPECT_DOUBLE_EQ(table->format().border(), AiMarkdownStyle::ruleWidth);
  EXPECT_EQ(aavBlockOf(doc, aavText("乙")).second.fontWeight(), QFont::Bold);
  EXPECT_NE(aavBlockOf(doc, aavText("2")).second.fontWeight(), QFont::Bold);
  EXPECT_EQ(table->cellAt(1, 2).firstCursorPosition().block().text(), QStringLiteral("3"));
  const QTextCharFormat quote = aavBlockOf(doc, aavText("引用")).second;
  EXPECT_TRUE(quote.fontItalic());
  EXPECT_EQ(quote.font().pixelSize(), 13);
  EXPECT_NEAR(quote.foreground().color().alphaF(), style.text.alphaF() * 0.8, 0.01);
  EXPECT_EQ(quote.background().color().rgb(), style.tint.rgb()) << "the quote's text on the tint";
  EXPECT_NEAR(quote.background().color().alphaF(), 0.15, 0.01);
  EXPECT_TRUE(aavBlockOf(doc, aavText("项二")).first.textList()) << "list items are in a list";
  EXPECT_DOUBLE_EQ(doc.indentWidth(), 18);

  // On screen the text selects, and a press on the link changes nothing.
  AiMarkdownBody body(*engine, aavText("看[这里](https://example.com)。"), 300);
  EXPECT_FALSE(body.textInteractionFlags() & Qt::LinksAccessibleByMouse);
  EXPECT_TRUE(body.textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_GT(body.heightForWidth(300), 10);
}

TEST_F(AiAnswerViewsTest, AnAnswerWithChartsShowsEachChartAndDropsTheDiagram) {
  auto message = aavMessage(MessageType::markdownMermaid, Json{{"markdownData", aavChartAnswer}});
  AiMessageRow* row = showRow(message);
  const auto charts = row->findChildren<AiChartWidget*>();
  ASSERT_EQ(charts.size(), 3);
  EXPECT_EQ(charts[0]->kind(), AiChartKind::line);
  EXPECT_EQ(charts[1]->kind(), AiChartKind::pie);
  EXPECT_EQ(charts[2]->kind(), AiChartKind::bar);
  QString shown;
  for (auto* body : row->findChildren<AiMarkdownBody*>()) shown += body->toPlainText();
  EXPECT_FALSE(shown.contains(QStringLiteral("graph TD"))) << "the diagram is dropped";
  EXPECT_TRUE(shown.contains(aavText("各类时间的占比")));
  EXPECT_GE(row->findChild<AiAnswerView*>()->width(), 400) << "charts take the bubble's width";
  // The pie's legend stands below it in a narrow card and beside it in a wide one.
  auto* pie = row->findChild<AiChartPieView*>();
  ASSERT_TRUE(pie);
  EXPECT_FALSE(pie->legendBeside(400));
  EXPECT_TRUE(pie->legendBeside(520));
  EXPECT_GT(pie->heightForWidth(400), pie->heightForWidth(520));
  EXPECT_EQ(pie->legendText(0), aavText("工作 · 40 小时"));
  // Pointing at the line's third point shows its day and value with the unit.
  auto* line = row->findChild<AiChartPlotView*>(QStringLiteral("ai_line_chart"));
  ASSERT_TRUE(line);
  const AiLineChartGeometry g = aiLineChartGeometry({6200, 8100, 12050, 7300, 9100, 4300, 10200}, QRectF(line->rect()));
  QTest::mouseMove(line, g.points[2].toPoint());
  QMouseEvent move(QEvent::MouseMove, g.points[2], line->mapToGlobal(g.points[2]), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(line, &move);
  EXPECT_EQ(line->pointed(), 2);
  EXPECT_EQ(line->tooltipText(2), aavText("周三\n12050 步"));
  host->resize(host->width(), row->heightForWidth(448) + 32);
  shoot(QStringLiteral("ai_answer_charts"));
  auto* bar = row->findChild<AiChartPlotView*>(QStringLiteral("ai_bar_chart"));
  ASSERT_TRUE(bar);
  const AiBarChartGeometry bars = aiBarChartGeometry({1200, -300, 800.5}, QRectF(bar->rect()));
  QMouseEvent overBar(QEvent::MouseMove, bars.bars[1].center(), bar->mapToGlobal(bars.bars[1].center()), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &overBar);
  EXPECT_EQ(bar->pointed(), 1);
  EXPECT_EQ(bar->tooltipText(1), aavText("二月\n-300.0 元"));

  // Dark.
  engine->get<ThemeProvider>().setAnimationsEnabled(false);
  engine->get<ThemeProvider>().setChoice(2, QStringLiteral("default"));
  AiMessageRow* dark = showRow(message);
  host->resize(host->width(), dark->heightForWidth(448) + 32);
  host->setStyleSheet(QStringLiteral("background: %1;").arg(engine->get<ThemeProvider>().scheme().surface.name()));
  shoot(QStringLiteral("ai_answer_charts_dark"));
}

TEST_F(AiAnswerViewsTest, TablesAndFallbacksInTheirCards) {
  auto message = aavMessage(
      MessageType::markdownMermaid,
      Json{{"markdownData",
            aavText("```chart\n{\"type\":\"table\",\"title\":\"成绩\",\"columns\":[\"姓名\",\"语文\",\"数学\"],"
                    "\"rows\":[[\"小林\",92],[\"小周\",88,95,100],\"x\",[\"小王\",70,81]]}\n```\n"
                    "```chart\n{\"type\":\"radar\",\"title\":\"能力\",\"series\":[{\"label\":\"a\",\"value\":1}]}\n```\n"
                    "```chart\n[1,2]\n```")}});
  AiMessageRow* row = showRow(message);
  const auto charts = row->findChildren<AiChartWidget*>();
  ASSERT_EQ(charts.size(), 2);
  EXPECT_EQ(charts[0]->kind(), AiChartKind::table);
  EXPECT_EQ(charts[1]->kind(), AiChartKind::fallback);
  auto* fallback = charts[1]->findChild<QLabel*>(QStringLiteral("ai_chart_fallback"));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->text(), aavText("{type: radar, title: 能力, series: [{label: a, value: 1}]}"));
  EXPECT_TRUE(fallback->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(charts[1]->findChild<QLabel*>(QStringLiteral("ai_chart_subtitle"))->text(),
            aavText("图表数据格式暂不支持，已回退为文本展示。"));
  QString shown;
  for (auto* body : row->findChildren<AiMarkdownBody*>()) shown += body->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("[1,2]"))) << "a chart block of a list shows as JSON";
  host->resize(host->width(), row->heightForWidth(448) + 32);
  shoot(QStringLiteral("ai_answer_table_fallback"));
}

TEST_F(AiAnswerViewsTest, AnAnswersRowIsAsHighAsItsBubbleAtEveryWidth) {
  // Measured before it is placed (as the message list measures it), a row
  // claims the height its bubble then takes: no room below a short answer, nor
  // below a long one with a table, a quote and code.
  struct Case {
    const char* what;
    MessageType type;
    const char* markdown;
  };
  const std::vector<Case> cases = {
      {"short", MessageType::markdown, "明天下午**三点到五点**有空"},
      {"blocks", MessageType::markdown,
       "# 标题\n\n段落 `代码` 和 [链接](https://x.y)\n\n> 引用一段比较长的话，看看换行以后的样子。\n\n```\nint a = 1;\n```\n\n"
       "1. 一\n2. 二\n   - 嵌套\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"},
      {"charts", MessageType::markdownMermaid, aavChartAnswer},
  };
  for (const Case& c : cases) {
    for (int width : {448, 300}) {
      AiMessageRow* row = showRow(aavMessage(c.type, Json{{"markdownData", aavText(c.markdown)}}), width);
      auto* bubble = row->findChild<QFrame*>(QStringLiteral("ai_assistant_bubble"));
      ASSERT_TRUE(bubble) << c.what;
      EXPECT_EQ(row->heightForWidth(width), bubble->height()) << c.what << " at " << width;
      for (auto* body : row->findChildren<AiMarkdownBody*>())
        EXPECT_EQ(body->height(), qCeil(body->document()->size().height())) << c.what << " at " << width;
    }
  }
}

TEST_F(AiAnswerViewsTest, ASuggestionButtonAddsADeleteConfirmation) {
  auto message = aavMessage(
      MessageType::markdownSuggest,
      Json{{"markdownData", aavText("周三上午两个会议冲突。\n\n[apply_suggestion:1]\n\n```json\n{\"user_data\":{}}\n```\n其余无冲突。")},
           {"userDataMap", Json{{"1", Json{{"action", "delete"}, {"suggestion", "删除重复的会议"}, {"event_ids", Json::array({"none"})}}}}}});
  AiMessageRow* row = showRow(message);
  const auto buttons = row->findChildren<QPushButton*>(QStringLiteral("ai_apply_suggestion"));
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text(), aavText("应用建议"));
  QString shown;
  for (auto* body : row->findChildren<AiMarkdownBody*>()) shown += body->toPlainText();
  EXPECT_FALSE(shown.contains(QStringLiteral("user_data")));
  shoot(QStringLiteral("ai_answer_suggestion"));
  const qsizetype before = session().memory().messages().size();
  buttons[0]->click();
  const auto& messages = session().memory().messages();
  ASSERT_EQ(messages.size(), before + 1);
  EXPECT_EQ(messages.last()->type, MessageType::deleteConfirm);
  EXPECT_EQ(messages.last()->extra.value("events", Json(nullptr)), Json::array()) << "ids of no event: an empty list";
}

TEST_F(AiAnswerViewsTest, ALinkRowIsAButtonWithoutABubble) {
  AiMessageRow* row = showRow(aavMessage(MessageType::navLink, Json{{"destination", "todo"}}, aavText("去看看待办")));
  auto* link = row->findChild<AiNavLinkButton*>();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->text(), aavText("去看看待办"));
  EXPECT_GE(link->height(), 44);
  EXPECT_GE(row->heightForWidth(448), 44) << "the row is as high as its link";
  EXPECT_FALSE(row->findChild<QFrame*>(QStringLiteral("ai_assistant_bubble")));
  shoot(QStringLiteral("ai_nav_link"));
}

TEST_F(AiAnswerViewsTest, TheDialogBoxKeepsTheFocusInsideAndPagesGoBackInside) {
  QWidget window;
  auto* outside = new QLineEdit(&window);
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  auto* first = new QLineEdit(page);
  auto* second = new QLineEdit(page);
  col->addWidget(first);
  col->addWidget(second);
  auto* host = new AiDialogNavHost(*engine, page, QSize(520, 620), &window);
  host->move(0, 40);
  window.resize(600, 700);
  window.show();
  window.activateWindow();
  EXPECT_EQ(host->size(), QSize(520, 620));
  second->setFocus();
  QApplication::processEvents();
  for (int i = 0; i < 3; ++i) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : second, &tab);
  }
  EXPECT_TRUE(host->isAncestorOf(QApplication::focusWidget())) << "Tab stops at the box's edge";
  EXPECT_NE(QApplication::focusWidget(), outside);
  for (int i = 0; i < 3; ++i) {
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &back);
  }
  EXPECT_EQ(QApplication::focusWidget(), first);
  // A page the shown page opens stays in the box; going back returns to it.
  OvNavigator* navigator = OvNavigator::of(page);
  ASSERT_TRUE(navigator);
  EXPECT_TRUE(host->isAncestorOf(navigator));
  navigator->push(new QLabel(QStringLiteral("inner")));
  EXPECT_EQ(navigator->depth(), 2);
  navigator->pop();
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(navigator->top(), page);
}

// A link's dialog rounded its own ground but the page inside painted square corners over
// it: the page is clipped to the box's rounded corners.
TEST_F(AiAnswerViewsTest, TheDialogBoxClipsItsPageToTheRoundedCorners) {
  QWidget window;
  window.setAutoFillBackground(true);
  QPalette ground = window.palette();
  ground.setColor(QPalette::Window, Qt::white);
  window.setPalette(ground);
  auto* page = new QWidget;
  page->setAutoFillBackground(true);
  QPalette red = page->palette();
  red.setColor(QPalette::Window, Qt::red);
  page->setPalette(red);
  auto* host = new AiDialogNavHost(*engine, page, QSize(520, 620), &window);
  host->move(20, 20);
  window.resize(600, 700);
  window.show();
  QApplication::processEvents();
  const QImage image = window.grab().toImage();
  const double dpr = image.devicePixelRatio();
  const auto px = [&](QPoint at) { return image.pixelColor((QPointF(at) * dpr).toPoint()); };
  const QRect box = host->geometry();
  for (QPoint corner : {box.topLeft() + QPoint(1, 1), box.topRight() + QPoint(-1, 1), box.bottomLeft() + QPoint(1, -1),
                        box.bottomRight() + QPoint(-1, -1)})
    EXPECT_NE(px(corner), QColor(Qt::red)) << corner.x() << "," << corner.y();
  EXPECT_EQ(px(box.center()), QColor(Qt::red));
  EXPECT_EQ(px(QPoint(box.center().x(), box.top() + 1)), QColor(Qt::red)) << "the edges between the corners stay";
}

TEST_F(AiAnswerViewsTest, FeedbackMailOpensOrFallsBackToTheClipboard) {
  QWidget context;
  context.resize(480, 600);
  context.show();
  QUrl opened;
  EXPECT_TRUE(openAiFeedbackMail(*engine, &context, [&](const QUrl& url) {
    opened = url;
    return true;
  }));
  EXPECT_EQ(opened.scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(opened.path(), QStringLiteral("feedback@example.com"));
  const QUrlQuery query(opened);
  EXPECT_TRUE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded).startsWith(aavText("Oruvelia 内容反馈 v")));
  const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
  EXPECT_TRUE(body.contains(aavText("—— 系统信息 ——\r\n")));
  EXPECT_TRUE(body.contains(QStringLiteral("Time: 2025-09-20 09:05:03.042\r\n")));
  EXPECT_TRUE(body.endsWith(QStringLiteral("\r\n")));
  EXPECT_FALSE(body.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));

  // Without a mail application: the address lands on the clipboard.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  EXPECT_FALSE(openAiFeedbackMail(*engine, &context, [](const QUrl&) { return false; }));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("feedback@example.com"));
}
