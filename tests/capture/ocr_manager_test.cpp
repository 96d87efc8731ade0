#include "capture/ocr_image_preparation.h"
#include "capture/ocr_manager.h"
#include "support/maker_services/ocr.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kOcrStartMicros = 1'767'225'600'000'000;  // 2026-01-01T00:00:00Z

QString ocrUtf8(const char* s) { return QString::fromUtf8(s); }

// Keeps XDG_RUNTIME_DIR pointed at a folder of the test while it lives.
class RuntimeDirOverride final {
 public:
  explicit RuntimeDirOverride(const QString& path)
      : _had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), _saved(qgetenv("XDG_RUNTIME_DIR")) {
    qputenv("XDG_RUNTIME_DIR", path.toUtf8());
  }
  ~RuntimeDirOverride() {
    if (_had) qputenv("XDG_RUNTIME_DIR", _saved);
    else qunsetenv("XDG_RUNTIME_DIR");
  }

 private:
  bool _had;
  QByteArray _saved;
};

class OcrManagerTest : public ::testing::Test {
 protected:
  OcrManagerTest()
      : runtime(QDir(folder.path()).filePath(QStringLiteral("runtime"))),
        clock(std::make_shared<ManualClock>(kOcrStartMicros)) {
    QDir().mkpath(runtime);
    QDir().mkpath(images());
    override = std::make_unique<RuntimeDirOverride>(runtime);
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = folder.path(), .clock = clock});
    emulator.point(ocr().services());
  }

  OcrManager& ocr() { return engine->get<OcrManager>(); }
  QString images() const { return QDir(folder.path()).filePath(QStringLiteral("images")); }

  QString writeImage(const QString& name, const QImage& image, const char* format, int quality = -1) {
    const QString path = QDir(images()).filePath(name);
    QImageWriter writer(path, format);
    if (quality > 0) writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
  }
  // A small picture that goes to the service unchanged.
  QString smallPng() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return writeImage(QStringLiteral("small.png"), image, "png");
  }
  // A picture whose longest side passes 4096: prepared into a copy.
  QString widePng() {
    QImage image(4200, 60, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    return writeImage(QStringLiteral("wide.png"), image, "png");
  }

  OcrManager::TextOutcome recognize(const QString& path) {
    std::optional<OcrManager::TextOutcome> out;
    ocr().recognizeImage(path, nullptr, [&out](OcrManager::TextOutcome o) { out = std::move(o); });
    EXPECT_TRUE(waitUntil([&out] { return out.has_value(); }, 30000));
    return out.value_or(OcrManager::TextOutcome{{}, QStringLiteral("no answer")});
  }
  OcrManager::TableOutcome recognizeTable(const QString& path) {
    std::optional<OcrManager::TableOutcome> out;
    ocr().recognizeTableImage(path, nullptr, [&out](OcrManager::TableOutcome o) { out = std::move(o); });
    EXPECT_TRUE(waitUntil([&out] { return out.has_value(); }, 30000));
    return out.value_or(OcrManager::TableOutcome{std::nullopt, QStringLiteral("no answer")});
  }
  QStringList preparedFolders() const {
    return QDir(runtime).entryList({QStringLiteral("tavuri_ocr_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
  }

  QTemporaryDir folder;
  QString runtime;
  std::unique_ptr<RuntimeDirOverride> override;
  std::shared_ptr<ManualClock> clock;
  RecognitionEmulator emulator;
  std::unique_ptr<Engine> engine;
};

const char* const kTwoCellTable =
    R"({"tables_result":[{"body":[{"row_start":0,"row_end":1,"col_start":0,"col_end":1,"words":"节次"},
        {"row_start":0,"row_end":1,"col_start":1,"col_end":2,"words":"周一"}]}]})";

}  // namespace

TEST_F(OcrManagerTest, TableReplyBecomesMarkdownWithoutOtherRecognisers) {
  emulator.script(RecognitionEmulator::tablePath, RecognitionEmulator::json(kTwoCellTable));
  const auto out = recognize(smallPng());
  EXPECT_EQ(out.error, QString());
  EXPECT_EQ(out.text, ocrUtf8("表格识别（Markdown）：\n| 节次 | 周一 |\n| --- | --- |\n"));
  EXPECT_EQ(emulator.paths(), (QList<QByteArray>{RecognitionEmulator::tokenPath, RecognitionEmulator::tablePath}));
}

