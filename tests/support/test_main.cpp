#ifdef ORUVELIA_TESTS_WITHOUT_WIDGETS
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif

// The parser checks' program links no network module.
#if __has_include(<QSslCertificate>)
#define ORUVELIA_TESTS_TRUST_TEST_CA
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// tools/zone_reads.py preloads a probe that records which tests read the
// device zone or the real clock; it learns here where each test starts and ends.
class ZoneProbeMarks final : public ::testing::EmptyTestEventListener {
 public:
  using Mark = void (*)(const char* test, int starting);
  explicit ZoneProbeMarks(Mark mark) : _mark(mark) {}
  void OnTestStart(const ::testing::TestInfo& test) override { _mark(name(test).c_str(), 1); }
  void OnTestEnd(const ::testing::TestInfo& test) override { _mark(name(test).c_str(), 0); }

 private:
  static std::string name(const ::testing::TestInfo& test) {
    return std::string(test.test_suite_name()) + '.' + test.name();
  }
  Mark _mark;
};

}  // namespace

// Every test program runs with an application on the offscreen platform, so
// event loops, timers, fonts and (where linked) widgets work without a display.
// The programs of the logic link no Widgets: theirs is a QGuiApplication.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The device zone is read once, on first use: pin it so that results do not
  // depend on the machine. A caller may still choose another through TZ.
  if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", "Asia/Shanghai");
  // No test reaches the desktop's own session bus (its keyring, notification
  // server, portals), which a developer's machine has and CI has not: a test
  // that needs a bus brings its own, a private one or a child of this program
  // under a bus of its own that says so (tests/support/keyring_session.h).
  if (!qEnvironmentVariableIsSet("ORUVELIA_TEST_OWN_SESSION_BUS"))
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/oruvelia-tests-have-no-session-bus");
  ::testing::InitGoogleTest(&argc, argv);
  if (auto mark = reinterpret_cast<ZoneProbeMarks::Mark>(dlsym(RTLD_DEFAULT, "oruvelia_zone_probe_mark")))
    ::testing::UnitTest::GetInstance()->listeners().Append(new ZoneProbeMarks(mark));
#ifdef ORUVELIA_TESTS_TRUST_TEST_CA
  // The emulator of the maker's services speaks TLS with a test CA: trusted by
  // Qt's default configuration and by the app's HTTP client alike.
  qputenv("ORUVELIA_EXTRA_CA_FILE", TEST_DATA_DIR "/tls/ca.pem");
#endif
  TestApplication app(argc, argv);
#ifdef ORUVELIA_TESTS_TRUST_TEST_CA
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.addCaCertificates(QSslCertificate::fromPath(QStringLiteral(TEST_DATA_DIR "/tls/ca.pem")));
  QSslConfiguration::setDefaultConfiguration(ssl);
#endif
  return RUN_ALL_TESTS();
}
