// The account session: restoring a stored session at start-up (no network wait),
// a profile refresh over loopback TLS beside a bare GET of the same reply, and
// reading user records and checking account input in bulk.
#include "engine/engine.h"
#include "net/http_client.h"
#include "platform/credentials.h"
#include "platform/file_credential_store.h"
#include "engine/memory_preferences_store.h"
#include "support/maker_services/account.h"
#include "user/account_input_validator.h"
#include "user/user_manager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace user_session_bench {

// The benchmark's own loop runs the flows: a benchmark is not App code.
void spinUntil(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

template <class T>
T finish(QCoro::Task<T>&& task) {
  std::optional<T> out;
  bool done = false;
  std::move(task).then([&](T value) {
    out = std::move(value);
    done = true;
  });
  spinUntil(done);
  return std::move(*out);
}

void finish(QCoro::Task<>&& task) {
  bool done = false;
  std::move(task).then([&] { done = true; });
  spinUntil(done);
}

// init with a stored token and record, the service off: the session is back
// without waiting on any network.
void BM_InitRestoresASession(benchmark::State& state) {
  QTemporaryDir dir;
  QFile credentials(FileCredentialStore::pathIn(dir.path()));
  credentials.open(QIODevice::WriteOnly);
  credentials.write(R"({"session_token":"tk-bench"})");
  credentials.close();
  credentials.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  const QString record =
      json::dump(UserInfo{.id = 7, .nickName = QStringLiteral("5bCP5p6X"), .email = QStringLiteral("a@b.c")}.toStoredJson());
  for (auto _ : state) {
    state.PauseTiming();
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    prefs->setString(QStringLiteral("auth_user_info"), record);
    Engine engine(Engine::Options{.dataDir = dir.path(), .preferences = prefs});
    auto& users = engine.get<UserManager>();
    users.setConfig({});
    engine.get<Credentials>();  // the engine's keeper of secrets is there before the window starts
    state.ResumeTiming();
    finish(users.init());
    if (!users.isLoggedIn()) state.SkipWithError("the session did not come back");
  }
}
BENCHMARK(BM_InitRestoresASession)->Unit(benchmark::kMicrosecond);

struct RefreshWorld {
  QTemporaryDir dir;
  AccountServiceEmulator account;
  Engine engine{Engine::Options{.dataDir = dir.path()}};
  UserManager& users = engine.get<UserManager>();
  RefreshWorld() {
    qputenv("ORUVELIA_EXTRA_CA_FILE", MakerServices::caFile().toUtf8());  // the emulator's test CA
    users.setConfig({account.baseUrl(), {}});
    users.currentUser = UserInfo{.id = 7};
    users.token = QString::fromLatin1(account.token);
  }
};

// One profile refresh, reply parsed and applied.
void BM_RefreshOnLoopbackTls(benchmark::State& state) {
  RefreshWorld w;
  for (auto _ : state) {
    const ApiResult result = finish(w.users.fetchUserInfo(std::nullopt, true, true));
    if (!result.success) state.SkipWithError("the refresh failed");
  }
}
BENCHMARK(BM_RefreshOnLoopbackTls)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same exchange through the HTTP layer alone: the session's own share is the difference.
void BM_BareGetOfTheSameReply(benchmark::State& state) {
  RefreshWorld w;
  auto& client = w.engine.get<net::HttpClient>();
  for (auto _ : state) {
    net::HttpRequest request;
    request.url = QUrl(w.account.baseUrl() + QStringLiteral("/1.0/user/info?refresh_token=1"));
    request.setHeader("Authorization", "Bearer " + w.account.token);
    request.expectJson = true;
    const net::HttpResponse response = finish(client.fetch(request));
    if (!response.ok()) state.SkipWithError("the GET failed");
  }
}
BENCHMARK(BM_BareGetOfTheSameReply)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 10,000 user records read and their nick names decoded.
void BM_FromJsonAndDecode10k(benchmark::State& state) {
  std::vector<Json> records;
  for (int i = 0; i < 10'000; ++i)
    records.push_back(Json{{"id", i}, {"nick_name", i % 2 ? "5bCP5p6X" : "小林"}, {"phone", 13800000000LL + i},
                           {"create_time", 1700000000123LL}, {"login_time", "2023-11-15 06:13:20"}, {"login_count", 3},
                           {"phone_verified", 1}, {"has_password", true}});
  for (auto _ : state) {
    qint64 sum = 0;
    for (const Json& r : records) {
      const auto u = UserInfo::fromJson(r);
      sum += u->id + UserManager::_tryDecodeBase64(u->nickName).size();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FromJsonAndDecode10k)->Unit(benchmark::kMillisecond);

// 100,000 phone numbers and addresses checked.
void BM_Validations100k(benchmark::State& state) {
  const QStringList inputs{QStringLiteral(" 13800138000 "), QStringLiteral("1380013800"), QStringLiteral("lin@example.org"),
                           QStringLiteral("li n@example.org"), QStringLiteral("\u300013900000000\uFEFF")};
  for (auto _ : state) {
    int valid = 0;
    for (int i = 0; i < 100'000; ++i) {
      const QString& text = inputs[i % inputs.size()];
      valid += i % 2 ? AccountInputValidator::isValidPhone(text) : AccountInputValidator::isValidEmail(text);
    }
    benchmark::DoNotOptimize(valid);
  }
}
BENCHMARK(BM_Validations100k)->Unit(benchmark::kMillisecond);

}  // namespace user_session_bench