TEST_F(OcrManagerTest, FallsBackFromTableToLinesToBasicInOrder) {
  StdoutCapture log;
  emulator.script(RecognitionEmulator::tablePath, RecognitionEmulator::json(R"({"error_code":17,"error_msg":"limit"})"));
  emulator.script(RecognitionEmulator::generalPath, RecognitionEmulator::json("busy", 500));
  emulator.script(RecognitionEmulator::basicPath,
                  RecognitionEmulator::json(R"({"words_result":[{"words":" 第一行 "},{"words":""},{"words":"第二行"}]})"));
  const auto out = recognize(smallPng());
  EXPECT_EQ(out.error, QString());
  EXPECT_EQ(out.text, ocrUtf8("第一行\n第二行"));
  EXPECT_EQ(emulator.paths(), (QList<QByteArray>{RecognitionEmulator::tokenPath, RecognitionEmulator::tablePath,
                                                 RecognitionEmulator::generalPath, RecognitionEmulator::basicPath}));
  const QString text = log.text();
  EXPECT_TRUE(text.contains(ocrUtf8("table ocr failed: limit")));
  EXPECT_TRUE(text.contains(ocrUtf8("general(含位置)失败: 500 busy")));
}

TEST_F(OcrManagerTest, PositionedLinesWinAndAnEmptyGeneralReplyStopsThere) {
  emulator.script(RecognitionEmulator::generalPath,
                  RecognitionEmulator::json(R"({"words_result":[
                      {"words":"world","location":{"left":80,"top":104,"width":40,"height":18}},
                      {"words":"hello","location":{"left":10,"top":100,"width":50,"height":20}}]})"));
  EXPECT_EQ(recognize(smallPng()).text, QStringLiteral("hello world"));
  EXPECT_EQ(emulator.count(RecognitionEmulator::basicPath), 0);

  emulator.script(RecognitionEmulator::generalPath, RecognitionEmulator::json(R"({"log_id":1})"));
  const auto empty = recognize(smallPng());
  EXPECT_EQ(empty.text, QString());
  EXPECT_EQ(empty.error, QString());
  EXPECT_EQ(emulator.count(RecognitionEmulator::basicPath), 0);
}

TEST_F(OcrManagerTest, RequestsCarryTheServicesShapes) {
  const QString path = smallPng();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const QByteArray form = QUrl::toPercentEncoding(QString::fromLatin1(bytes.toBase64()));
  emulator.script(RecognitionEmulator::generalPath, RecognitionEmulator::json("oops", 503));
  recognize(path);

  const auto token = emulator.last(RecognitionEmulator::tokenPath);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->method, "GET");
  EXPECT_EQ(token->target, "/1.0/baidu/token?type=ocr");
  // The token is percent-encoded in the query.
  const auto table = emulator.last(RecognitionEmulator::tablePath);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->target, "/rest/2.0/ocr/v1/table?access_token=tok%2Fen%2B1");
  EXPECT_EQ(table->header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(table->body, "image=" + form);
  const auto general = emulator.last(RecognitionEmulator::generalPath);
  ASSERT_TRUE(general);
  EXPECT_EQ(general->body, "image=" + form +
                               "&detect_direction=true&vertexes_location=true&probability=false&paragraph=false"
                               "&recognize_granularity=big&language_type=CHN_ENG");
  const auto basic = emulator.last(RecognitionEmulator::basicPath);
  ASSERT_TRUE(basic);
  EXPECT_EQ(basic->body, "image=" + form);
}

TEST_F(OcrManagerTest, TokenIsCachedUntilItsLifetimeEnds) {
  struct Case {
    const char* name;
    const char* reply;
    qint64 lifetimeSeconds;
  };
  const QList<Case> cases = {
      {"integer", R"({"access_token":"a","expires_in":100})", 100},
      {"digit text", R"({"access_token":"b","expires_in":"86400"})", 86400},
      {"letters", R"({"access_token":"c","expires_in":"soon"})", 2592000},
      {"absent", R"({"access_token":"d"})", 2592000},
      {"real", R"({"access_token":"e","expires_in":12.5})", 2592000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts after the previous token has run out.
    clock->advanceMillis(2592000LL * 1000 + 1000);
    emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json(c.reply));
    const int before = emulator.count(RecognitionEmulator::tokenPath);
    const auto ask = [this] {
      std::optional<OcrManager::TokenOutcome> out;
      ocr().accessToken(nullptr, [&out](OcrManager::TokenOutcome o) { out = o; });
      EXPECT_TRUE(waitUntil([&out] { return out.has_value(); }, 10000));
      return out.value_or(OcrManager::TokenOutcome{});
    };
    const auto first = ask();
    ASSERT_TRUE(first.token);
    clock->advanceMillis(c.lifetimeSeconds * 1000 - 1000);
    EXPECT_EQ(ask().token, first.token);
    EXPECT_EQ(emulator.count(RecognitionEmulator::tokenPath), before + 1);
    clock->advanceMillis(2000);
    ask();
    EXPECT_EQ(emulator.count(RecognitionEmulator::tokenPath), before + 2);
  }
}

