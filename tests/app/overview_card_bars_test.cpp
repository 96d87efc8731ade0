#include "app/home_tabs.h"
#include "overview/ui/overview_board.h"
#include "overview/ui/overview_card.h"
#include "overview/ui/overview_page.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "running_app.h"
#include "todo/todo_manager.h"
#include "screen_checks.h"

#include "support/screenshots.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The dashboard as it first opens, at the window's default size: each card's
// buttons show while the pointer is over it, and then cover none of what the
// card shows (the month card's calendar button sat on the last day's lunar text,
// the to-dos' open button on their first row).
TEST(OverviewCardBars, AHoveredCardsButtonsCoverNothingItShows) {
  RunningApp f(Json{{"policiesAccepted", true}, {"macMenuBarTipShown", true}, {"macIcsDefaultAppPromptDisabled", true},
                    {"welcomeTipsShown", true}});
  ASSERT_TRUE(f.startHome());
  // Rows in the to-do card: its first row lies where its buttons show.
  for (const char* title : {"交季度报告给财务部门并抄送团队负责人", "买牛奶"}) {
    TodoItemFields fields;
    fields.title = QString::fromUtf8(title);
    bool added = false;
    f.engine.get<TodoManager>().addTodo(TodoItem(fields), [&](const QString& error) { added = error.isEmpty(); });
    ASSERT_TRUE(waitUntil([&] { return added; }));
  }
  f.window.resize(1024, 768);
  f.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
  f.app->homePage()->selectTab(HomeTabs::overview);
  OverviewPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = f.window.findChild<OverviewPage*>()) != nullptr; }));
  drainEvents(300);
  const QList<OverviewWidgetCard*> cards = page->board()->findChildren<OverviewWidgetCard*>();
  ASSERT_GE(cards.size(), 2);
  int hovered = 0;
  for (OverviewWidgetCard* card : cards) {
    if (!card->isVisible() || card->actionLabels().isEmpty()) continue;
    QEnterEvent enter(QPointF(card->width() / 2.0, card->height() / 2.0), card->mapToGlobal(card->rect().center()).toPointF(),
                      card->mapToGlobal(card->rect().center()).toPointF());
    QCoreApplication::sendEvent(card, &enter);
    drainEvents(60);
    ++hovered;
    saveScreenshot(card->grab(), QStringLiteral("overview_card_hovered_") + card->objectName());
    for (const screen_checks::Finding& finding : screen_checks::check(card))
      EXPECT_NE(finding.kind, QStringLiteral("overlap")) << card->objectName().toStdString() << ": "
                                                          << finding.line().toStdString();
    // Nor a row or a day the card answers a click on.
    card->grab();  // painted once more with the buttons shown
    for (const OvAppBarActionButton* button : card->findChildren<OvAppBarActionButton*>()) {
      if (!button->isVisible()) continue;
      const QRectF box(QPointF(button->mapTo(card, QPoint(0, 0))), QSizeF(button->size()));
      for (const OverviewWidgetCard::Target& target : card->targets()) {
        // The card's whole body (an empty card's hint, the clock) is not one of them.
        if (target.rect.width() * target.rect.height() > card->width() * card->height() / 2.0) continue;
        EXPECT_FALSE(target.rect.intersected(box).width() > 2 && target.rect.intersected(box).height() > 2)
            << card->objectName().toStdString() << ": " << button->accessibleName().toStdString() << " over "
            << target.name.toStdString();
      }
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card, &leave);
    drainEvents(30);
  }
  EXPECT_GE(hovered, 2);
}

}  // namespace
