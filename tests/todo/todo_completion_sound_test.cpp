// Completing a to-do with the real sound player where no sound can play.

#include "support/stdout_capture.h"
#include "todo/todo_completion.h"
#include "todo/todo_test_support.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

constexpr const char* kChildMark = "ORUVELIA_TEST_SOUNDLESS_CHILD";

// Runs in the child process, whose GStreamer finds no plugin at all.
void completeTwoTodosWithTheRealSoundPlayer() {
  TodoStore s;
  s.engine->get<TodoCompletionSound>().setAssetPlayer({});  // the real media player
  auto& settings = s.engine->get<SettingsManager>();
  settings.set(Setting::todoCompletionSoundEnabled, true);
  settings.set(Setting::todoCompletionSound, QStringLiteral("success"));
  s.load();
  s.add(makeTodo("a", "交房租"));
  s.add(makeTodo("b", "取快递"));
  StdoutCapture out;
  for (const char* id : {"a", "b"}) {
    const TodoPtr todo = s.manager().getTodoById(QString::fromLatin1(id));
    ASSERT_TRUE(todo);
    std::optional<bool> changed;
    toggleCompleted(*s.engine, s.manager(), *todo, {}, [&](bool ok, const QString&) { changed = ok; });
    ASSERT_TRUE(waitUntil([&] { return changed.has_value(); }));
    EXPECT_TRUE(*changed) << id;
  }
  EXPECT_TRUE(waitUntil([&] { return out.count(QStringLiteral("播放完成音效失败")) >= 1; }));
  // Both completions are in todos.db, as a restart reads them.
  s.open();
  s.load();
  for (const char* id : {"a", "b"}) {
    const TodoPtr stored = s.manager().getTodoById(QString::fromLatin1(id));
    ASSERT_TRUE(stored) << id;
    EXPECT_TRUE(stored->isCompleted) << id;
  }
  // The sound was told once as skipped, and not tried again.
  EXPECT_EQ(out.count(QStringLiteral("播放完成音效失败")), 1) << out.text().toStdString();
}

// GStreamer's backend crashes building a pipeline of missing elements; with an
// empty plugin path (a machine without GStreamer's plugins) completing a to-do
// must store the completion and skip the sound. GStreamer reads its plugin path
// once per process, so the case runs in a child process of its own.
TEST(TodoCompletionWithoutSoundPlugins, TheCompletionIsStoredAndTheSoundSkippedWithOneLogLine) {
  if (qEnvironmentVariableIsSet(kChildMark)) return completeTwoTodosWithTheRealSoundPlayer();
  QTemporaryDir empty;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0"})
    env.insert(QString::fromLatin1(name), empty.path());
  // A registry of its own: the user's cached one would name plugins found elsewhere.
  env.insert(QStringLiteral("GST_REGISTRY"), empty.filePath(QStringLiteral("registry.bin")));
  env.insert(QStringLiteral("GST_REGISTRY_1_0"), empty.filePath(QStringLiteral("registry.bin")));
  env.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
  env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=TodoCompletionWithoutSoundPlugins.*")});
  ASSERT_TRUE(child.waitForStarted(30000));
  ASSERT_TRUE(child.waitForFinished(180000));
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace
