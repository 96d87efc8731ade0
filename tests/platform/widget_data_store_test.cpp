#include "platform/widget_data_store.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

Json readGroup(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return json::parse(file.readAll()).value_or(nullptr);
}

// A store started on a file of `text` saves one key: its file then, and the
// file the library's reading of `text` (an object, or none) gives with the key.
struct WidgetDataRewrite {
  QByteArray written;
  QByteArray expected;
};
WidgetDataRewrite rewriteAroundANewKey(const std::string& text) {
  QTemporaryDir dir;
  {
    QFile earlier(dir.path() + "/g.json");
    if (!earlier.open(QIODevice::WriteOnly)) return {"cannot write the earlier file", {}};
    earlier.write(text.data(), qint64(text.size()));
  }
  Json expected = Json::object();
  if (Json whole = Json::parse(text, nullptr, false); whole.is_object()) expected = whole;
  expected["added"] = "v";
  WidgetDataStore store(dir.path());
  store.save("g", "added", Json("v"), {});
  store.waitForWrites();
  QFile file(dir.path() + "/g.json");
  return {file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), json::dumpBytes(expected)};
}

}  // namespace

TEST(WidgetDataStore, ABurstOfSavesIsOneWriteAndEachAnswerFollowsIt) {
  QTemporaryDir dir;
  WidgetDataStore store(dir.path() + "/widgets");
  const QString path = store.filePath("group.test");
  int answered = 0;
  bool allOnDisk = true;
  for (int i = 0; i < 300; ++i) {
    const QString key = QString::number(20250101 + i);
    store.save("group.test", key, Json(json::toStd("[" + QString::number(i) + "]")), [&, key](bool ok) {
      ++answered;
      // "Saved" means the file holds it when the answer comes.
      allOnDisk = allOnDisk && ok && readGroup(path).contains(json::toStd(key));
    });
  }
  ASSERT_TRUE(waitUntil([&] { return answered == 300; }));
  EXPECT_TRUE(allOnDisk);
  EXPECT_EQ(store.fileWriteCount(), 1);
  EXPECT_EQ(readGroup(path).size(), 300u);
  EXPECT_EQ(QFileInfo(path).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                                        QFileDevice::WriteUser);
  EXPECT_EQ(QFileInfo(dir.path() + "/widgets").permissions() & 0x0077, QFileDevice::Permissions());
}

TEST(WidgetDataStore, KeysFollowEverySaveAndRemovalBeforeThem) {
  QTemporaryDir dir;
  {
    QFile earlier(dir.path() + "/group.test.json");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(R"({"old":"1","20240101":"[]"})");
  }
  WidgetDataStore store(dir.path());
  store.save("group.test", "new", Json(7), {});
  store.save("group.test", "20240101", std::nullopt, {});
  std::optional<QStringList> keys;
  store.keys("group.test", [&](std::optional<QStringList> k) { keys = k; });
  ASSERT_TRUE(waitUntil([&] { return keys.has_value(); }));
  EXPECT_EQ(*keys, (QStringList{"old", "new"}));
  bool invalid = false;
  store.keys("../escape", [&](std::optional<QStringList> k) { invalid = !k.has_value(); });
  EXPECT_TRUE(waitUntil([&] { return invalid; }));
  store.waitForWrites();
  EXPECT_EQ(readGroup(dir.path() + "/group.test.json"), (Json{{"old", "1"}, {"new", 7}}));
}

// The file is the JSON library's compact text of the group, byte for byte: a
// replaced key keeps its place, new keys follow, values with quotes, breaks and
// Chinese escaped as the library does (the values are joined as kept texts).
TEST(WidgetDataStore, TheFileIsTheCompactTextOfTheGroup) {
  QTemporaryDir dir;
  {
    QFile earlier(dir.path() + "/g.json");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(R"({ "b" : "old", "a\"q" : [1, 2.5, {"x": null}] })");
  }
  WidgetDataStore store(dir.path());
  const std::string document = R"({"t":"日程 \"引号\"\n","n":[1,2]})";
  store.save("g", "b", Json(document), {});
  store.save("g", "rowCount", Json(5), {});
  store.save("g", "widgetSnapshotRevision", Json("2025-03-01T08:15:30.123Z#1"), {});
  store.waitForWrites();
  QFile file(dir.path() + "/g.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Json expected = {{"b", document},
                         {"a\"q", Json::array({1, 2.5, {{"x", nullptr}}})},
                         {"rowCount", 5},
                         {"widgetSnapshotRevision", "2025-03-01T08:15:30.123Z#1"}};
  EXPECT_EQ(file.readAll(), json::dumpBytes(expected));
}

