#include "platform/single_instance.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

TEST(SingleInstance, ASecondClaimHandsItsArgumentsToTheFirst) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/app.sock";
  SingleInstance first(path);
  ASSERT_EQ(first.claim({}), SingleInstance::Outcome::primary);
  QList<QStringList> received;
  QObject::connect(&first, &SingleInstance::argumentsReceived, [&](const QStringList& a) { received << a; });

  // The later launch blocks on its socket; the running one answers from its loop.
  auto later = std::async(std::launch::async, [&] {
    SingleInstance second(path);
    return second.claim({"file:///tmp/a.ics", "tavurion://x"}, 3000);
  });
  ASSERT_TRUE(waitUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(later.get(), SingleInstance::Outcome::forwarded);
  ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received.first(), (QStringList{"file:///tmp/a.ics", "tavurion://x"}));
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsTakenOver) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/app.sock";
  // Bound and closed without unlinking: what a killed process leaves.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(path));
  SingleInstance instance(path);
  EXPECT_EQ(instance.claim({}, 200), SingleInstance::Outcome::primary);
}

TEST(SingleInstance, RelativePathsBecomeFileUrlsAndLinksStay) {
  const QStringList resolved = SingleInstance::resolveArguments(
      {"a/Meeting.ics", "/abs/b c.ics", "tavurion://open?x=1", "--autostart", "../up.ics"}, "/home/u/work");
  EXPECT_EQ(resolved, (QStringList{"file:///home/u/work/a/Meeting.ics", "file:///abs/b%20c.ics", "tavurion://open?x=1",
                                   "--autostart", "file:///home/u/up.ics"}));
}

// A relative name with a colon reads like a link ("work:plan.ics" has the scheme
// "work"): a name that is an existing file is that file; one that is not stays a link.
TEST(SingleInstance, AnExistingFileWithAColonInItsNameIsAFile) {
  QTemporaryDir dir;
  QFile file(dir.filePath("work:plan.ics"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QStringList resolved =
      SingleInstance::resolveArguments({"work:plan.ics", "other:none.ics", "tavurion://open?x=1"}, dir.path());
  EXPECT_EQ(resolved, (QStringList{QUrl::fromLocalFile(dir.filePath("work:plan.ics")).toString(QUrl::FullyEncoded),
                                   "other:none.ics", "tavurion://open?x=1"}));
}

// A hand-over larger than the running instance reads is not sent, and the
// running instance's socket, which still answers, is never taken over.
TEST(SingleInstance, AnOversizedHandOverIsRefusedAndTheAnsweringSocketStays) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/app.sock";
  SingleInstance first(path);
  ASSERT_EQ(first.claim({}), SingleInstance::Outcome::primary);
  QStringList links;
  for (int i = 0; i < 12; ++i) links << "tavurion://open?page=" + QString(100 * 1024, QChar('a' + i));
  auto later = std::async(std::launch::async, [&] {
    SingleInstance second(path);
    return second.claim(links, 1000);
  });
  ASSERT_TRUE(waitUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(later.get(), SingleInstance::Outcome::refused);
  // The first still listens: a small hand-over reaches it.
  QList<QStringList> received;
  QObject::connect(&first, &SingleInstance::argumentsReceived, [&](const QStringList& a) { received << a; });
  auto small = std::async(std::launch::async, [&] { return SingleInstance::forwardToRunning(path, {"tavurion://x"}, 3000); });
  ASSERT_TRUE(waitUntil([&] { return small.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(small.get());
  ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
}

}  // namespace
