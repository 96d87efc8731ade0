// Timetable photos: the recognition pipeline over the loopback OCR and AI
// services (preview first, the tidy-up merged three ways, time-out, cancel),
// the import plan and the period remapping as tables, and the photo page.

#include "course/ui/course_ocr_import_page.h"

#include "ai/service/ai_service.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/event_store_ports.h"
#include "capture/ocr_manager.h"
#include "support/maker_services/ocr.h"
#include "capture/recognition_services.h"
#include "common/ui/common_dialog.h"
#include "common/ov_panel_colors.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_paint.h"
#include "utils/color_ops.h"
#include "common/ui/ui_test_support.h"
#include "course/import/course_recognition_pipeline.h"
#include "course/course_test_support.h"
#include "course/ui/course_file_pages.h"
#include "course/ui/course_page_parts.h"
#include "course/ui/timetable_settings_page.h"
#include "support/environment_scope.h"
#include "support/event_loop.h"
#include "support/maker_services/ai.h"
#include "user/user_manager.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPainter>
#include <QTest>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QFontDatabase>

namespace {

QString ocrU(const char* s) { return QString::fromUtf8(s); }

// The OCR service's answer for a grid of cell texts (one cell per position).
RecognitionEmulator::Response ocrTableReply(const QList<QStringList>& rows) {
  Json body = Json::array();
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].isEmpty())
        body.push_back({{"row_start", r}, {"row_end", r + 1}, {"col_start", c}, {"col_end", c + 1},
                        {"words", rows[r][c].toStdString()}});
  const Json reply = {{"tables_result", Json::array({Json{{"body", body}}})}};
  return {200, QByteArray::fromStdString(reply.dump())};
}

// A printed timetable: weekday header row, period labels with clock times; the
// English cell carries a room the parser cannot place (so it goes to the tidy-up).
QList<QStringList> ocrTimetable() {
  return {
      {ocrU("节次"), ocrU("周一"), ocrU("周二"), ocrU("周三")},
      {ocrU("第1节 8:00-8:45"), ocrU("高等数学\n张三老师\nA101\n1-16周"), {}, ocrU("大学英语 王五 二号楼东侧 小班")},
      {ocrU("第2节 8:55-9:40"), ocrU("高等数学\n张三老师\nA101\n1-16周"), {}, ocrU("大学英语 王五 二号楼东侧 小班")},
      {ocrU("第3节 10:00-10:45"), {}, ocrU("体育"), {}},
  };
}

struct PhotoWorld {
  CourseWorld w;
  RecognitionEmulator ocr;
  AiServiceEmulator ai;
  EnvironmentScope origin{"ORUVELIA_AI_API_BASE_URL", ai.baseUrl()};
  QTemporaryDir images;
  QString photo;
  QWidget window;

  explicit PhotoWorld(bool dark = false, QSize size = {1280, 800}) {
    auto& themes = w.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    w.load();
    ocr.point(w.engine->get<OcrManager>().services());
    auto& users = w.engine->get<UserManager>();
    users.setConfig({ai.baseUrl(), {}});
    users.currentUser = UserInfo{.id = 7, .nickName = QStringLiteral("小林")};
    users.token = QStringLiteral("tok-1");
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xEE, 0xE0));
    QPainter p(&image);
    p.setPen(Qt::darkGray);
    for (int x = 0; x < 320; x += 64) p.drawLine(x, 0, x, 240);
    for (int y = 0; y < 240; y += 48) p.drawLine(0, y, 320, y);
    p.end();
    photo = images.filePath(QStringLiteral("课表.png"));
    image.save(photo);
    window.resize(size);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Runs the pipeline to its end; `edit` runs on the parsed result before the tidy-up.
  CourseRecognitionPipeline::Outcome run(std::function<void(CourseOcrImportResult&)> edit = {},
                                         std::function<bool(int)> canApply = {}, int timeoutMs = 6000,
                                         CancelToken token = {}, std::function<void()> afterParse = {}) {
    CourseRecognitionPipeline pipeline(w.engine->get<OcrManager>(), std::make_shared<const AIService>(*w.engine));
    pipeline.cleanupTimeoutMs = timeoutMs;
    std::optional<CourseRecognitionPipeline::Outcome> out;
    CourseRecognitionPipeline::Request request;
    request.imagePath = photo;
    request.token = token;
    request.canApply = std::move(canApply);
    request.onParsed = [&](std::shared_ptr<CourseOcrImportResult> parsed) {
      parsedNames.clear();
      for (const auto& d : parsed->drafts) parsedNames << d.name;
      if (edit) edit(*parsed);
      if (afterParse) afterParse();
    };
    QObject context;
    pipeline.recognizeCourseWithOcr(request, &context, [&](CourseRecognitionPipeline::Outcome o) { out = o; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 30000));
    return out.value_or(CourseRecognitionPipeline::Outcome{nullptr, QStringLiteral("no answer"), false});
  }
  QStringList parsedNames;

  // The tidy-up's reply for the English course (position 1), as the service would send it.
  static QByteArray englishReply(const char* name, const char* teacher, const char* location, const char* notes,
                                 const char* id = "c1") {
    const Json reply = {{"courses", Json::array({Json{{"id", id}, {"name", name}, {"teacher", teacher},
                                                      {"location", location}, {"notes", notes}}})}};
    return QByteArray::fromStdString(reply.dump());
  }
};

template <class T = QWidget>
T* shown(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isHidden()) continue;
    for (T* w : top->findChildren<T*>(name))
      if (w->isVisibleTo(top)) return w;
  }
  return nullptr;
}

}  // namespace

// ---- The pipeline -----------------------------------------------------------