// A store starting from a file keeps what the library reads in it, member by
// member, and replaces a file the library refuses or that is no object.
TEST(WidgetDataStore, AnEarlierFileIsReadAsTheLibraryReadsIt) {
  const char* texts[] = {
      "{}", " { }\n", R"({"a":1})", R"( {"a" : "x}\"]{", "b":[1,{"c":"]"}], "a":2} )",
      R"({"k\u00e9\"":true,"n":null,"f":-1.5e3,"s":"\u65e5\\"})", R"({"a":[[[]]],"b":{"c":{}}})",
      R"({"a":[1,2})", R"({"a":1,})", R"({"a":1} x)", "[1,2]", R"({"a":01})", R"({"a" 1})",
      R"({"a":"open})", R"({"a":tru})", R"("text")", "{", R"({"a":1}})", R"({"a":}])", "",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const WidgetDataRewrite rewrite = rewriteAroundANewKey(text);
    EXPECT_EQ(rewrite.written, rewrite.expected);
  }
}

// String values are read to what the library reads in them, whatever their
// escapes and bytes: each file is rewritten around a new key as the library
// would write its object, or replaced when the library refuses a value.
TEST(WidgetDataStore, StringValuesOfAnEarlierFileAreReadAsTheLibraryReadsThem) {
  const std::string values[] = {
      R"("")", R"("plain text")", R"("\"\\\/\b\f\n\r\t")", R"("{\"a\":[1,\"\\u00e9\"]}")",
      R"("\u0041\u00e9\u65e5")", R"("\ud83d\ude00")", R"("\ud800")", R"("\udc00x")", R"("\u12")",
      R"("\x")", R"("\'")", "\"日程 \xf0\x9f\x98\x80 \x7f\"", "\"tab\there\"", std::string("\"nul\x00\"", 6),
      "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xe6\x97\"", "\"\xf4\x90\x80\x80\"",
      "\"\xe6\x97\\n\"", R"("ends with \\")",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    const WidgetDataRewrite rewrite = rewriteAroundANewKey(R"({"before":1,"s":)" + value + R"(,"after":"z"})");
    EXPECT_EQ(rewrite.written, rewrite.expected);
  }
}

// An earlier file's long strings, read in place window by window, are read as
// the library reads them however their windows fall: Chinese and escapes
// throughout, and what makes a literal one the store does not write ("\/",
// "\u", bytes that are not UTF-8, no closing quote) only far past the start.
TEST(WidgetDataStore, LongStringsOfAnEarlierFileAreReadAsTheLibraryReadsThem) {
  std::string body;
  for (int i = 0; body.size() < 3 * 1024 * 1024; ++i) body += i % 5 == 0 ? R"(周会\"\\n)" : "日程 " + std::to_string(i);
  const std::string values[] = {
      '"' + body + '"',          '"' + body + R"(\/)" + body + '"', '"' + body + R"(\u00e9)" + '"',
      '"' + body + "\xff" + '"', '"' + body,
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value.substr(value.size() - 8));
    const WidgetDataRewrite rewrite = rewriteAroundANewKey(R"({"before":1,"s":)" + value + R"(,"after":"z"})");
    EXPECT_EQ(rewrite.written, rewrite.expected);
  }
}