TEST_F(OcrManagerTest, TokenFailuresReachTheCallerAndANullTokenIsNotCached) {
  emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json(R"({"access_token":null})"));
  EXPECT_EQ(recognize(smallPng()).error, ocrUtf8("OCR token获取失败"));
  emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json("denied", 403));
  EXPECT_EQ(recognize(smallPng()).error, ocrUtf8("Get baidu OCR token failed: 403 denied"));
  emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json("<html>", 200));
  EXPECT_TRUE(recognize(smallPng()).error.startsWith(QStringLiteral("FormatException")));
  EXPECT_EQ(emulator.count(RecognitionEmulator::tokenPath), 3);
  EXPECT_EQ(emulator.count(RecognitionEmulator::tablePath), 0);
}

TEST_F(OcrManagerTest, AStalledTokenServiceTimesOut) {
  ocr().services().tokenTimeoutMs = 300;
  emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::held());
  EXPECT_TRUE(recognize(smallPng()).error.startsWith(QStringLiteral("TimeoutException")));
}

TEST_F(OcrManagerTest, AMissingFileGivesEmptyTextAfterTheToken) {
  const auto out = recognize(QDir(images()).filePath(QStringLiteral("none.png")));
  EXPECT_EQ(out.text, QString());
  EXPECT_EQ(out.error, QString());
  EXPECT_EQ(emulator.paths(), QList<QByteArray>{RecognitionEmulator::tokenPath});
}

TEST_F(OcrManagerTest, ClientWithoutAddressesIsOff) {
  ocr().services() = RecognitionServices{};
  EXPECT_FALSE(recognize(smallPng()).error.isEmpty());
  EXPECT_TRUE(emulator.paths().isEmpty());
}

TEST_F(OcrManagerTest, RecognizeImageRemovesItsPreparedCopy) {
  const QString path = widePng();
  emulator.script(RecognitionEmulator::tablePath, RecognitionEmulator::json(kTwoCellTable));
  EXPECT_FALSE(recognize(path).text.isEmpty());
  EXPECT_TRUE(preparedFolders().isEmpty());
  EXPECT_TRUE(QFile::exists(path));
  // The copy went to the service as a JPEG.
  const QByteArray body = emulator.last(RecognitionEmulator::tablePath)->body;
  const QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromPercentEncoding(body.mid(6)));
  EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
}

TEST_F(OcrManagerTest, TableRecognitionOutcomesAndNoPreparedFolderLeft) {
  struct Case {
    const char* name;
    RecognitionEmulator::Response reply;
    const char* error;  // "" for success
    bool table;
  };
  const QList<Case> cases = {
      {"table", RecognitionEmulator::json(kTwoCellTable), "", true},
      {"no usable table", RecognitionEmulator::json(R"({"tables_result":[]})"), "", false},
      {"service error", RecognitionEmulator::json(R"({"error_code":216201,"error_msg":"image format error"})"),
       "image format error", false},
      {"service error without text", RecognitionEmulator::json(R"({"error_code":1})"), "表格识别失败", false},
      {"http status", RecognitionEmulator::json("bad gateway", 502), "表格识别请求失败（502）", false},
      {"not json", RecognitionEmulator::json("<html>"), "FormatException", false},
      {"stall", RecognitionEmulator::held(), "TimeoutException", false},
  };
  ocr().services().ocrTimeoutMs = 500;
  const QString path = widePng();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emulator.script(RecognitionEmulator::tablePath, c.reply);
    const auto out = recognizeTable(path);
    if (c.error[0] == 0) EXPECT_EQ(out.error, QString());
    else EXPECT_TRUE(out.error.startsWith(ocrUtf8(c.error))) << out.error.toStdString();
    EXPECT_EQ(out.table.has_value(), c.table);
    EXPECT_TRUE(preparedFolders().isEmpty());
    EXPECT_TRUE(QFile::exists(path));
  }
  EXPECT_EQ(emulator.count(RecognitionEmulator::tokenPath), 1);
  EXPECT_EQ(emulator.count(RecognitionEmulator::generalPath), 0);
}

TEST_F(OcrManagerTest, TableRecognitionRefusesAMissingFile) {
  EXPECT_EQ(recognizeTable(QDir(images()).filePath(QStringLiteral("gone.jpg"))).error, ocrUtf8("选择的图片不存在"));
  emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json(R"({"expires_in":5})"));
  clock->advanceMillis(2592000LL * 1000 + 1000);
  EXPECT_EQ(recognizeTable(smallPng()).error, ocrUtf8("OCR token获取失败"));
}

// ---- Image preparation -----------------------------------------------------

class OcrImagePreparationTest : public OcrManagerTest {
 protected:
  PreparedOcrImage prepare(const QString& path) { return OcrImagePreparation::prepare(path, runtime); }
  static QSize sizeOf(const QString& path) { return QImageReader(path).size(); }
};