TEST(CourseRecognitionPipeline, FailuresOfTheOcrStep) {
  struct Case {
    const char* what;
    const char* path;
    RecognitionEmulator::Response reply;
    QString error;
  };
  const Case cases[] = {
      {"no token", RecognitionEmulator::tokenPath, RecognitionEmulator::json(R"({"access_token":null})"),
       ocrU("OCR token获取失败")},
      {"status 500", RecognitionEmulator::tablePath, RecognitionEmulator::json("busy", 500),
       ocrU("表格识别请求失败（500）")},
      {"error code", RecognitionEmulator::tablePath,
       RecognitionEmulator::json(R"({"error_code":17,"error_msg":"daily limit"})"), QStringLiteral("daily limit")},
      {"no table", RecognitionEmulator::tablePath, RecognitionEmulator::json(R"({"tables_result":[]})"),
       CourseRecognitionPipeline::noTableError},
      {"no course", RecognitionEmulator::tablePath,
       ocrTableReply({{ocrU("节次"), ocrU("周一"), ocrU("周二")}, {ocrU("第1节"), {}, {}}}),
       CourseRecognitionPipeline::noCourseError},
  };
  for (const auto& c : cases) {
    PhotoWorld world;
    world.ocr.script(c.path, c.reply);
    const auto out = world.run();
    EXPECT_FALSE(out.result) << c.what;
    EXPECT_EQ(out.error, c.error) << c.what;
    EXPECT_TRUE(world.ai.requests.isEmpty()) << c.what;
  }
}

// Every kind of tidy-up reply: what reaches the English course and which warning follows.
TEST(CourseRecognitionPipeline, TheTidyUpIsGroundedInTheCellText) {
  const QString unavailable = CourseAIRecognition::unavailableWarning;
  const QString unsure = CourseAIRecognition::unsureWarning;
  struct Case {
    const char* what;
    AiServiceEmulator::Reply reply;
    QString teacher;  // of the English course afterwards
    QString location;
    QString warning;  // the last warning, or empty
    bool named;       // the tidy-up's name was taken
  };
  const QByteArray good = PhotoWorld::englishReply("大学英语", "王五", "二号楼东侧", "小班");
  const Case cases[] = {
      {"grounded", AiServiceEmulator::plain(good), ocrU("王五"), ocrU("二号楼东侧"), {}, true},
      {"fenced", AiServiceEmulator::plain("好的：\n```json\n" + good + "\n```", 200, "text/plain; charset=utf-8"), ocrU("王五"),
       ocrU("二号楼东侧"), {}, true},
      {"status 500", AiServiceEmulator::plain("{}", 500), {}, {}, unavailable, false},
      {"error key", AiServiceEmulator::plain(R"({"error":"quota"})"), {}, {}, unavailable, false},
      {"not an object", AiServiceEmulator::plain("[1, 2]"), {}, {}, unavailable, false},
      {"unknown id", AiServiceEmulator::plain(PhotoWorld::englishReply("大学英语", "王五", "", "", "c9")), {}, {},
       unavailable, false},
      {"twice", AiServiceEmulator::plain(R"({"courses":[{"id":"c1","name":"大学英语","teacher":"","location":"","notes":""},)"
                                         R"({"id":"c1","name":"大学英语","teacher":"","location":"","notes":""}]})"),
       {}, {}, unavailable, false},
      {"ungrounded teacher", AiServiceEmulator::plain(PhotoWorld::englishReply("大学英语", "赵六", "二号楼东侧", "")),
       {}, ocrU("二号楼东侧"), unsure, true},
      {"course left out", AiServiceEmulator::plain(R"({"courses":[]})"), {}, {}, unsure, false},
  };
  for (const auto& c : cases) {
    PhotoWorld world;
    world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
    world.ai.nextReplies.append(c.reply);
    const auto out = world.run();
    ASSERT_TRUE(out.result) << c.what << ": " << out.error.toStdString();
    ASSERT_EQ(world.ai.requests.size(), 1) << c.what;
    const Json& sent = world.ai.requests[0].json;
    EXPECT_EQ(world.ai.requests[0].action, QStringLiteral("recognize-course"));
    EXPECT_EQ(sent["cleanupBudgetMs"], 5000);
    ASSERT_EQ(sent["courses"].size(), 1u) << c.what << sent.dump();  // only the cell with leftovers
    EXPECT_EQ(sent["courses"][0]["id"], "c1");
    const auto& english = out.result->drafts[1];
    EXPECT_EQ(english.name, c.named ? ocrU("大学英语") : world.parsedNames[1]) << c.what;
    if (!c.teacher.isEmpty()) { EXPECT_EQ(english.teacher, c.teacher) << c.what; }
    if (!c.location.isEmpty()) { EXPECT_EQ(english.location, c.location) << c.what; }
    EXPECT_EQ(out.result->warnings.isEmpty() ? QString() : out.result->warnings.last(), c.warning) << c.what;
    EXPECT_EQ(out.result->drafts[0].name, ocrU("高等数学"));
  }
}

// The user's edits made while the tidy-up runs win; untouched fields take the tidy-up.
TEST(CourseRecognitionPipeline, ThreeWayMergeKeepsTheUsersEdits) {
  PhotoWorld world;
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  world.ai.nextReplies.append(AiServiceEmulator::plain(PhotoWorld::englishReply("大学英语", "王五", "二号楼东侧", "小班")));
  const auto out = world.run([](CourseOcrImportResult& parsed) { parsed.drafts[1].name = ocrU("英语（精读）"); });
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.result->drafts[1].name, ocrU("英语（精读）"));
  EXPECT_EQ(out.result->drafts[1].location, ocrU("二号楼东侧"));
  for (const auto& m : out.result->drafts[1].meetings) EXPECT_EQ(m.location, ocrU("二号楼东侧"));

  // A course the caller holds back is left alone.
  PhotoWorld held;
  held.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  held.ai.nextReplies.append(AiServiceEmulator::plain(PhotoWorld::englishReply("大学英语", "王五", "二号楼东侧", "小班")));
  const auto kept = held.run({}, [](int position) { return position != 1; });
  ASSERT_TRUE(kept.result);
  EXPECT_EQ(kept.result->drafts[1].name, held.parsedNames[1]);
}

