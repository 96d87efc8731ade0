// The title field of the editors: the styled runs of recognised words, the
// values it reports (compositions included), colours that never disturb an
// input method, and how it looks in the light and dark themes.

#include "engine/clock.h"
#include "engine/engine.h"
#include "entry_editor/ui/schedule_title_field.h"

#include "common/ui/ui_test_support.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QInputMethodEvent>
#include <QVBoxLayout>

namespace {

struct FieldFixture {
  std::unique_ptr<Engine> engine;
  ScheduleHighlightController* controller;
  ScheduleTitleField* field;
  QWidget page;
  QList<TitleFieldValue> reported;

  explicit FieldFixture(bool dark = false)
      : engine(std::make_unique<Engine>(Engine::Options{
            .clock = std::make_shared<ManualClock>(DateTime::local(2025, 11, 12, 10, 0).microsecondsSinceEpoch())})) {
    engine->get<ThemeProvider>().setAnimationsEnabled(false);
    engine->get<ThemeProvider>().setChoice(dark ? 2 : 1, QStringLiteral("default"));
    controller = new ScheduleHighlightController(*engine, nullptr, QString(), &page);
    field = new ScheduleTitleField(scheme(), controller, &page);
    QObject::connect(field, &ScheduleTitleField::valueEdited, &page, [this](const TitleFieldValue& v) {
      reported << v;
      controller->setValue(v);
    });
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(field);
    field->setFont(engine->get<ThemeProvider>().font(15));
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("background:transparent;"));  // as the editors show it
    page.resize(360, 52);
  }

  const ColorScheme& scheme() const { return engine->get<ThemeProvider>().scheme(); }
};

// Counts the input-method events a widget receives.
struct InputMethodEvents : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::InputMethod) ++count;
    return false;
  }
};

}  // namespace

TEST(ScheduleTitleField, RecognisedWordsAreSemiboldInTheirColours) {
  for (const bool dark : {false, true}) {
    FieldFixture f(dark);
    const ColorScheme& s = f.scheme();
    const QString text = q("每周一下午3点开会");
    const QList<HighlightToken> tokens{{0, 3, HighlightType::recurrence}, {3, 8, HighlightType::datetime},
                                       {8, 8, HighlightType::datetime}, {8, 12, HighlightType::datetime}};
    const auto runs = ScheduleTitleField::buildTextSpan(text, tokens, s);
    // The empty token and the one past the end are left out.
    ASSERT_EQ(runs.size(), 2);
    const double opacity = dark ? 0.96 : 0.92;
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[0].length, 3);
    EXPECT_EQ(runs[0].format.fontWeight(), 600);
    EXPECT_EQ(runs[0].format.foreground().color().rgb(), s.error.rgb());
    EXPECT_NEAR(runs[0].format.foreground().color().alphaF(), opacity, 0.01);
    EXPECT_EQ(runs[1].start, 3);
    EXPECT_EQ(runs[1].length, 5);
    EXPECT_EQ(runs[1].format.foreground().color().rgb(), s.primary.rgb());
    EXPECT_NEAR(runs[1].format.foreground().color().alphaF(), opacity, 0.01);
    EXPECT_EQ(f.field->palette().color(QPalette::Text), s.onSurface);
  }
}

TEST(ScheduleTitleField, ReportsTextSelectionAndComposition) {
  FieldFixture f;
  f.field->setText(q("明天开会"));
  ASSERT_FALSE(f.reported.isEmpty());
  EXPECT_EQ(f.reported.last(), (TitleFieldValue{q("明天开会"), 4, 4, -1, -1}));
  EXPECT_EQ(f.controller->tokens().size(), 1);

  f.field->setCursorPosition(2);
  EXPECT_EQ(f.reported.last(), (TitleFieldValue{q("明天开会"), 2, 2, -1, -1}));

  // An input method starts composing 「xiawu」 at the caret.
  QInputMethodEvent compose(QStringLiteral("xiawu"), {});
  QCoreApplication::sendEvent(f.field, &compose);
  EXPECT_TRUE(f.field->isComposing());
  EXPECT_EQ(f.reported.last(), (TitleFieldValue{q("明天xiawu开会"), 2, 2, 2, 7}));
  EXPECT_EQ(f.controller->lastParsedText(), q("明天开会"));

  // It commits 「下午」: the committed text is parsed.
  QInputMethodEvent commit;
  commit.setCommitString(q("下午"));
  QCoreApplication::sendEvent(f.field, &commit);
  EXPECT_FALSE(f.field->isComposing());
  EXPECT_EQ(f.field->text(), q("明天下午开会"));
  EXPECT_EQ(f.reported.last().text, q("明天下午开会"));
  EXPECT_FALSE(f.reported.last().isComposing());
  EXPECT_EQ(f.controller->lastParsedText(), q("明天下午开会"));
  EXPECT_EQ(f.controller->tokens().size(), 2);
}

// The colours are input-method attributes: sending them during a composition
// would end it, so they wait for its end.
TEST(ScheduleTitleField, ColoursNeverInterruptAComposition) {
  FieldFixture f;
  f.field->setText(q("明天下午3点"));
  InputMethodEvents events;
  f.field->installEventFilter(&events);
  QInputMethodEvent compose(QStringLiteral("kai"), {});
  QCoreApplication::sendEvent(f.field, &compose);
  ASSERT_EQ(events.count, 1);
  // The controller cuts its words meanwhile (a shorter text while composing).
  f.controller->setValue(TitleFieldValue{q("明天k"), 3, 3, 2, 3});
  ASSERT_EQ(f.controller->tokens().size(), 2);
  EXPECT_EQ(events.count, 1);
  EXPECT_TRUE(f.field->isComposing());

  QInputMethodEvent commit;
  commit.setCommitString(q("开会"));
  QCoreApplication::sendEvent(f.field, &commit);
  // The commit, then the field's own colours.
  EXPECT_GE(events.count, 3);
  f.field->removeEventFilter(&events);
}

TEST(ScheduleTitleField, ATemplateTitleShowsUncoloured) {
  FieldFixture f;
  f.field->setText(q("明天开会"));
  const int before = f.reported.size();
  f.controller->setTextWithoutParsing(q("每周一例会"), 0, 0);
  EXPECT_EQ(f.field->text(), q("每周一例会"));
  EXPECT_EQ(f.field->cursorPosition(), 0);
  EXPECT_TRUE(f.controller->tokens().isEmpty());
  // The field does not echo the controller's own change back.
  EXPECT_EQ(f.reported.size(), before);
}

TEST(ScheduleTitleField, Screenshots) {
  for (const bool dark : {false, true}) {
    FieldFixture f(dark);
    f.field->setText(q("每周一下午3点到5点 开会"));
    f.field->setCursorPosition(0);
    ASSERT_EQ(f.controller->tokens().size(), 2);
    f.page.show();
    QCoreApplication::processEvents();
    const QString path = saveScreenshot(&f.page, dark ? QStringLiteral("schedule_title_field_dark")
                                                      : QStringLiteral("schedule_title_field_light"),
                                        dark ? f.scheme().surfaceContainerLow : f.scheme().surface,
                                        ScreenshotFile::always);
    EXPECT_TRUE(QFileInfo::exists(path));
  }
}
