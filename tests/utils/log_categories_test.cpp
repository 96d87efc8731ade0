#include "utils/log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What logLine writes to standard output for `line` under the logging `rules`.
QString written(const QString& rules, const QString& line) {
  QLoggingCategory::setFilterRules(rules);
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath("out"));
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 1);
  ::close(fd);
  logLine(line);
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  QLoggingCategory::setFilterRules(QString());
  QFile file(QString::fromLocal8Bit(path));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(unreadable)");
}

// Each line takes the category of the top folder whose code writes it, and the
// level of what it says, so QT_LOGGING_RULES filters them; a line that is
// written stays exactly as the code wrote it.
TEST(LogCategories, RulesFilterByFolderAndLevel) {
  struct Case {
    const char* rules;
    QString line;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"", "[SyncQueueDatabase] 队列已打开", true},
      {"oruvelia.sync.info=false", "[SyncQueueDatabase] 队列已打开", false},
      {"oruvelia.sync.info=false", "[SyncQueueDatabase] 写入失败: disk full", true},
      {"oruvelia.sync.info=false", "[EventDatabase] 已加载 3 条", true},
      {"oruvelia.calendar.info=false", "[EventDatabase] 已加载 3 条", false},
      {"oruvelia.*.warning=false", "[EventDatabase] 保存失败: busy", false},
      {"oruvelia.*.warning=false", "[EventDatabase] 已加载 3 条", true},
      {"oruvelia.general.info=false", "no folder writes a line like this", false},
      {"oruvelia.sync.info=false", "no folder writes a line like this", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + " / " + c.line.toStdString());
    EXPECT_EQ(written(QString::fromLatin1(c.rules), c.line), c.shown ? c.line + "\n" : QString());
  }
}

}  // namespace