TEST(CourseRecognitionPipeline, ASlowTidyUpTimesOutAndACancelEndsTheRun) {
  PhotoWorld world;
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  auto late = AiServiceEmulator::plain(PhotoWorld::englishReply("大学英语", "王五", "二号楼东侧", ""));
  late.headerDelayMs = 1500;
  world.ai.nextReplies.append(late);
  const auto out = world.run({}, {}, 200);
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.result->warnings.last(), CourseAIRecognition::unavailableWarning);
  const QString parsedName = out.result->drafts[1].name;
  QTest::qWait(1700);  // the late reply changes nothing
  EXPECT_EQ(out.result->drafts[1].name, parsedName);
  EXPECT_EQ(out.result->drafts[1].teacher, QString());

  PhotoWorld silent;
  silent.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  silent.ai.nextReplies.append(AiServiceEmulator::silent());
  CancelToken token;
  const auto canceled = silent.run({}, {}, 20000, token, [token]() mutable {
    QTimer::singleShot(300, [token]() mutable { token.cancel(); });
  });
  EXPECT_TRUE(canceled.canceled);
  EXPECT_FALSE(canceled.result);
  EXPECT_TRUE(waitUntil([&] { return silent.ai.openConnections() == 0; }, 5000));
}

// ---- Pure parts ---------------------------------------------------------------

TEST(CourseOcrImportPage, ImportPlanMergesSameCourses) {
  TimetableEntity term = sampleTerm();
  term.periods = standardCoursePeriods().mid(0, 4);
  auto draft = [](const char* name, const char* teacher, QList<CourseOcrMeetingDraft> meetings, bool selected = true) {
    CourseOcrDraft d;
    d.name = ocrU(name);
    d.teacher = ocrU(teacher);
    d.meetings = meetings;
    d.selected = selected;
    return d;
  };
  const QString every(16, u'1');
  const QList<CourseOcrDraft> drafts = {
      draft("数学", "张三", {{1, 1, 2, every, "A1"}}),
      draft(" 数学 ", "张三", {{1, 1, 2, every, {}}}),           // adds nothing: skipped
      draft("数学", "张三", {{3, 3, 6, every, {}}}),             // another meeting, end clamped to 4: updated
      draft("英语", "", {{2, 5, 5, every, {}}}),                 // starts past the last period: skipped
      draft("物理", "", {{4, 1, 1, every, {}}}, false),          // not selected
      draft("  ", "", {{4, 1, 1, every, {}}}),                   // blank name
      draft("化学", "", {{5, 2, 2, every, {}}, {5, 9, 9, every, {}}}),
  };
  const auto plan = CourseOcrImportPage::planImport(drafts, term);
  EXPECT_EQ(plan.created, 2);
  EXPECT_EQ(plan.updated, 1);
  EXPECT_EQ(plan.skipped, 2);
  ASSERT_EQ(plan.courses.size(), 2);
  EXPECT_EQ(plan.courses[0].meetings.size(), 2);
  EXPECT_EQ(plan.courses[0].meetings[1].endPeriod, 4);
  EXPECT_EQ(plan.courses[0].defaultLocation, QString());
  EXPECT_EQ(plan.courses[1].meetings.size(), 1);
  EXPECT_EQ(plan.courses[1].timetableUuid, term.uuid);
}

