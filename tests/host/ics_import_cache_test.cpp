#include "host/ics_import_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QFuture>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A named pipe in place of a file would hold the copy thread in open() until
// some writer came, and every later open behind it: it is refused at once, as
// is anything else that is no regular file.
TEST(IcsImportCache, APipeADeviceOrAFolderIsRefusedWithoutWaiting) {
  Cache c;
  const QString fifo = c.dir.path() + "/calendar.ics";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QDir().mkpath(c.dir.path() + "/folder.ics");
  for (const QString& path : QStringList{fifo, QStringLiteral("/dev/zero"), c.dir.path() + "/folder.ics"}) {
    QFuture<ics_import_cache::Copy> copy = QtConcurrent::run([&] { return ics_import_cache::copyToCache(path, c.cache, 1); });
    for (int i = 0; i < 500 && !copy.isFinished(); ++i) QThread::msleep(20);
    if (!copy.isFinished()) {
      // Let the stuck copy go before failing, so the test ends.
      const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
      copy.waitForFinished();
      if (fd >= 0) ::close(fd);
      FAIL() << "the copy waited on " << path.toStdString();
    }
    EXPECT_FALSE(copy.result().ok()) << path.toStdString();
    EXPECT_TRUE(copy.result().error.contains("not a regular file")) << copy.result().error.toStdString();
  }
  EXPECT_TRUE(QDir(c.cache).isEmpty(QDir::Files));
}

TEST(IcsImportCache, AFileOverTheLimitIsRefusedNamingItAndACopyIsPrivate) {
  Cache c;
  const auto over = ics_import_cache::copyToCache(c.source("big.ics", QByteArray(1001, 'x')), c.cache, 1, 1000);
  EXPECT_FALSE(over.ok());
  EXPECT_TRUE(over.error.contains("32 MB")) << over.error.toStdString();
  EXPECT_TRUE(QDir(c.cache).isEmpty(QDir::Files));
  ::umask(022);
  const auto fits = ics_import_cache::copyToCache(c.source("fits.ics", QByteArray(1000, 'x')), c.cache, 1, 1000);
  ASSERT_TRUE(fits.ok()) << fits.error.toStdString();
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(fits.path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 1000);
}

TEST(IcsImportCache, TheDefaultFolderIsNoSharedTemporaryPath) {
  const QString dir = ics_import_cache::defaultDirectory();
  EXPECT_FALSE(dir.startsWith(QDir::tempPath() + "/oruvelia-")) << dir.toStdString();
  EXPECT_TRUE(dir.endsWith("/cn.morvane.tavurion/ics_imports")) << dir.toStdString();
}

}  // namespace
