#include "support/maker_services/account.h"
#include "support/maker_services/ai.h"
#include "support/maker_services/families.h"
#include "support/maker_services/remote_config.h"
#include "support/maker_services/share.h"
#include "support/maker_services/feeds.h"
#include "support/maker_services/telemetry.h"
#include "support/maker_services/update.h"
#include "support/maker_services/maker_services.h"
#include "support/maker_services/ocr.h"
#include "support/maker_services/sync.h"
#include "support/maker_services/weather.h"
#include "support/google_calendar_peer.h"
#include "support/graph_peer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <memory>

// oruvelia-service-emulator --port P --state DIR: the maker's services on
// https://127.0.0.1:P, for starting the app against them by hand.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Emulates the maker's services over HTTPS on 127.0.0.1."));
  parser.addHelpOption();
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("The port (0: a free one)."),
                                      QStringLiteral("P"), QStringLiteral("0"));
  const QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("The folder of the stored state and the request log."),
                                       QStringLiteral("DIR"));
  const QCommandLineOption withOption(QStringLiteral("with"),
                                      QStringLiteral("Outside services to stand in for as well, comma-separated: google, graph."),
                                      QStringLiteral("LIST"));
  parser.addOption(portOption);
  parser.addOption(stateOption);
  parser.addOption(withOption);
  parser.process(app);

  bool ok = false;
  const uint port = parser.value(portOption).toUInt(&ok);
  if (!ok || port > 65535) {
    std::fprintf(stderr, "not a port: %s\n", qPrintable(parser.value(portOption)));
    return 2;
  }
  MakerServices services({.stateDir = parser.value(stateOption), .port = quint16(port)});
  if (!services.isListening()) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }
  AccountServiceEmulator account(&services);
  // Every token the account service issues reaches the sync and reminder families too.
  SyncServiceEmulator sync(&services);
  AiServiceEmulator ai(&services);
  WeatherServiceEmulator weather(&services);
  RecognitionEmulator ocr(&services);
  FeedsEmulator feeds(&services);
  installReminderFamily(services);
  ShareServiceEmulator share(&services, [&account](const QByteArray& t) { return account.tokenValid(t); });
  TelemetryServiceEmulator telemetry(&services);
  RemoteConfigEmulator remoteConfig(&services);
  UpdateServiceEmulator update(&services);
  const QStringList with = parser.value(withOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
  std::unique_ptr<GoogleCalendarPeer> google;
  if (with.contains(QStringLiteral("google"))) google = std::make_unique<GoogleCalendarPeer>(&services);
  std::unique_ptr<GraphPeer> graph;
  if (with.contains(QStringLiteral("graph"))) graph = std::make_unique<GraphPeer>(&services);
  // The first line says where to reach it (a test reads it to learn a free port).
  std::printf("listening on %s state %s\n", qPrintable(services.origin()), qPrintable(services.stateDir()));
  std::fflush(stdout);
  return app.exec();
}
