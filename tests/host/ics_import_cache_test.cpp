#include "host/ics_import_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using ics_import_cache::sanitizeIcsFileName;

TEST(IcsImportCache, CleanedNames) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"a:b*c.ics", "a_b_c.ics"},
      {"report", "report.ics"},
      {"../x/y.ics", "y.ics"},
      {"", "import.ics"},
      {"   ", "import.ics"},
      {"///", "import.ics"},
      {"Meeting.ICS", "Meeting.ICS"},
      {"  名单.ics  ", "名单.ics"},
      {"a\\b?c\"d<e>f|g.ics", "a_b_c_d_e_f_g.ics"},
      {QStringLiteral("x\u0007y\u200Bz.ics"), "x_y_z.ics"},  // a control and a format character
      {"plan.ics.txt", "plan.ics.txt.ics"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitizeIcsFileName(in), out) << in.toStdString();
}

struct Cache {
  QTemporaryDir dir;
  QString cache = dir.path() + "/private/ics_imports";
  QString source(const QString& relative, const QByteArray& content) {
    const QString path = dir.path() + "/src/" + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
  }
};

TEST(IcsImportCache, SameNamedFilesInOneMillisecondGetTwoCopies) {
  Cache c;
  const auto first = ics_import_cache::copyToCache(c.source("a/Meeting.ics", "first"), c.cache, 1700000000000);
  const auto second = ics_import_cache::copyToCache(c.source("b/Meeting.ics", "second"), c.cache, 1700000000000);
  ASSERT_TRUE(first.ok()) << first.error.toStdString();
  ASSERT_TRUE(second.ok()) << second.error.toStdString();
  EXPECT_EQ(first.path, c.cache + "/1700000000000_Meeting.ics");
  EXPECT_EQ(second.path, c.cache + "/1700000000000-2_Meeting.ics");
  QFile a(first.path), b(second.path);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), "first");  // the second copy did not replace the first
  EXPECT_EQ(b.readAll(), "second");
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(c.cache).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(IcsImportCache, MissingSourceOrAFolderOthersCanReachFails) {
  Cache c;
  EXPECT_FALSE(ics_import_cache::copyToCache(c.dir.path() + "/gone.ics", c.cache, 1).ok());
  // A cache folder that is not private (as one planted in the shared temp folder) is refused.
  const QString open = c.dir.path() + "/open/ics_imports";
  QDir().mkpath(open);
  ::chmod(QFile::encodeName(open).constData(), 0777);
  const auto copy = ics_import_cache::copyToCache(c.source("x.ics", "x"), open, 1);
  EXPECT_FALSE(copy.ok());
  EXPECT_TRUE(QDir(open).isEmpty());
}

}  // namespace
