#include "common/ui/file_dialogs.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"
#include "platform/xdg_file_chooser.h"
#include "support/event_loop.h"
#include "support/fake_file_chooser_portal.h"
#include "support/notification_server.h"
#include "support/screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Where a portal runs, the desktop's chooser answers: it starts in the kind's folder
// with the suggested name and the filters, and its answer is remembered as Qt's is.
TEST(FileDialogs, TheDesktopsChooserThroughThePortal) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  FakeFileChooserPortal portal(bus.connect(QStringLiteral("portal")));
  Engine engine(Engine::Options{});
  auto& dialogs = engine.get<FileDialogs>();
  dialogs.setPortalBus(bus.connect(QStringLiteral("app")));
  const QString start = dialogs.startFolder(FileKind::calendar);
  QTemporaryDir dir;
  portal.answer = dir.filePath(QStringLiteral("team.ics"));
  OvWidget window(engine);
  std::optional<std::optional<QString>> answer;
  dialogs.choose(&window, {.kind = FileKind::calendar, .title = QStringLiteral("导出日程"), .save = true,
                           .suggestedName = QStringLiteral("日程.ics"), .nameFilters = {QStringLiteral("iCalendar (*.ics)")}},
                 [&](std::optional<QString> path) { answer = path; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(portal.method, QStringLiteral("SaveFile"));
  EXPECT_EQ(portal.title, QStringLiteral("导出日程"));
  EXPECT_EQ(portal.options.value("current_name").toString(), QStringLiteral("日程.ics"));
  EXPECT_EQ(portal.options.value("current_folder").toByteArray(), start.toUtf8() + '\0');
  EXPECT_TRUE(portal.options.contains("filters"));
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, portal.answer);
  EXPECT_EQ(dialogs.openQtDialog(), nullptr) << "no second dialog of our own";
  EXPECT_EQ(dialogs.startFolder(FileKind::calendar), dir.path());

  portal.answer.clear();
  answer.reset();
  dialogs.choose(&window, {.kind = FileKind::calendar, .title = QStringLiteral("导入日程")},
                 [&](std::optional<QString> path) { answer = path; });
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(portal.method, QStringLiteral("OpenFile"));
  EXPECT_FALSE(answer->has_value()) << "cancelled in the desktop's chooser";
  EXPECT_EQ(dialogs.openQtDialog(), nullptr);
}

// A bus without a portal: Qt's own dialog takes over.
TEST(FileDialogs, WithoutAPortalQtsDialogOpens) {
  if (!PrivateBus::available()) GTEST_SKIP() << PrivateBus::missing;
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  Engine engine(Engine::Options{});
  auto& dialogs = engine.get<FileDialogs>();
  dialogs.setPortalBus(bus.connect(QStringLiteral("app")));
  OvWidget window(engine);
  window.show();
  std::optional<std::optional<QString>> answer;
  dialogs.choose(&window, {.kind = FileKind::sound, .title = QStringLiteral("导入铃声")},
                 [&](std::optional<QString> path) { answer = path; });
  ASSERT_TRUE(waitUntil([&] { return dialogs.openQtDialog() != nullptr; }));
  EXPECT_EQ(dialogs.openQtDialog()->windowTitle(), QStringLiteral("导入铃声"));
  dialogs.openQtDialog()->reject();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->has_value());
}

// Without a portal: Qt's dialog, in Chinese, starting where the kind of file was last
// chosen (at first the documents or pictures folder), each kind remembering its own.
TEST(FileDialogs, QtDialogInChineseRemembersTheFolderOfEachKind) {
  installChineseQtTranslations();
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
  EXPECT_EQ(QLocale().monthName(12), QStringLiteral("十二月")) << "calendar popups name months in Chinese";

  Engine engine(Engine::Options{});
  auto& dialogs = engine.get<FileDialogs>();
  dialogs.usePortal(false);
  const QString documents = dialogs.startFolder(FileKind::table);
  const QString pictures = dialogs.startFolder(FileKind::image);
  EXPECT_TRUE(QFileInfo(documents).isDir());
  EXPECT_TRUE(QFileInfo(pictures).isDir());

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("list.csv"));
  OvWidget window(engine);
  window.resize(800, 600);
  window.show();
  std::optional<std::optional<QString>> answer;
  FileDialogs::chooseFor(&window, {.kind = FileKind::table, .title = QStringLiteral("导出待办"), .save = true,
                                   .suggestedName = QStringLiteral("list.csv"), .nameFilters = {QStringLiteral("CSV (*.csv)")}},
                         [&](std::optional<QString> path) { answer = path; });
  ASSERT_TRUE(waitUntil([&] { return dialogs.openQtDialog() != nullptr; }));
  QFileDialog* dialog = dialogs.openQtDialog();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("导出待办"));
  EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(documents).absolutePath());
  saveScreenshot(dialog->grab(), QStringLiteral("file_dialog_qt_fallback"));
  dialog->selectFile(file);
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, file);
  EXPECT_EQ(dialogs.startFolder(FileKind::table), QFileInfo(file).absolutePath());
  EXPECT_EQ(dialogs.startFolder(FileKind::image), pictures) << "another kind keeps its own folder";

  // A cancelled dialog answers none and remembers nothing.
  answer.reset();
  FileDialogs::chooseFor(&window, {.kind = FileKind::image, .title = QStringLiteral("选择图片")},
                         [&](std::optional<QString> path) { answer = path; });
  ASSERT_TRUE(waitUntil([&] { return dialogs.openQtDialog() && dialogs.openQtDialog()->isVisible(); }));
  dialogs.openQtDialog()->reject();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(answer->has_value());
  EXPECT_EQ(dialogs.startFolder(FileKind::image), pictures);
  QLocale::setDefault(QLocale::c());
}

TEST(FileDialogs, PortalFiltersFromNameFilters) {
  const auto filters = XdgFileChooser::parseNameFilters(
      {QStringLiteral("CSV (*.csv)"), QStringLiteral("图片 (*.png *.jpg)"), QStringLiteral("broken")});
  ASSERT_EQ(filters.size(), 2);
  EXPECT_EQ(filters[0].name, QStringLiteral("CSV"));
  EXPECT_EQ(filters[1].globs, (QStringList{"*.png", "*.jpg"}));
}

}  // namespace
