#include "platform/heap_release.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The mapping of this process that starts at `start`, as /proc/self/smaps
// tells it: its end, its access and its flags ("hg": large pages asked for,
// "nh": refused).
struct Mapping {
  std::uintptr_t end = 0;
  QByteArray access;
  QByteArray flags;
};

Mapping mappingAt(const void* start) {
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly)) return {};
  Mapping found;
  bool inside = false;
  for (const QByteArray& line : smaps.readAll().split('\n')) {
    const qsizetype dash = line.indexOf('-');
    const qsizetype space = line.indexOf(' ');
    if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
      bool startOk = false, endOk = false;
      const auto from = std::uintptr_t(line.left(dash).toULongLong(&startOk, 16));
      const auto to = std::uintptr_t(line.mid(dash + 1, space - dash - 1).toULongLong(&endOk, 16));
      if (startOk && endOk) {
        if (inside) break;
        inside = from == reinterpret_cast<std::uintptr_t>(start);
        if (inside) {
          found.end = to;
          found.access = line.mid(space + 1, 4);
        }
        continue;
      }
    }
    if (inside && line.startsWith("VmFlags:")) found.flags = line.mid(8).simplified();
  }
  return found;
}

bool hasFlag(const Mapping& m, const char* flag) { return m.flags.split(' ').contains(QByteArray(flag)); }

TEST(ThreadHeapLargePages, AThreadsHeapIsMadeWritableWholeWithLargePagesAskedForAndTheAdviceEnds) {
  if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
    GTEST_SKIP() << "this kernel has no large pages for ordinary memory";
  void* heap = nullptr;
  Mapping advised, ended;
  bool blocksIntact = true;
  std::thread([&] {
    heap = preferLargePagesForThreadHeap();
    if (!heap) return;
    advised = mappingAt(heap);
    // The heap goes on serving this thread as before, past where it had grown.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 40000; ++i) {
      blocks.emplace_back(new char[256]);
      std::memset(blocks.back().get(), i & 0x7f, 256);
    }
    for (int i = 0; i < int(blocks.size()); ++i)
      blocksIntact = blocksIntact && blocks[size_t(i)][255] == char(i & 0x7f);
    endLargePages(heap);
    ended = mappingAt(heap);
  }).join();
  ASSERT_NE(heap, nullptr) << "a new thread's heap is a glibc thread heap";
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(heap) % (std::uintptr_t(64) << 20), 0u);
  EXPECT_EQ(advised.access, "rw-p");
  EXPECT_EQ(advised.end - reinterpret_cast<std::uintptr_t>(heap), std::uintptr_t(64) << 20);
  EXPECT_TRUE(hasFlag(advised, "hg")) << advised.flags.constData();
  EXPECT_TRUE(blocksIntact);
  EXPECT_TRUE(hasFlag(ended, "nh")) << ended.flags.constData();
  EXPECT_FALSE(hasFlag(ended, "hg"));
}

TEST(ThreadHeapLargePages, TheMainThreadsHeapIsLeftAsItIs) {
  // It grows by moving the program break, not inside a reservation.
  EXPECT_EQ(preferLargePagesForThreadHeap(), nullptr);
}

}  // namespace