TEST(CourseOcrImportPage, MeetingsFollowTheirPeriodsAfterAnAdjustment) {
  auto period = [](int i, const char* name, const char* start, const char* end) {
    return CoursePeriod{i, ocrU(name), ocrU(start), ocrU(end)};
  };
  const QList<CoursePeriod> before = {period(1, "第1节", "08:00", "08:45"), period(2, "第2节", "08:55", "09:40"),
                                      period(3, "午休", "", ""), period(4, "第3节", "10:00", "10:45")};
  struct Case {
    const char* what;
    QList<CoursePeriod> after;
    QList<std::pair<int, int>> expected;  // the meetings' (start, end) afterwards
  };
  const Case cases[] = {
      {"renamed: by times", {period(1, "早一", "08:00", "08:45"), period(2, "早二", "08:55", "09:40"),
                             period(3, "午休", "", ""), period(4, "早三", "10:00", "10:45")},
       {{1, 2}, {4, 4}, {3, 3}}},
      {"inserted first", {period(1, "早读", "07:30", "07:50"), period(2, "第1节", "08:00", "08:45"),
                          period(3, "第2节", "08:55", "09:40"), period(4, "午休", "", ""), period(5, "第3节", "10:00", "10:45")},
       {{2, 3}, {5, 5}, {4, 4}}},
      {"one removed", {period(1, "第1节", "08:00", "08:45"), period(2, "第3节", "10:00", "10:45")}, {{2, 2}}},
      {"same count, all new", {period(1, "A", "1", "1"), period(2, "B", "2", "2"), period(3, "C", "3", "3"),
                               period(4, "D", "4", "4")},
       {{1, 2}, {4, 4}, {3, 3}}},
  };
  for (const auto& c : cases) {
    CourseOcrDraft d;
    d.meetings = {{1, 1, 2, "1", {}}, {2, 4, 4, "1", {}}, {3, 3, 3, "1", {}}};
    QList<CourseOcrDraft> drafts{d};
    CourseOcrImportPage::remapDraftMeetings(drafts, before, c.after);
    QList<std::pair<int, int>> got;
    for (const auto& m : drafts[0].meetings) got.append({m.startPeriod, m.endPeriod});
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(CourseOcrImportPage, DraftTermDefaults) {
  CourseOcrImportResult result;
  const auto fresh = CourseOcrImportPage::newTimetable(result, std::nullopt, QDate(2026, 8, 2), QStringLiteral("Asia/Taipei"));
  EXPECT_TRUE(fresh.name.isEmpty());
  EXPECT_EQ(fresh.termStart, QDate(2026, 9, 1));
  EXPECT_EQ(fresh.termEnd, QDate(2026, 9, 1).addDays(139));
  EXPECT_EQ(fresh.periods, standardCoursePeriods());
  EXPECT_EQ(fresh.timezone, QStringLiteral("Asia/Taipei"));
  EXPECT_EQ(CourseOcrImportPage::newTimetable(result, std::nullopt, QDate(2026, 6, 30), {}).termStart, QDate(2026, 3, 1));
  TimetableEntity base = sampleTerm();
  base.periods = standardCoursePeriods().mid(0, 6);
  base.weekStart = 7;
  const auto inherited = CourseOcrImportPage::newTimetable(result, base, QDate(2026, 8, 2), {});
  EXPECT_EQ(inherited.periods.size(), 6);
  EXPECT_EQ(inherited.termStart, base.termStart);
  EXPECT_EQ(inherited.weekStart, 7);
  EXPECT_NE(inherited.uuid, base.uuid);
  result.periods = {CoursePeriod{1, ocrU("第1节"), ocrU("08:00"), ocrU("08:45")}};
  EXPECT_EQ(CourseOcrImportPage::newTimetable(result, base, QDate(2026, 8, 2), {}).periods, result.periods);
}

TEST(CourseOcrImportPage, PreviewColumnsAndCells) {
  struct Case {
    double width, day;
  };
  for (const auto& c : {Case{759, 220}, Case{760, 94.857}, Case{500, 141.333}, Case{1000, 129.143}, Case{300, 96}})
    EXPECT_NEAR(CourseOcrTimetablePreview::dayColumnWidth(c.width), c.day, 0.001) << c.width;
  EXPECT_EQ(CourseOcrTimetablePreview::heightFor(12), 972);
  CourseOcrDraft a, b, c;
  a.meetings = {{1, 3, 4, "1", {}}};
  b.meetings = {{1, 4, 4, "1", {}}};
  c.meetings = {{1, 4, 4, "1", {}}};
  c.selected = false;
  const QList<CourseOcrDraft> drafts{a, b, c};
  EXPECT_EQ(CourseOcrTimetablePreview::coursesAt(drafts, 1, 3), QList<int>{0});
  EXPECT_EQ(CourseOcrTimetablePreview::coursesAt(drafts, 1, 4), (QList<int>{0, 1}));
  EXPECT_TRUE(CourseOcrTimetablePreview::coursesAt(drafts, 2, 4).isEmpty());
}

// A period's times stand on one line inside its cell of the week preview: in
// the narrow layout's column they shrink until they fit.
TEST(CourseOcrImportPage, APeriodsTimesShrinkToFitTheirCell) {
  // A desktop font whose times at 11 px are wider than the narrow column's inside (64).
  const QFont before = QGuiApplication::font();
  const auto restore = qScopeGuard([&] { QGuiApplication::setFont(before); });
  QString wide;
  for (const QString& family : QFontDatabase::families()) {
    QFont font(family);
    font.setPixelSize(11);
    const double times = ovpaint::tabularTextWidth(font, QStringLiteral("08:00–18:45"));
    if (times > 70 && times < 90) {
      wide = family;
      break;
    }
  }
  ASSERT_FALSE(wide.isEmpty()) << "no installed font with wide figures";
  QGuiApplication::setFont(QFont(wide));
  CourseWorld w;
  for (const double width : {1000.0, 700.0}) {
    SCOPED_TRACE(width);
    const int columnWidth = int(CourseOcrTimetablePreview::periodColumnWidth(width));
    const auto column = [&](const QString& start, const QString& end) {
      TimetableEntity term = sampleTerm();
      term.periods = {CoursePeriod{1, QStringLiteral("第1节"), start, end}};
      CourseOcrTimetablePreview preview(*w.engine, term, {}, [](int) {});
      preview.resize(int(width), CourseOcrTimetablePreview::heightFor(1));
      // The period column inside the frame's edge and its dividing line.
      return preview.viewport()->grab().toImage().copy(2, 0, columnWidth - 3, CourseOcrTimetablePreview::heightFor(1));
    };
    // The line of the times: the rows where two times of one width differ.
    const QImage shown = column(QStringLiteral("08:00"), QStringLiteral("18:45"));
    const QImage swapped = column(QStringLiteral("18:45"), QStringLiteral("08:00"));
    int top = -1, bottom = -1;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (shown.pixel(x, y) != swapped.pixel(x, y)) top = top < 0 ? y : top, bottom = y;
    ASSERT_GE(top, 0) << "the times are drawn";
    const QRgb ground = shown.pixel(0, top);
    int left = shown.width(), right = -1;
    for (int y = top; y <= bottom; ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (std::abs(qGray(shown.pixel(x, y)) - qGray(ground)) > 24) left = std::min(left, x), right = std::max(right, x);
    // In the viewport, the cell's inside runs from 1 + 6 to the column's width − 6.
    left += 2, right += 2;
    ASSERT_GT(right, left) << "the times are drawn";
    EXPECT_GE(left, 7);
    EXPECT_LE(right, columnWidth - 6);
  }
}

// The courses of the week preview are walked by the keys (Down and Up, row by row
// and day by day) and corrected with Return, as a click corrects them; a screen
// reader reads each as a button named by its day, period and course.
TEST(CourseOcrImportPage, TheWeekPreviewsCoursesAnswerTheKeys) {
  CourseWorld w;
  CourseOcrDraft a, b;
  a.name = QStringLiteral("高等数学");
  a.meetings = {{1, 1, 2, "1", {}}};
  b.name = QStringLiteral("大学英语");
  b.meetings = {{3, 3, 3, "1", {}}};
  QList<int> edited;
  CourseOcrTimetablePreview preview(*w.engine, sampleTerm(), {a, b}, [&](int draft) { edited << draft; });
  preview.resize(1000, preview.height());
  preview.show();
  preview.setFocus();
  ASSERT_TRUE(waitUntil([&] { return preview.hasFocus(); }));
  ASSERT_EQ(preview.places().size(), 3) << "periods 1 and 2 on Monday, 3 on Wednesday";
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&preview);
  ASSERT_NE(root, nullptr);
  QStringList names;
  for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(QAccessible::Name);
  EXPECT_TRUE(names.contains(QStringLiteral("周三 第3节 大学英语"))) << names.join('|').toStdString();
  for (int i = 0; i < 3; ++i) QTest::keyClick(&preview, Qt::Key_Down);
  QTest::keyClick(&preview, Qt::Key_Return);
  EXPECT_EQ(edited, QList<int>{1}) << "the third place is Wednesday's 大学英语";
  QTest::keyClick(&preview, Qt::Key_Up);
  QTest::keyClick(&preview, Qt::Key_Return);
  EXPECT_EQ(edited, (QList<int>{1, 0}));
  // A click on a course corrects it too.
  const QRectF monday = preview.cellRect(1, 0);
  QTest::mouseClick(preview.viewport(), Qt::LeftButton, {}, monday.center().toPoint());
  EXPECT_EQ(edited, (QList<int>{1, 0, 0}));
}

// The preview paints a course's name in the course's own colour, and a period's
// name on up to two lines above its times.
TEST(CourseOcrImportPage, TheWeekPreviewPaintsNamesInTheirColourAndLongPeriodsOnTwoLines) {
  CourseWorld w;
  w.engine->get<ThemeProvider>().setChoice(1, QStringLiteral("default"));
  TimetableEntity term = sampleTerm();
  ASSERT_FALSE(term.periods.isEmpty());
  ASSERT_TRUE(term.periods[0].hasTime());
  term.periods[0].name = QStringLiteral("上午第一节大课");
  CourseOcrDraft a;
  a.name = QStringLiteral("高等数学");
  a.colorArgb = QStringLiteral("FF2E7D32");
  a.meetings = {{1, 1, 1, "1", {}}};
  CourseOcrTimetablePreview preview(*w.engine, term, {a}, {});
  preview.resize(1000, preview.height());
  preview.show();
  drainEvents(20);
  const QImage shot = preview.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal k = shot.devicePixelRatio();
  const QColor colour(0x2E, 0x7D, 0x32);
  // The name's band, right of the tile's 4-wide bar (which is the colour itself).
  const QRectF tile = preview.cellRect(1, 0).adjusted(4, 4, -5, -5);
  int nearest = 1 << 20;
  for (int y = int((tile.top() + 7) * k); y < int((tile.top() + 26) * k); ++y)
    for (int x = int((tile.left() + 10) * k); x < int((tile.right() - 5) * k); ++x) {
      const QColor c = shot.pixelColor(x, y);
      nearest = std::min(nearest, std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                      std::abs(c.blue() - colour.blue()));
    }
  EXPECT_LE(nearest, 6) << "the name is painted in the course colour";
  // The period column's first cell: ink over two name lines and the times.
  const QFontMetricsF name(w.engine->get<ThemeProvider>().font(13, 700));
  const QFontMetricsF time(w.engine->get<ThemeProvider>().font(11, 400));
  int first = -1, last = -1;
  for (int y = int(60 * k); y < int((59 + 76) * k); ++y)
    for (int x = int(8 * k); x < int(90 * k); ++x)
      if (qGray(shot.pixel(x, y)) < 170) {
        if (first < 0) first = y;
        last = y;
      }
  ASSERT_GE(first, 0);
  EXPECT_GT((last - first) / k, name.height() * 1.5 + time.height()) << "the name takes two lines";
}

// ---- The page ---------------------------------------------------------------

TEST(CourseOcrImportPage, RecognisesReviewsAndImportsANewTerm) {
  PhotoWorld world;
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  auto slow = AiServiceEmulator::plain(PhotoWorld::englishReply("大学英语", "王五", "二号楼东侧", "小班"));
  slow.headerDelayMs = 4000;  // the correction below lands first, however loaded the machine
  world.ai.nextReplies.append(slow);
  QStringList features;
  recordCourseFeatureUsage(*world.w.engine, features);
  auto* page = new CourseOcrImportPage(*world.w.engine, {.imagePath = world.photo});
  std::optional<CoursePhotoImportOutcome> outcome;
  page->onImported = [&](const CoursePhotoImportOutcome& o) { outcome = o; };
  openCourseDialog(*world.w.engine, &world.window, page, QSize(1100, 860));
  EXPECT_TRUE(page->recognizing());
  EXPECT_NE(shown(QStringLiteral("course_ocr_recognizing")), nullptr);
  // The parsed preview shows while the tidy-up still runs.
  ASSERT_TRUE(waitUntil([&] { return !page->recognizing(); }));
  EXPECT_TRUE(page->enhancing());
  ASSERT_NE(page->importButton(), nullptr);
  EXPECT_EQ(page->importButton()->text(), ocrU("按当前结果导入 3 门课程"));
  // A widget added to a shown page is shown by a queued call: give it that turn.
  EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("course_ocr_enhancing")) != nullptr; }));
  // A correction made while the tidy-up runs: a blank name is refused, the
  // texts are stored trimmed, and the tidy-up leaves that course alone.
  page->editCourse(1);
  QLineEdit* name = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (name = shown<QLineEdit>(QStringLiteral("course_ocr_edit_name"))); }));
  name->setText(QStringLiteral("  "));
  QTest::mouseClick(shown<OvButton>(QStringLiteral("course_ocr_edit_save")), Qt::LeftButton);
  EXPECT_NE(shown(QStringLiteral("course_ocr_edit_name")), nullptr);
  name->setText(ocrU(" 英语精读 "));
  QTest::mouseClick(shown<OvButton>(QStringLiteral("course_ocr_edit_save")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->result()->drafts[1].name == ocrU("英语精读"); }));
  EXPECT_EQ(page->editedDrafts(), QSet<int>{1});
  ASSERT_TRUE(waitUntil([&] { return !page->enhancing(); }));
  EXPECT_EQ(page->importButton()->text(), ocrU("导入 3 门课程"));
  EXPECT_EQ(page->result()->drafts[1].name, ocrU("英语精读"));
  EXPECT_EQ(page->result()->drafts[1].location, ocrU("二号楼"));  // as parsed, not "二号楼东侧"

  // Managing the list: select all toggles every draft; the count follows.
  page->manageCourses();
  OvButton* all = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (all = shown<OvButton>(QStringLiteral("course_ocr_select_all"))); }));
  EXPECT_EQ(all->text(), ocrU("取消全选"));
  QTest::mouseClick(all, Qt::LeftButton);
  EXPECT_EQ(page->importButton()->text(), ocrU("导入 0 门课程"));
  EXPECT_FALSE(page->importButton()->isEnabled());
  EXPECT_EQ(all->text(), ocrU("全选"));
  QTest::mouseClick(all, Qt::LeftButton);
  EXPECT_EQ(page->importButton()->text(), ocrU("导入 3 门课程"));
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->objectName() == QStringLiteral("course_ocr_manage_dialog"))
      d->closeWith(std::nullopt);
  drainEvents(50);

  page->setDraftSelected(2, false);
  EXPECT_EQ(page->importButton()->text(), ocrU("导入 2 门课程"));
  // The draft term has no name: the import opens the term settings first and goes on after them.
  page->import();
  TimetableSettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = shown<TimetableSettingsPage>(QStringLiteral("timetable_settings_page"))); }))
      << "settings page";
  settings->nameField()->setText(ocrU("高一下学期"));
  settings->save();
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->created, 2);
  EXPECT_EQ(outcome->timetable.name, ocrU("高一下学期"));
  EXPECT_EQ(outcome->timetable.periods.size(), 3);
  const auto stored = world.w.manager().coursesFor(outcome->timetable.uuid);
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(world.w.manager().liveTimetable(outcome->timetable.uuid)->name, ocrU("高一下学期"));
  EXPECT_EQ(features, QStringList{"course_action features_v1 course user import success photo none"});
}

