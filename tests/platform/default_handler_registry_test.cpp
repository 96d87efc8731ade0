#include "platform/default_handler_registry.h"
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kDesktopId = QStringLiteral("cn.morvane.tavurion.desktop");
const QStringList kIcsTypes = {QStringLiteral("text/calendar"), QStringLiteral("application/ics")};

TEST(MimeAppsList, WithDefaultKeepsEveryOtherLine) {
  struct Case {
    const char* name;
    QString before;
    QString after;
  };
  const std::vector<Case> cases = {
      {"no file", "", "[Default Applications]\ntext/calendar=cn.morvane.tavurion.desktop;\napplication/ics=cn.morvane.tavurion.desktop;\n"},
      {"other groups only",
       "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n",
       "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
       "text/calendar=cn.morvane.tavurion.desktop;\napplication/ics=cn.morvane.tavurion.desktop;\n"},
      {"another default first, ours later in the list",
       "[Default Applications]\ntext/calendar=evolution.desktop;cn.morvane.tavurion.desktop;\n# note\n\n[Removed Associations]\n",
       "[Default Applications]\ntext/calendar=cn.morvane.tavurion.desktop;evolution.desktop;\n"
       "application/ics=cn.morvane.tavurion.desktop;\n# note\n\n[Removed Associations]\n"},
      {"no final line feed",
       "[Default Applications]\nimage/png=eog.desktop",
       "[Default Applications]\nimage/png=eog.desktop\ntext/calendar=cn.morvane.tavurion.desktop;\n"
       "application/ics=cn.morvane.tavurion.desktop;\n"},
  };
  for (const Case& c : cases) {
    const QString after = MimeAppsListRegistry::withDefault(c.before, kIcsTypes, kDesktopId);
    EXPECT_EQ(after, c.after) << c.name;
    for (const QString& type : kIcsTypes) EXPECT_EQ(MimeAppsListRegistry::defaultIn(after, type), kDesktopId) << c.name;
    // Twice is the same as once.
    EXPECT_EQ(MimeAppsListRegistry::withDefault(after, kIcsTypes, kDesktopId), after) << c.name;
  }
}

TEST(MimeAppsList, DefaultIsReadOnlyFromTheDefaultGroup) {
  const QString text = "[Added Associations]\ntext/calendar=a.desktop;\n[Default Applications]\n text/calendar = b.desktop;c.desktop\n";
  EXPECT_EQ(MimeAppsListRegistry::defaultIn(text, "text/calendar"), "b.desktop");
  EXPECT_EQ(MimeAppsListRegistry::defaultIn(text, "application/ics"), "");
}

TEST(MimeAppsList, FileRoundTripAndAnUnreadableFileIsNeverReplaced) {
  QTemporaryDir dir;
  MimeAppsListRegistry registry(dir.path() + "/cfg/mimeapps.list");
  EXPECT_EQ(registry.defaultHandler("text/calendar"), "");
  ASSERT_TRUE(registry.setDefaultHandler(kIcsTypes, kDesktopId));
  EXPECT_EQ(registry.defaultHandler("text/calendar"), kDesktopId);
  EXPECT_EQ(registry.defaultHandler("application/ics"), kDesktopId);

  MimeAppsListRegistry blocked(dir.path());  // a folder
  QString error;
  EXPECT_FALSE(blocked.setDefaultHandler(kIcsTypes, kDesktopId, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(DesktopEntry, ExecQuotesTheProgramAndNamesTheTypes) {
  const QString text = desktop_entry::text("/opt/my apps/$oruvelia\"x");
  EXPECT_TRUE(text.contains("Exec=\"/opt/my apps/\\$oruvelia\\\"x\" %U\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("MimeType=text/calendar;x-scheme-handler/tavurion;\n"));
}

}  // namespace
