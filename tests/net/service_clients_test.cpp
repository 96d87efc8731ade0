// Every request to a server goes through net::HttpClient: no file of the app
// outside src/net builds its own QNetworkAccessManager or QNetworkRequest.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString sourceRoot() { return QDir::cleanPath(QStringLiteral(TEST_DATA_DIR "/../../src")); }

bool isHexDigit(QChar c) {
  return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
}

// The code without its comments and the contents of its string and character literals.
QString codeOnly(const QString& text) {
  QString out;
  out.reserve(text.size());
  enum { code, line, block, string, character } state = code;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    switch (state) {
      case code:
        if (c == u'/' && next == u'/') {
          state = line, ++i;
        } else if (c == u'/' && next == u'*') {
          state = block, ++i;
        } else if (c == u'"' && i > 0 && text[i - 1] == u'R') {
          // A raw string: R"delimiter( … )delimiter".
          const qsizetype open = text.indexOf(u'(', i);
          const QString end = u')' + text.mid(i + 1, open - i - 1) + u'"';
          const qsizetype close = open < 0 ? -1 : text.indexOf(end, open);
          out.append(QStringLiteral("\"\""));
          i = close < 0 ? text.size() : close + end.size() - 1;
        } else if (c == u'"') {
          state = string, out.append(c);
        } else if (c == u'\'' && i > 0 && isHexDigit(text[i - 1]) && isHexDigit(next)) {
          out.append(c);  // a digit separator: 60'000
        } else if (c == u'\'') {
          state = character, out.append(c);
        } else {
          out.append(c);
        }
        break;
      case line:
        if (c == u'\n') state = code, out.append(c);
        break;
      case block:
        if (c == u'*' && next == u'/') state = code, ++i, out.append(u' ');
        else if (c == u'\n') out.append(c);
        break;
      case string:
      case character:
        if (c == u'\\') ++i;
        else if ((state == string && c == u'"') || (state == character && c == u'\'')) state = code, out.append(c);
        break;
    }
  }
  return out;
}

// True when the code makes a manager or a request of its own: `new`, a
// temporary, an object (a member, a local, a return value) or make_unique/shared.
// Pointers, references, forward declarations and attribute names are uses, not constructions.
bool constructsNetworkObjects(const QString& text) {
  static const QRegularExpression construction(QStringLiteral(
      R"(\bnew\s+QNetwork(AccessManager|Request)\b)"
      R"(|\bQNetwork(AccessManager|Request)\s*[({])"
      R"(|\bQNetwork(AccessManager|Request)\s+[A-Za-z_]\w*\s*[({;=,)])"
      R"(|\bmake_(unique|shared)\s*<\s*QNetwork(AccessManager|Request)\s*>)"));
  return construction.match(codeOnly(text)).hasMatch();
}

bool exempt(const QString& relative) {
  // The layer itself, and the web view, which loads its pages itself.
  return relative.startsWith(QLatin1String("net/")) || relative.startsWith(QLatin1String("utils/ui/light_web_view."));
}

QString readSource(const QString& relative) {
  QFile file(sourceRoot() + QLatin1Char('/') + relative);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

TEST(ServiceClients, TheDetectorToldConstructionsFromUses) {
  struct Case {
    const char* code;
    bool constructs;
  };
  const Case cases[] = {
      {"auto* n = new QNetworkAccessManager(this);", true},
      {"QNetworkAccessManager _manager{this};", true},
      {"QNetworkAccessManager manager;", true},
      {"QNetworkRequest request(url);", true},
      {"QNetworkRequest request{QUrl(u)};", true},
      {"return QNetworkRequest(url);", true},
      {"f(QNetworkRequest{url});", true},
      {"QNetworkRequest buildRequest(const QString& a) const;", true},
      {"auto m = std::make_unique<QNetworkAccessManager>();", true},
      {"class QNetworkAccessManager;", false},
      {"QNetworkAccessManager* _network = nullptr;", false},
      {"QNetworkAccessManager *network;", false},
      {"void f(const QNetworkRequest& r);", false},
      {"r->attribute(QNetworkRequest::HttpStatusCodeAttribute);", false},
      {"#include <QNetworkRequest>", false},
      {"// new QNetworkAccessManager(this)", false},
      {"/* QNetworkRequest request(url); */", false},
      {"log(\"QNetworkRequest r(x);\");", false},
      {"auto t = R\"(QNetworkRequest r(x);)\"; int n = 60'000; char q = '\"';", false},
      {"int n = 60'000; QNetworkRequest r(x);", true},
      {"auto t = R\"x(a)\" )x\"; QNetworkRequest r(x);", true},
  };
  for (const Case& c : cases) EXPECT_EQ(constructsNetworkObjects(QString::fromUtf8(c.code)), c.constructs) << c.code;
}

TEST(ServiceClients, OnlyTheHttpLayerBuildsRequests) {
  const QDir root(sourceRoot());
  ASSERT_TRUE(root.exists(QStringLiteral("net/http_client.cpp"))) << root.path().toStdString();
  QStringList offenders;
  int scanned = 0;
  QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString relative = root.relativeFilePath(it.next());
    ++scanned;
    if (exempt(relative)) continue;
    if (constructsNetworkObjects(readSource(relative))) offenders.append(relative);
  }
  EXPECT_GT(scanned, 100);
  EXPECT_TRUE(offenders.isEmpty()) << "these build their own network requests instead of using net::HttpClient: "
                                   << offenders.join(QStringLiteral(", ")).toStdString();
  // The layer itself is seen by the same check.
  EXPECT_TRUE(constructsNetworkObjects(readSource(QStringLiteral("net/http_client.cpp"))));
}

// The clients of servers, each sending through the engine's one client.
TEST(ServiceClients, EveryServiceClientUsesTheLayer) {
  const char* const clients[] = {
      "ai/service/ai_service.cpp",
      "user/user_manager.cpp",
      "weather/weather_service_client.cpp",
      "capture/recognition_client.cpp",
      "accounts/ics_downloader.cpp",
      "user/network_image_cache.cpp",
      "note/note_image_loader.cpp",
  };
  for (const char* client : clients) {
    const QString code = codeOnly(readSource(QString::fromLatin1(client)));
    ASSERT_FALSE(code.isEmpty()) << client;
    EXPECT_TRUE(code.contains(QLatin1String("net::HttpClient"))) << client;
    EXPECT_FALSE(code.contains(QLatin1String("QNetworkAccessManager"))) << client;
  }
}
