#include "user/network_image_cache.h"

#include "engine/engine.h"
#include "engine/memory_preferences_store.h"
#include "support/event_loop.h"
#include "support/maker_services/scripted_server.h"
#include "support/streaming_http_server.h"

#include <QElapsedTimer>

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray pngOf(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

struct ImageFixture {
  QTemporaryDir dir;
  Engine engine{Engine::Options{.dataDir = dir.path(), .preferences = std::make_shared<MemoryPreferencesStore>()}};
  NetworkImageCache& cache = engine.get<NetworkImageCache>();
};

TEST(NetworkImageCache, FetchesOncePerAddressDecodesAndKeepsThePicture) {
  ScriptedServer server([](const EmuRequest&) {
    return ScriptedServer::Response{.status = 200, .body = pngOf({1200, 600}, Qt::red), .contentType = "image/png"};
  });
  ImageFixture f;
  const QString url = server.baseUrl() + "/avatar/42.png";
  QSignalSpy loaded(&f.cache, &NetworkImageCache::imageLoaded);
  EXPECT_TRUE(f.cache.image(url).isNull());  // starts the fetch
  EXPECT_TRUE(f.cache.image(url).isNull());  // no second request while it runs
  ASSERT_TRUE(loaded.wait(10000));
  const QImage image = f.cache.image(url);
  ASSERT_FALSE(image.isNull());
  // A large picture is kept at most at the cache's side, in its proportions.
  EXPECT_EQ(image.size(), QSize(NetworkImageCache::maxSide, NetworkImageCache::maxSide / 2));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
  EXPECT_EQ(server.requests.size(), 1);
}

// The cache keeps 80 pictures: the least recently shown one goes first and is
// fetched again when it is shown again.
TEST(NetworkImageCache, KeepsEightyPicturesAndDropsTheLeastRecentlyShown) {
  ScriptedServer server([](const EmuRequest&) {
    return ScriptedServer::Response{.status = 200, .body = pngOf({8, 8}, Qt::blue), .contentType = "image/png"};
  });
  ImageFixture f;
  const auto url = [&](int i) -> QString { return server.baseUrl() + QStringLiteral("/p/%1.png").arg(i); };
  const auto load = [&](int i) {
    QSignalSpy loaded(&f.cache, &NetworkImageCache::imageLoaded);
    EXPECT_TRUE(f.cache.image(url(i)).isNull());
    EXPECT_TRUE(loaded.wait(10000)) << i;
    EXPECT_FALSE(f.cache.image(url(i)).isNull()) << i;
  };
  for (int i = 0; i < NetworkImageCache::maxCachedImages; ++i) load(i);
  EXPECT_FALSE(f.cache.image(url(0)).isNull());  // shown again: now the most recent
  load(NetworkImageCache::maxCachedImages);
  EXPECT_FALSE(f.cache.image(url(0)).isNull());
  EXPECT_TRUE(f.cache.image(url(1)).isNull()) << "the least recently shown went, and is fetched again";
  EXPECT_TRUE(waitUntil([&] { return server.requests.size() == NetworkImageCache::maxCachedImages + 2; }));
  EXPECT_FALSE(f.cache.failed(url(1)));
}

// Addresses come from the account service: only web addresses are fetched,
// never a local file, and what is no picture is a failure, not a crash.
TEST(NetworkImageCache, RefusesWhatIsNoWebPicture) {
  ScriptedServer server([](const EmuRequest& r) {
    if (r.path == "/missing") return ScriptedServer::Response{.status = 404, .body = "no"};
    return ScriptedServer::Response{.status = 200, .body = "<html>not a picture</html>", .contentType = "text/html"};
  });
  ImageFixture f;
  for (const QString& url : {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://127.0.0.1/a.png"),
                             QStringLiteral("not an address")}) {
    EXPECT_TRUE(f.cache.image(url).isNull()) << url.toStdString();
    EXPECT_TRUE(f.cache.failed(url)) << url.toStdString();
  }
  EXPECT_TRUE(server.requests.isEmpty());
  for (const QString& path : {QStringLiteral("/missing"), QStringLiteral("/page")}) {
    const QString url = server.baseUrl() + path;
    QSignalSpy loaded(&f.cache, &NetworkImageCache::imageLoaded);
    EXPECT_TRUE(f.cache.image(url).isNull());
    ASSERT_TRUE(loaded.wait(10000)) << path.toStdString();
    EXPECT_TRUE(f.cache.failed(url));
    EXPECT_TRUE(f.cache.image(url).isNull());
  }
  EXPECT_EQ(server.requests.size(), 2);  // a failed address is not asked again
}

}  // namespace

namespace {

// A server that sends a byte now and then never stalls the transfer timeout,
// which starts again on every byte: the fetch has a limit of its own.
TEST(NetworkImageCache, ADrippingServerFailsAtTheTimeLimit) {
  StreamingHttpServer server({.totalBytes = 1 << 20, .pieceBytes = 1, .intervalMs = 100, .contentType = "image/png"});
  ImageFixture f;
  f.cache.timeLimitMs = 1500;
  const QString url = server.url("/avatar.png");
  QSignalSpy loaded(&f.cache, &NetworkImageCache::imageLoaded);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(f.cache.image(url).isNull());
  ASSERT_TRUE(loaded.wait(30000));
  EXPECT_TRUE(f.cache.failed(url));
  EXPECT_GE(clock.elapsed(), 1400);
  EXPECT_LT(server.sent, 1 << 20);
}

}  // namespace
