#pragma once

#include "net/http_client.h"
#include "support/event_loop.h"
#include "utils/json.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

// The program oruvelia-service-emulator on a free port, with its state in a
// folder of its own, and its control side.
struct StandaloneEmulator {
  QTemporaryDir state;
  QProcess process;
  QString origin;
  net::HttpClient client;

  // Whether it listens; then `origin` says where.
  bool start() {
    process.start(QStringLiteral(SERVICE_EMULATOR_BINARY), {"--port", "0", "--state", state.path()});
    if (!process.waitForStarted(15000)) return false;
    QByteArray out;
    waitUntil([&] {
      out += process.readAllStandardOutput();
      return out.contains('\n');
    }, 20000);
    // "listening on https://127.0.0.1:P state DIR"
    const QList<QByteArray> words = out.left(out.indexOf('\n')).split(' ');
    if (words.size() < 3 || words[0] != "listening") return false;
    origin = QString::fromUtf8(words[2]);
    return true;
  }
  // A POST of `body` to a path of the control side ("/_emu/…"); whether it was taken.
  bool control(const QString& path, const Json& body) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(origin + path);
    request.body = json::dumpBytes(body);
    request.expectJson = true;
    request.setHeader("Content-Type", "application/json");
    std::optional<net::HttpResponse> response;
    client.send(request, nullptr, [&](net::HttpResponse r) { response = std::move(r); });
    return waitUntil([&] { return response.has_value(); }, 20000) && response->status == 200;
  }
  // The lines of its request log (one object a request: method, path,
  // status, and for the AI service its action and body), oldest first.
  QList<Json> requests() const {
    QList<Json> lines;
    QFile file(state.path() + QStringLiteral("/requests.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (std::optional<Json> value = json::parse(line); value && value->is_object()) lines << *value;
    return lines;
  }
  // A fault of the control side for every later request under its path; whether it took.
  bool addFault(const Json& fault) { return control(QStringLiteral("/_emu/faults"), fault); }
  ~StandaloneEmulator() {
    process.terminate();
    process.waitForFinished(5000);
  }
};

// tavuri-cli against the running program's socket; its exit code (-1 when it
// did not end on its own).
inline int runTavuriCli(const QString& socket, const QStringList& arguments) {
  QProcess cli;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TAVURI_SOCKET", socket);
  cli.setProcessEnvironment(env);
  cli.start(QStringLiteral(TAVURI_CLI_BINARY), arguments);
  if (!waitUntil([&] { return cli.state() == QProcess::NotRunning; }, 40000)) {
    cli.kill();
    cli.waitForFinished(5000);
    return -1;
  }
  return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
}