// Recognised periods that overlap: the page names the problem, and importing
// opens the period adjustment instead; after it the drafts follow their periods.
TEST(CourseOcrImportPage, OverlappingPeriodsAreAdjustedBeforeTheImport) {
  PhotoWorld world;
  auto rows = ocrTimetable();
  rows[2][0] = ocrU("第2节 8:30-9:10");
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(rows));
  world.ai.defaultReply = AiServiceEmulator::plain("{}", 500);
  auto* page = new CourseOcrImportPage(*world.w.engine, {.imagePath = world.photo});
  openCourseDialog(*world.w.engine, &world.window, page, QSize(1100, 860));
  ASSERT_TRUE(waitUntil([&] { return page->result() && !page->recognizing() && !page->enhancing(); }));
  // Shown by a queued call, as every widget added to a shown page.
  ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("course_ocr_invalid_periods")) != nullptr; }));
  EXPECT_EQ(page->importButton()->text(), ocrU("先调整节次时间"));
  QTest::mouseClick(page->importButton(), Qt::LeftButton);
  TimetableSettingsPage* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (settings = shown<TimetableSettingsPage>(QStringLiteral("timetable_settings_page"))); }));
  // The user renames the term and drops the overlapping second period.
  settings->nameField()->setText(ocrU("周末班"));
  settings->removePeriod(1);
  settings->save();
  ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("course_ocr_invalid_periods")) == nullptr; }));
  EXPECT_EQ(page->targetTimetable()->periods.size(), 2);
  // 高等数学 met in periods 1–2: the meeting lost its end period and went; 体育 moved from 3 to 2.
  EXPECT_TRUE(page->result()->drafts[0].meetings.isEmpty());
  ASSERT_EQ(page->result()->drafts[2].meetings.size(), 1);
  EXPECT_EQ(page->result()->drafts[2].meetings[0].startPeriod, 2);
  EXPECT_EQ(page->importButton()->text(), ocrU("导入 3 门课程"));
  std::optional<CoursePhotoImportOutcome> outcome;
  page->onImported = [&](const CoursePhotoImportOutcome& o) { outcome = o; };
  QTest::mouseClick(page->importButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->created, 1);  // 体育; the English course also lost its meetings
  EXPECT_EQ(outcome->skipped, 2);
}

