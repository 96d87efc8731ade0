#include "net/service_origins.h"
#include "support/environment_scope.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

TEST(ServiceOrigins, EmptyByDefaultSoEveryClientIsOff) {
  EnvironmentScope env;
  for (const char* name : {"ORUVELIA_ACCOUNT_API_BASE_URL", "ORUVELIA_SYNC_API_BASE_URL", "ORUVELIA_AI_API_BASE_URL",
                           "ORUVELIA_WEATHER_API_BASE_URL", "ORUVELIA_TELEMETRY_API_BASE_URL"})
    env.unset(name);
  for (const net::ServiceOrigin& o : net::allServiceOrigins()) {
    EXPECT_FALSE(o.configured()) << o.name;
    EXPECT_TRUE(o.url(QStringLiteral("/1.0/x")).isEmpty()) << o.name;
  }
}

TEST(ServiceOrigins, TheEnvironmentSetsAnOriginAndTheMainApiFallsBackToTheAccountOrigin) {
  EnvironmentScope env;
  env.set("ORUVELIA_ACCOUNT_API_BASE_URL", "https://api.example/");
  env.unset("ORUVELIA_SYNC_API_BASE_URL");
  env.set("ORUVELIA_SHARE_API_BASE_URL", "https://share.example");
  env.unset("ORUVELIA_WEATHER_API_BASE_URL");
  EXPECT_EQ(net::serviceOrigin(net::Service::account).origin, QStringLiteral("https://api.example"));
  EXPECT_EQ(net::serviceOrigin(net::Service::sync).origin, QStringLiteral("https://api.example"));
  EXPECT_EQ(net::serviceOrigin(net::Service::share).origin, QStringLiteral("https://share.example"));
  EXPECT_FALSE(net::serviceOrigin(net::Service::weather).configured());  // not on the main API
  EXPECT_EQ(net::serviceOrigin(net::Service::sync).url(QStringLiteral("/1.0/sync/push")).toString(),
            QStringLiteral("https://api.example/1.0/sync/push"));
}

TEST(ServiceOrigins, OnlyHttpsOrThisMachine) {
  struct Case {
    const char* origin;
    bool usable;
  };
  const Case cases[] = {
      {"https://api.example", true},      {"http://127.0.0.1:8080", true}, {"http://localhost:1", true},
      {"http://[::1]:9", true},           {"http://api.example", false},   {"ftp://api.example", false},
      {"api.example", false},             {"http://10.0.0.1", false},      {"https://", false},
  };
  for (const Case& c : cases) {
    EnvironmentScope env;
    env.set("ORUVELIA_WEATHER_API_BASE_URL", c.origin);
    const net::ServiceOrigin o = net::serviceOrigin(net::Service::weather);
    EXPECT_EQ(o.configured(), c.usable) << c.origin;
    EXPECT_EQ(o.problem.isEmpty(), c.usable) << c.origin;
  }
}

}  // namespace