TEST_F(OcrImagePreparationTest, FittingJpegGoesUnchangedAndOneMorePixelIsReencoded) {
  QImage image(4096, 3000, QImage::Format_RGB32);
  image.fill(QColor(200, 210, 220));
  const QString fits = writeImage(QStringLiteral("fits.jpg"), image, "jpeg", 90);
  const auto same = prepare(fits);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same.path, fits);
  EXPECT_FALSE(same.isCopy);
  EXPECT_TRUE(preparedFolders().isEmpty());

  const QString wide = writeImage(QStringLiteral("wide.jpg"), QImage(4097, 3000, QImage::Format_RGB32), "jpeg", 90);
  const auto copy = prepare(wide);
  ASSERT_TRUE(copy.ok()) << copy.error.toStdString();
  EXPECT_TRUE(copy.isCopy);
  EXPECT_EQ(QFileInfo(copy.path).fileName(), QStringLiteral("image.jpg"));
  EXPECT_TRUE(QFileInfo(copy.path).dir().dirName().startsWith(QStringLiteral("tavuri_ocr_")));
  EXPECT_EQ(sizeOf(copy.path), QSize(3200, 2343));
  EXPECT_EQ(QFileInfo(QFileInfo(copy.path).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  OcrImagePreparation::remove(copy);
  EXPECT_TRUE(preparedFolders().isEmpty());
  EXPECT_TRUE(QFile::exists(wide));
}

TEST_F(OcrImagePreparationTest, PngTooLargeForARequestIsReencodedAtItsOwnSize) {
  QImage image(2000, 1500, QImage::Format_RGB32);
  auto* random = QRandomGenerator::global();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int n = int(random->bounded(24));
      line[x] = qRgb(100 + n + x % 50, 120 + n, 140 + n + y % 60);
    }
  }
  const QString path = writeImage(QStringLiteral("noisy.png"), image, "png");
  ASSERT_GT(QFileInfo(path).size() * 4 / 3, OcrImagePreparation::maxRequestBytes);
  const auto out = prepare(path);
  ASSERT_TRUE(out.ok()) << out.error.toStdString();
  EXPECT_TRUE(out.isCopy);
  EXPECT_EQ(sizeOf(out.path), QSize(2000, 1500));
  EXPECT_LE(out.formImage.size(), OcrImagePreparation::maxRequestBytes);
  OcrImagePreparation::remove(out);
}

TEST_F(OcrImagePreparationTest, TransparencyBecomesWhite) {
  QImage image(4200, 20, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const auto out = prepare(writeImage(QStringLiteral("clear.png"), image, "png"));
  ASSERT_TRUE(out.ok());
  const QImage sent(out.path);
  const QColor centre = sent.pixelColor(sent.width() / 2, sent.height() / 2);
  EXPECT_GE(centre.red(), 250);
  EXPECT_GE(centre.green(), 250);
  EXPECT_GE(centre.blue(), 250);
  OcrImagePreparation::remove(out);
}

TEST_F(OcrImagePreparationTest, OtherFormatsAreAlwaysReencoded) {
  if (!QImageWriter::supportedImageFormats().contains("webp")) GTEST_SKIP() << "no WebP codec";
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  const auto out = prepare(writeImage(QStringLiteral("small.webp"), image, "webp"));
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out.isCopy);
  EXPECT_EQ(sizeOf(out.path), QSize(30, 20));
  OcrImagePreparation::remove(out);
}

TEST_F(OcrImagePreparationTest, RefusesHugeAndUnreadableFiles) {
  const QString huge = QDir(images()).filePath(QStringLiteral("huge.jpg"));
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(OcrImagePreparation::maxFileBytes + 1));  // sparse: never read
  }
  EXPECT_EQ(prepare(huge).error, ocrUtf8("图片过大，请裁剪后重试。"));
  const QString junk = QDir(images()).filePath(QStringLiteral("junk.png"));
  {
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG not really");
  }
  EXPECT_EQ(prepare(junk).error, ocrUtf8("图片无法读取，请重新选择。"));
  EXPECT_TRUE(preparedFolders().isEmpty());
}

TEST(OcrImageForm, EncodesBase64AndItsSymbols) {
  const QByteArray bytes("\xfb\xff\xfe", 3);  // base64 "+//+" 
  EXPECT_EQ(OcrImagePreparation::formEncoded(bytes), "%2B%2F%2F%2B");
  EXPECT_EQ(OcrImagePreparation::formEncoded("a"), "YQ%3D%3D");
  EXPECT_TRUE(OcrImagePreparation::fitsOcrRequest(QByteArray(3 * 1024 * 1024, 'x')));
  EXPECT_FALSE(OcrImagePreparation::fitsOcrRequest(QByteArray(3200 * 1024, 'x')));
}
