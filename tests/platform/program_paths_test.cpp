#include "platform/program_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

void makeProgram(const QString& path) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The host names the programs a user runs where the layout it runs in puts them,
// never a path in its own folder that holds none (the installed host lies in
// libexec/oruvelia/, tavuri-cli in bin/).
TEST(ProgramPaths, FollowTheLayoutTheHostRunsIn) {
  struct Case {
    const char* name;
    QStringList programs;  // relative to the temporary folder
    QString hostDir;
    QString launcher, cli;
  };
  const std::vector<Case> cases = {
      {"installed", {"usr/bin/oruvelia", "usr/bin/tavuri-cli", "usr/libexec/oruvelia/oruvelia-host"},
       "usr/libexec/oruvelia", "usr/bin/oruvelia", "usr/bin/tavuri-cli"},
      {"build tree", {"build/src/oruvelia", "build/src/oruvelia-host", "build/src/cli/tavuri-cli"},
       "build/src", "build/src/oruvelia", "build/src/cli/tavuri-cli"},
      {"a host alone", {"lone/oruvelia-host"}, "lone", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    for (const QString& program : c.programs) makeProgram(dir.filePath(program));
    const QString host = dir.filePath(c.hostDir);
    EXPECT_EQ(program_paths::launcher(host), c.launcher.isEmpty() ? QString() : dir.filePath(c.launcher));
    if (c.cli.isEmpty()) continue;
    EXPECT_EQ(program_paths::cli(host), dir.filePath(c.cli));
    // Not part of this system: expected beside tavuri-cli, whether or not it is there.
    EXPECT_EQ(program_paths::mcpServer(host), QFileInfo(dir.filePath(c.cli)).absolutePath() + "/tavuri-mcp");
  }
}

TEST(ProgramPaths, AFileThatIsNotExecutableIsNoProgram) {
  QTemporaryDir dir;
  QFile file(dir.filePath("bin/oruvelia"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("bin")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  makeProgram(dir.filePath("libexec/oruvelia/oruvelia"));
  EXPECT_EQ(program_paths::firstProgram(dir.filePath("libexec/oruvelia"), {"../../bin/oruvelia", "oruvelia"}),
            dir.filePath("libexec/oruvelia/oruvelia"));
}

}  // namespace