// The review's measures: the summary's last line and the period problem keep
// to two lines cut with "…", "去设置" is bordered in the error colour at 45 %,
// and a course card of the list is a section card, 8 × 10 inside, its meetings
// in lines 1.45 high.
TEST(CourseOcrImportPage, TheReviewCardsKeepTheirMeasures) {
  PhotoWorld world(true);
  auto rows = ocrTimetable();
  rows[2][0] = ocrU("第2节 8:30-9:10");
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(rows));
  world.ai.defaultReply = AiServiceEmulator::plain("{}", 500);
  auto* page = new CourseOcrImportPage(*world.w.engine, {.imagePath = world.photo});
  openCourseDialog(*world.w.engine, &world.window, page, QSize(1100, 860));
  ASSERT_TRUE(waitUntil([&] { return page->result() && !page->recognizing() && !page->enhancing(); }));
  ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("course_ocr_invalid_periods")) != nullptr; }));
  const ColorScheme& s = world.w.engine->get<ThemeProvider>().scheme();
  for (const char* key : {"course_ocr_summary_target", "course_ocr_invalid_periods_message"}) {
    auto* label = shown<OvElidedLabel>(QString::fromLatin1(key));
    ASSERT_NE(label, nullptr) << key;
    EXPECT_EQ(label->maxLines(), 2) << key;
  }
  EXPECT_EQ(shown<OvElidedLabel>(QStringLiteral("course_ocr_summary_target"))->fullText(), ocrU("填写学期名称后导入新学期"));
  auto* fix = shown<OvButton>(QStringLiteral("course_ocr_adjust_periods"));
  ASSERT_NE(fix, nullptr);
  EXPECT_TRUE(fix->styleSheet().contains(colorops::css(colorops::at(s.error, 0.45)))) << fix->styleSheet().toStdString();

  page->manageCourses();
  QWidget* card = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (card = shown(QStringLiteral("course_ocr_draft_0"))) != nullptr; }));
  drainEvents(30);
  EXPECT_EQ(card->layout()->contentsMargins(), QMargins(8, 10, 8, 10));
  const QImage face = card->grab().toImage();
  EXPECT_EQ(face.pixelColor(QPoint(card->width() / 2, 4) * face.devicePixelRatio()).rgb(),
            OvPanelColors::tonalCard(s).rgb());
  auto* meetings = shown<QLabel>(QStringLiteral("course_ocr_draft_meetings_0"));
  ASSERT_NE(meetings, nullptr);
  const int lines = int(page->result()->drafts[0].meetings.size());
  ASSERT_GE(lines, 1);
  // Its lines 1.45 times the 12 px text apart (never closer than the font's own line).
  const double line = std::max(12 * 1.45, QFontMetricsF(meetings->font()).height());
  EXPECT_TRUE(waitUntil([&] { return meetings->height() >= int(lines * line) - 1; }))
      << lines << " lines, " << meetings->height() << " high";
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->objectName() == QStringLiteral("course_ocr_manage_dialog"))
      d->closeWith(std::nullopt);
  drainEvents(50);
  closeCourseDialog(page);
}