// Values much longer than the pieces the file is written in come out as the
// library writes them: escapes and Chinese across the pieces' seams, a long
// value that is no string, and bytes that are not UTF-8 (replaced, as the
// library does). The store read back from the file keeps them so.
TEST(WidgetDataStore, LongValuesAreWrittenAsTheLibraryWritesThem) {
  QTemporaryDir dir;
  std::string document;
  for (int i = 0; i < 30000; ++i) document += i % 7 == 0 ? "\"日程\"\n\t\\" : "x\x01";
  Json list = Json::array();
  for (int i = 0; i < 20000; ++i) list.push_back(Json{{"n", i}, {"t", "周会"}});
  const std::string broken = std::string(100000, 'a') + "\xff\xfe" + "b";
  const Json expected = {{"document", document}, {"list", list}, {"broken", broken}, {"plain", std::string(70000, 'p')}};
  const auto fileText = [&] {
    QFile file(dir.path() + "/g.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray expectedText =
      QByteArray::fromStdString(expected.dump(-1, ' ', false, Json::error_handler_t::replace));
  {
    WidgetDataStore store(dir.path());
    for (const auto& [key, value] : expected.items()) store.save("g", QString::fromStdString(key), value, {});
    store.waitForWrites();
    EXPECT_EQ(fileText(), expectedText);
  }
  // A store that starts from that file rewrites it unchanged around a new key.
  WidgetDataStore again(dir.path());
  again.save("g", "rowCount", Json(3), {});
  again.waitForWrites();
  Json more = Json::parse(expectedText.toStdString());
  more["rowCount"] = 3;
  EXPECT_EQ(fileText(), QByteArray::fromStdString(more.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

TEST(WidgetDataStore, AFailedWriteIsAnsweredFalseAndLosesNothingStoredBefore) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/widgets";
  WidgetDataStore store(folder);
  std::optional<bool> first, second, third;
  store.save("g", "a", Json("1"), [&](bool ok) { first = ok; });
  ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
  ASSERT_TRUE(*first);
  // The file's place taken by a folder: the write fails and says so.
  ASSERT_TRUE(QFile::remove(folder + "/g.json"));
  ASSERT_TRUE(QDir().mkpath(folder + "/g.json"));
  store.save("g", "b", Json("2"), [&](bool ok) { second = ok; });
  ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
  EXPECT_FALSE(*second);
  ASSERT_TRUE(QDir(folder + "/g.json").removeRecursively());
  store.save("g", "c", Json("3"), [&](bool ok) { third = ok; });
  ASSERT_TRUE(waitUntil([&] { return third.has_value(); }));
  EXPECT_TRUE(*third);
  // Memory followed the disk: "a" stayed, the failed "b" is not claimed.
  EXPECT_EQ(readGroup(folder + "/g.json"), (Json{{"a", "1"}, {"c", "3"}}));
}

// A pass that writes what the file holds already (a refresh with no data
// changed) leaves the file alone and still answers true; a change, a new key
// or a removal writes it.
TEST(WidgetDataStore, SavesOfWhatTheFileHoldsWriteNothing) {
  QTemporaryDir dir;
  WidgetDataStore store(dir.path() + "/widgets");
  const QString path = store.filePath("g");
  auto save = [&](const char* key, std::optional<Json> value) {
    std::optional<bool> ok;
    store.save("g", QString::fromLatin1(key), std::move(value), [&](bool saved) { ok = saved; });
    EXPECT_TRUE(waitUntil([&] { return ok.has_value(); }));
    return ok.value_or(false);
  };
  ASSERT_TRUE(save("a", Json("[1,2]")));
  ASSERT_TRUE(save("b", Json{{"x", 1}}));
  ASSERT_EQ(store.fileWriteCount(), 2);
  const QDateTime written = QFileInfo(path).lastModified();
  const struct {
    const char* name;
    const char* key;
    std::optional<Json> value;
    int writes;
  } cases[] = {
      {"the same text", "a", Json("[1,2]"), 2},
      {"the same object", "b", Json{{"x", 1}}, 2},
      {"a key that is not there removed", "zz", std::nullopt, 2},
      {"another value", "a", Json("[1,2,3]"), 3},
      {"a removal", "b", std::nullopt, 4},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(save(c.key, c.value)) << c.name;
    EXPECT_EQ(store.fileWriteCount(), c.writes) << c.name;
  }
  EXPECT_NE(QFileInfo(path).lastModified(), written);
  EXPECT_EQ(readGroup(path), (Json{{"a", "[1,2,3]"}}));
}

// Long strings (a schedule document runs to megabytes) are read back from the
// store's own file for each write: what the store was given, as the library
// writes it, whatever was put in the file's place since, compared there when
// saved again, and read so from a file an earlier store wrote.
TEST(WidgetDataStore, LongStringsAreWrittenAndComparedFromTheStoresOwnFile) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/widgets";
  std::string document;
  for (int i = 0; document.size() < 300 * 1024; ++i) document += "{\"title\":\"周会 " + std::to_string(i) + "\"}\n\t/";
  std::string changed = document;
  changed[changed.size() / 2] = 'X';
  const std::string plain(100 * 1024, 'p');
  const auto fileText = [&] {
    QFile file(folder + "/g.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const auto dump = [](const Json& value) {
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  Json expected = {{"document", document}, {"small", "s"}, {"plain", plain}};
  {
    WidgetDataStore store(folder);
    auto save = [&](const char* key, Json value) {
      std::optional<bool> ok;
      store.save("g", QString::fromLatin1(key), std::move(value), [&](bool saved) { ok = saved; });
      EXPECT_TRUE(waitUntil([&] { return ok.has_value(); })) << key;
      return ok.value_or(false);
    };
    for (const auto& [key, value] : expected.items()) ASSERT_TRUE(save(key.c_str(), value));
    EXPECT_EQ(fileText(), dump(expected));
    const int writes = store.fileWriteCount();
    // The same long texts again: compared with the file, nothing written.
    ASSERT_TRUE(save("document", Json(document)));
    ASSERT_TRUE(save("plain", Json(plain)));
    EXPECT_EQ(store.fileWriteCount(), writes);
    // Another file put in its place changes nothing of what the store holds.
    {
      QFile other(folder + "/other.json");
      ASSERT_TRUE(other.open(QIODevice::WriteOnly));
      other.write(R"({"document":"elsewhere"})");
    }
    ASSERT_TRUE(QFile::remove(folder + "/g.json"));
    ASSERT_TRUE(QFile::rename(folder + "/other.json", folder + "/g.json"));
    ASSERT_TRUE(save("n", Json(1)));
    expected["n"] = 1;
    EXPECT_EQ(fileText(), dump(expected));
    // A change in the middle of a long text is one.
    ASSERT_TRUE(save("document", Json(changed)));
    expected["document"] = changed;
    EXPECT_EQ(fileText(), dump(expected));
    EXPECT_EQ(store.fileWriteCount(), writes + 2);
  }
  // A store starting from that file leaves its long strings there.
  WidgetDataStore again(folder);
  std::optional<bool> ok;
  again.save("g", "document", Json(changed), [&](bool saved) { ok = saved; });
  ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
  EXPECT_TRUE(*ok);
  EXPECT_EQ(again.fileWriteCount(), 0);
  again.save("g", "plain", Json(plain + "q"), {});
  again.save("g", "m", Json("v"), {});
  again.waitForWrites();
  expected["plain"] = plain + "q";
  expected["m"] = "v";
  EXPECT_EQ(fileText(), dump(expected));
}

namespace {

// `text` made in parts of `partBytes` (cut between characters); `made` counts the parts handed on.
JsonTextParts partsOf(std::string text, size_t partBytes, std::shared_ptr<int> made = std::make_shared<int>()) {
  return [text = std::move(text), partBytes, made](const JsonTextWriter::PartSink& sink) {
    for (size_t at = 0; at < text.size();) {
      size_t end = std::min(text.size(), at + partBytes);
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      ++*made;
      if (!sink(std::string_view(text).substr(at, end - at))) return;
      at = end;
    }
  };
}

}  // namespace

// A text made in parts is a file of its own holding the text, whatever its
// cuts; it is written only when it differs from that file in more than the
// value of its stamp member (read from the file by a store started later), and
// a plain save or removal of its key removes it.
TEST(WidgetDataStore, TextsMadeInPartsAreFilesOfTheirOwnWrittenOnlyWhenTheyChange) {
  QTemporaryDir dir;
  const auto documentWith = [](const std::string& stamp, const std::string& body) {
    std::string text = "{\"version\":1,\"generated\":\"" + stamp + "\",\"events\":[";
    for (int i = 0; text.size() < 300 * 1024; ++i)
      text += (i ? "," : "") + std::string("{\"title\":\"") + body + " " + std::to_string(i) + "\\\"\"}";
    return text + "]}";
  };
  const std::string first = documentWith("2025-05-01T09:00:00.000", "周会");
  const auto fileState = [](const QString& path) {
    QFileInfo info(path);
    QFile f(path);
    return std::make_pair(info.exists() ? info.metadataChangeTime().toMSecsSinceEpoch() : -1,
                          f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
  };
  const struct {
    const char* name;
    std::string text;
    size_t partBytes;
    bool written;
  } cases[] = {
      {"the first text", first, 4096, true},
      {"the same text in other cuts", first, 777, false},
      {"another stamp only", documentWith("2025-05-01T09:40:12.345", "周会"), 1000, false},
      {"a stamp cut across parts", documentWith("2025-05-01T10:00:00.000", "周会"), 20, false},
      {"another title", documentWith("2025-05-01T10:00:00.000", "周例会"), 4096, true},
      {"a shorter text", "{\"version\":1,\"generated\":\"2025-05-01T10:00:00.000\",\"events\":[]}", 4096, true},
  };
  std::string stored;
  for (const auto& c : cases) {
    // Each save by a store of its own, as each start of the app has.
    WidgetDataStore store(dir.path());
    const QString path = store.textFilePath("g", "document");
    const auto before = fileState(path);
    std::optional<bool> ok;
    store.saveText("g", "document", partsOf(c.text, c.partBytes), [&](bool saved) { ok = saved; }, "generated");
    ASSERT_TRUE(waitUntil([&] { return ok.has_value(); })) << c.name;
    EXPECT_TRUE(*ok) << c.name;
    store.waitForWrites();
    if (c.written) stored = c.text;
    const auto after = fileState(path);
    EXPECT_EQ(after.second, QByteArray::fromStdString(stored)) << c.name;
    if (!c.written) EXPECT_EQ(after, before) << c.name;
    EXPECT_EQ(store.fileWriteCount(), c.written ? 1 : 0) << c.name;
    // The group's own file does not carry it; its keys name it.
    EXPECT_FALSE(readGroup(store.filePath("g")).contains("document")) << c.name;
    std::optional<QStringList> keys;
    store.keys("g", [&](std::optional<QStringList> k) { keys = std::move(k); });
    ASSERT_TRUE(waitUntil([&] { return keys.has_value(); }));
    EXPECT_EQ(*keys, QStringList{"document"}) << c.name;
  }

  // A plain value for the key (the sign-out's blank) takes the file's place.
  WidgetDataStore store(dir.path());
  store.save("g", "document", Json(""), {});
  store.waitForWrites();
  EXPECT_FALSE(QFileInfo::exists(store.textFilePath("g", "document")));
  EXPECT_EQ(readGroup(store.filePath("g")), (Json{{"document", ""}}));
  // A key that cannot name a file is refused.
  std::optional<bool> ok;
  store.saveText("g", "../document", partsOf(first, 4096), [&](bool saved) { ok = saved; });
  ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
  EXPECT_FALSE(*ok);
}

// Each start of the app writes every key again, its revision and the members
// that say when a value was made new each time. A start whose keys differ from
// the files only there writes no file: the values, the text and the revision
// stay as they were; a change of anything else writes it, with a new revision.
TEST(WidgetDataStore, AStartThatChangesOnlyStampsAndTheRevisionWritesNoFile) {
  QTemporaryDir dir;
  const auto snapshot = [](qint64 stamp, const std::string& title, size_t bytes = 0) {
    std::string text = "{\"schema_version\":1,\"generated_at_ms\":" + std::to_string(stamp) + ",\"lessons\":[";
    for (int i = 0; i == 0 || text.size() < bytes; ++i) text += (i ? "," : "") + std::string("\"") + title + "\"";
    return Json(text + "]}");
  };
  const auto document = [](const std::string& stamp, const std::string& title) {
    return "{\"version\":1,\"generated\":\"" + stamp + "\",\"events\":[\"" + title + "\"]}";
  };
  // An atomic write puts another file in the path's place.
  const auto fileState = [](const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::make_pair(ino_t(0), qint64(-1));
    return std::make_pair(st.st_ino, qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec);
  };
  const struct {
    const char* name;
    qint64 stamp;
    std::string course;  // a value with a stamp member
    std::string plan;    // one of more than 64 KiB, left in the file once there
    std::string title;   // the text's
    std::string user;    // a value without one
    bool groupWritten;
    bool textWritten;
    int writes;  // of files: the group's once for its values, once more for the revision
  } starts[] = {
      {"the first start", 1000, "高数", "早班", "周会", "{\"userId\":7}", true, true, 3},
      {"a start with other stamps", 2000, "高数", "早班", "周会", "{\"userId\":7}", false, false, 0},
      {"another value", 3000, "高数", "早班", "周会", "{\"userId\":8}", true, false, 2},
      {"another text", 4000, "高数", "早班", "周例会", "{\"userId\":8}", true, true, 2},
      {"another member beside the stamp", 5000, "线代", "早班", "周例会", "{\"userId\":8}", true, false, 2},
      {"a long value changed", 6000, "线代", "晚班", "周例会", "{\"userId\":8}", true, false, 2},
      {"again other stamps", 7000, "线代", "晚班", "周例会", "{\"userId\":8}", false, false, 0},
  };
  Json expected;
  std::string expectedText;
  // A value that differs from the stored one only in its stamp keeps the stored one.
  qint64 courseStamp = 0, planStamp = 0;
  std::string lastCourse, lastPlan;
  for (const auto& s : starts) {
    if (s.course != lastCourse) courseStamp = s.stamp;
    if (s.plan != lastPlan) planStamp = s.stamp;
    lastCourse = s.course;
    lastPlan = s.plan;
    WidgetDataStore store(dir.path());
    const QString group = store.filePath("g"), text = store.textFilePath("g", "document");
    const auto groupBefore = fileState(group), textBefore = fileState(text);
    int answered = 0;
    const auto saved = [&](bool ok) {
      EXPECT_TRUE(ok) << s.name;
      ++answered;
    };
    store.save("g", "course", snapshot(s.stamp, s.course), saved, "generated_at_ms");
    store.save("g", "plan", snapshot(s.stamp, s.plan, 100 * 1024), saved, "generated_at_ms");
    store.save("g", "userInfo", Json(s.user), saved);
    store.saveText("g", "document", partsOf(document(std::to_string(s.stamp), s.title), 16), saved, "generated");
    ASSERT_TRUE(waitUntil([&] { return answered == 4; })) << s.name;
    // As the app stamps a cycle: once its writes have been answered.
    const std::string revision = "r" + std::to_string(s.stamp);
    store.saveRevision("g", "widgetSnapshotRevision", Json(revision), saved);
    ASSERT_TRUE(waitUntil([&] { return answered == 5; })) << s.name;
    store.waitForWrites();
    if (s.groupWritten)
      expected = Json{{"course", snapshot(courseStamp, s.course)},
                      {"plan", snapshot(planStamp, s.plan, 100 * 1024)},
                      {"userInfo", s.user},
                      {"widgetSnapshotRevision", revision}};
    if (s.textWritten) expectedText = document(std::to_string(s.stamp), s.title);
    EXPECT_EQ(store.fileWriteCount(), s.writes) << s.name;
    if (!s.groupWritten) EXPECT_EQ(fileState(group), groupBefore) << s.name;
    if (!s.textWritten) EXPECT_EQ(fileState(text), textBefore) << s.name;
    EXPECT_EQ(readGroup(group), expected) << s.name;
    QFile written(text);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << s.name;
    EXPECT_EQ(written.readAll().toStdString(), expectedText) << s.name;
  }
}