TEST(CourseOcrImportPage, AFailedRunShowsTheErrorAndARetryKeepsAPreview) {
  PhotoWorld world;
  world.ocr.script(RecognitionEmulator::tablePath, RecognitionEmulator::json(R"({"tables_result":[]})"));
  auto* page = new CourseOcrImportPage(*world.w.engine, {.imagePath = world.photo});
  openCourseDialog(*world.w.engine, &world.window, page, QSize(1100, 860));
  ASSERT_TRUE(waitUntil([&] { return !page->recognizing(); }));
  EXPECT_EQ(page->errorText(), CourseRecognitionPipeline::noTableError);
  // Shown by a queued call, as every widget added to a shown page.
  OvButton* retry = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (retry = shown<OvButton>(QStringLiteral("course_ocr_error_retry"))) != nullptr; }));
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  world.ai.defaultReply = AiServiceEmulator::plain("{}", 500);
  QTest::mouseClick(retry, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->result() && !page->recognizing() && !page->enhancing(); }));
  EXPECT_TRUE(page->errorText().isEmpty());
  EXPECT_EQ(page->result()->warnings.last(), CourseAIRecognition::unavailableWarning);

  // A second run that fails keeps the preview with a note.
  world.ocr.script(RecognitionEmulator::tablePath, RecognitionEmulator::json("busy", 500));
  page->recognize();
  ASSERT_TRUE(waitUntil([&] { return !page->recognizing(); }));
  ASSERT_NE(page->result(), nullptr);
  EXPECT_EQ(page->result()->warnings.last(), ocrU("本次识别未完成，已保留当前预览，可继续校对和导入。"));
  EXPECT_EQ(page->result()->drafts.size(), 3);
}

// While the photo is read, a screen reader hears the waiting view's title: the
// view is a live region (an alert, announced as it appears).
TEST(CourseOcrImportPage, TheWaitingViewIsReadOut) {
  PhotoWorld world;
  world.ocr.script(RecognitionEmulator::tablePath, RecognitionEmulator::held());
  auto* page = new CourseOcrImportPage(*world.w.engine, {.imagePath = world.photo});
  openCourseDialog(*world.w.engine, &world.window, page, QSize(1100, 860));
  QWidget* status = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (status = shown(QStringLiteral("course_ocr_recognizing_status"))) != nullptr; }));
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(status);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
  EXPECT_EQ(spoken->text(QAccessible::Name), ocrU("正在提取课表信息…"));
  EXPECT_EQ(spoken->text(QAccessible::Description), ocrU("读取图片中的课程、星期和节次"));
  closeCourseDialog(page);
}

// The correction dialog's notes: two lines high, growing with the text to four
// and no further; Tab moves on to the buttons instead of typing a tab.
TEST(CourseOcrImportPage, CorrectionNotesGrowFromTwoToFourLines) {
  PhotoWorld world;
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  world.ai.defaultReply = AiServiceEmulator::plain("{}", 500);
  auto* page = new CourseOcrImportPage(*world.w.engine, {.imagePath = world.photo});
  openCourseDialog(*world.w.engine, &world.window, page, QSize(1100, 860));
  ASSERT_TRUE(waitUntil([&] { return page->result() && !page->recognizing() && !page->enhancing(); }));
  page->editCourse(0);
  QPlainTextEdit* notes = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (notes = shown<QPlainTextEdit>(QStringLiteral("course_ocr_edit_notes"))); }));
  notes->setPlainText({});
  drainEvents(20);
  const int two = notes->height();
  notes->setPlainText(QStringLiteral("一\n二"));
  drainEvents(20);
  EXPECT_EQ(notes->height(), two) << "two lines from the start";
  notes->setPlainText(QStringLiteral("一\n二\n三"));
  drainEvents(20);
  const int line = notes->height() - two;
  EXPECT_GE(line, notes->fontMetrics().lineSpacing());
  EXPECT_GE(two, 2 * line);
  notes->setPlainText(QStringLiteral("一\n二\n三\n四"));
  drainEvents(20);
  EXPECT_EQ(notes->height(), two + 2 * line);
  EXPECT_EQ(notes->verticalScrollBar()->maximum(), 0) << "four lines show whole";
  notes->setPlainText(QStringLiteral("一\n二\n三\n四\n五\n六"));
  drainEvents(20);
  EXPECT_EQ(notes->height(), two + 2 * line) << "four lines at most, then it scrolls";
  EXPECT_GT(notes->verticalScrollBar()->maximum(), 0);
  notes->setFocus();
  ASSERT_TRUE(waitUntil([&] { return notes->hasFocus(); }));
  QTest::keyClick(notes, Qt::Key_Tab);
  EXPECT_FALSE(notes->toPlainText().contains(u'\t'));
  EXPECT_FALSE(notes->hasFocus());
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->objectName() == QStringLiteral("course_ocr_edit_dialog"))
      d->closeWith(std::nullopt);
  drainEvents(50);
  closeCourseDialog(page);
}

// Selected drafts count on the import button even without a name, but only
// named ones are imported: with none of those, pressing import does nothing
// (it neither asks for the term nor stores one).
TEST(CourseOcrImportPage, SelectedDraftsWithoutANameImportNothing) {
  PhotoWorld world;
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  world.ai.defaultReply = AiServiceEmulator::plain("{}", 500);
  auto* page = new CourseOcrImportPage(*world.w.engine, {.imagePath = world.photo});
  bool imported = false;
  page->onImported = [&](const CoursePhotoImportOutcome&) { imported = true; };
  openCourseDialog(*world.w.engine, &world.window, page, QSize(1100, 860));
  ASSERT_TRUE(waitUntil([&] { return page->result() && !page->recognizing() && !page->enhancing(); }));
  // No recognition names a course blank today; the rule holds for one that would.
  for (auto& d : const_cast<CourseOcrImportResult*>(page->result())->drafts) d.name = QStringLiteral("  ");
  page->setDraftSelected(0, true);
  EXPECT_EQ(page->importButton()->text(), ocrU("导入 3 门课程"));
  EXPECT_TRUE(page->importButton()->isEnabled());
  const int terms = int(world.w.manager().timetables().size());
  QTest::mouseClick(page->importButton(), Qt::LeftButton);
  drainEvents(200);
  EXPECT_EQ(shown(QStringLiteral("timetable_settings_page")), nullptr) << "no term is asked for";
  EXPECT_FALSE(page->importing());
  EXPECT_FALSE(imported);
  EXPECT_EQ(int(world.w.manager().timetables().size()), terms);
  closeCourseDialog(page);
}

// The list of recognised courses stood 760 high in a window of 620: its heading
// and the select-all button lay above the window. It keeps 24 from the edges.
TEST(CourseOcrImportPage, TheCourseListFitsTheSmallestWindow) {
  PhotoWorld world(false, QSize(900, 620));
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  world.ai.defaultReply = AiServiceEmulator::plain("{}", 500);
  auto* page = new CourseOcrImportPage(*world.w.engine, {.imagePath = world.photo});
  openCourseDialog(*world.w.engine, &world.window, page, QSize(1100, 860));
  ASSERT_TRUE(waitUntil([&] { return page->result() && !page->recognizing() && !page->enhancing(); }));
  page->manageCourses();
  OvButton* all = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (all = shown<OvButton>(QStringLiteral("course_ocr_select_all"))); }));
  drainEvents(50);
  const QRect inWindow(all->mapTo(all->window(), QPoint(0, 0)), all->size());
  EXPECT_TRUE(all->window()->rect().contains(inWindow)) << "select-all at " << inWindow.y();
  QWidget* list = shown(QStringLiteral("course_ocr_manage"));
  ASSERT_NE(list, nullptr);
  EXPECT_LE(list->window()->height(), 620);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->objectName() == QStringLiteral("course_ocr_manage_dialog"))
      d->closeWith(std::nullopt);
  drainEvents(50);
  closeCourseDialog(page);
}

// The installed port offers photos: a picked one opens the recognition page,
// and its import reaches the caller as the port's outcome.
TEST(CourseFilesService, APickedPhotoOpensTheRecognitionPage) {
  PhotoWorld world;
  world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
  CourseFilesService service(*world.w.engine, {.pickImage = [&](QWidget*, std::function<void(const QString&)> done) {
                                                 done(world.photo);
                                               }});
  EXPECT_TRUE(service.hasPhotoImport());
  TimetableEntity shownTerm = sampleTerm();
  shownTerm.totalWeeks = 18;
  service.importPhoto(&world.window, shownTerm, {});
  CourseOcrImportPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = shown<CourseOcrImportPage>(QStringLiteral("course_ocr_import_page"))); }));
  ASSERT_TRUE(waitUntil([&] { return page->result() != nullptr; }));
  // The shown term gives the week count and the defaults; the draft term is a new one.
  EXPECT_EQ(page->result()->drafts[0].meetings[0].weekMask.size(), 18);
  EXPECT_EQ(page->targetTimetable()->termStart, shownTerm.termStart);
  EXPECT_NE(page->targetTimetable()->uuid, shownTerm.uuid);
  closeCourseDialog(page);
}

// The photo page light and dark, wide and narrow: waiting, error and review.
TEST(CourseOcrImportPage, Screenshots) {
  for (bool dark : {false, true}) {
    for (QSize size : {QSize(1280, 800), QSize(900, 620)}) {
      PhotoWorld world(dark, size);
      const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(size.width());
      const QColor bg = world.w.engine->get<ThemeProvider>().theme().pageBackground;
      auto shot = [&](const QString& name) {
        drainEvents(80);
        QPixmap pixmap(world.window.size() * screenshotScale());
        pixmap.setDevicePixelRatio(screenshotScale());
        pixmap.fill(bg);
        QPainter p(&pixmap);
        world.window.render(&p);
        if (QWidget* top = QApplication::activeModalWidget())
          top->render(&p, top->mapToGlobal(QPoint()) - world.window.mapToGlobal(QPoint()));
        p.end();
        saveScreenshot(pixmap, name + u'_' + suffix);
      };
      world.ocr.script(RecognitionEmulator::tablePath, RecognitionEmulator::held());
      world.w.engine->get<OcrManager>().services().ocrTimeoutMs = 400;
      auto* page = new CourseOcrImportPage(*world.w.engine, {.imagePath = world.photo});
      openCourseDialog(*world.w.engine, &world.window, page, QSize(1100, 860));
      shot(QStringLiteral("course_ocr_waiting"));
      ASSERT_TRUE(waitUntil([&] { return !page->recognizing(); }, 10000));
      shot(QStringLiteral("course_ocr_error"));
      // The short time-out was for the error face only: a loaded machine can take longer to answer.
      world.w.engine->get<OcrManager>().services().ocrTimeoutMs = RecognitionServices{}.ocrTimeoutMs;
      world.ocr.script(RecognitionEmulator::tablePath, ocrTableReply(ocrTimetable()));
      world.ai.defaultReply = AiServiceEmulator::plain(PhotoWorld::englishReply("大学英语", "王五", "二号楼东侧", "小班"));
      page->recognize();
      ASSERT_TRUE(waitUntil([&] { return page->result() && !page->recognizing() && !page->enhancing(); }, 20000));
      shot(QStringLiteral("course_ocr_review"));
      page->manageCourses();
      shot(QStringLiteral("course_ocr_manage"));
      // Only the list closes: the page itself lives in a dialog too.
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->objectName() == QStringLiteral("course_ocr_manage_dialog"))
          d->closeWith(std::nullopt);
      drainEvents(50);
      page->editCourse(1);
      shot(QStringLiteral("course_ocr_edit"));
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<OvModalDialog*>(top); d && d->isVisible()) d->closeWith(std::nullopt);
      drainEvents(50);
    }
  }
}
