#include "capture/ocr_manager.h"

#include "capture/ocr_image_preparation.h"
#include "capture/ocr_text_layout.h"
#include "capture/recognition_client.h"
#include "engine/engine.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QString ocrBase(const RecognitionServices& services) {
  QString base = services.ocrBaseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

const QList<QPair<QByteArray, QByteArray>>& formHeaders() {
  static const QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/x-www-form-urlencoded"}};
  return headers;
}

}  // namespace

// One recognizeImage call: what its steps share, and its one answer.
struct OcrManager::Run {
  QString path;
  QPointer<QObject> context;
  bool hasContext = false;
  QString token;
  PreparedOcrImage image;
  std::function<void(TextOutcome)> done;

  void finish(TextOutcome outcome) {
    OcrImagePreparation::remove(image);
    if (hasContext && !context) return;
    if (auto callback = std::exchange(done, nullptr)) callback(std::move(outcome));
  }
};

OcrManager::OcrManager(Engine& engine)
    : _engine(engine),
      _client(new RecognitionClient(engine, QStringLiteral("ocr"), QStringLiteral("Get baidu OCR token failed: "), this)) {
  captureCommands = {
      {QStringLiteral("gnome-screenshot"), QStringLiteral("-a"), QStringLiteral("-f"), QStringLiteral("%1")},
      {QStringLiteral("spectacle"), QStringLiteral("-b"), QStringLiteral("-n"), QStringLiteral("-r"),
       QStringLiteral("-o"), QStringLiteral("%1")},
      {QStringLiteral("maim"), QStringLiteral("-s"), QStringLiteral("%1")},
      {QStringLiteral("scrot"), QStringLiteral("-s"), QStringLiteral("%1")},
  };
}

OcrManager::~OcrManager() {
  // A preparation still running when the engine goes removes its copy itself.
  for (auto* watcher : findChildren<QFutureWatcher<PreparedOcrImage>*>()) {
    watcher->disconnect();
    watcher->future().then([](const PreparedOcrImage& image) { OcrImagePreparation::remove(image); });
  }
}

RecognitionServices& OcrManager::services() { return _client->services; }

void OcrManager::accessToken(QObject* context, std::function<void(TokenOutcome)> done) {
  _client->accessToken(context, [done = std::move(done)](RecognitionClient::TokenResult result) {
    done({result.token, result.error});
  });
}

void OcrManager::prepare(const QString& path, std::function<void(PreparedOcrImage)> done) {
  auto* watcher = new QFutureWatcher<PreparedOcrImage>(this);
  connect(watcher, &QFutureWatcher<PreparedOcrImage>::finished, this, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    done(watcher->result());
  });
  watcher->setFuture(QtConcurrent::run(&OcrImagePreparation::prepare, path, _client->privateTempDir()));
}

void OcrManager::recognizeTableImage(const QString& path, QObject* context, std::function<void(TableOutcome)> done) {
  const QPointer<QObject> guard(context);
  const bool hasContext = context != nullptr;
  const auto answer = [guard, hasContext, done](TableOutcome outcome) {
    if (hasContext && !guard) return;
    done(std::move(outcome));
  };
  _client->accessToken(context, [this, path, answer](RecognitionClient::TokenResult token) {
    if (!token.error.isEmpty()) return answer({std::nullopt, token.error});
    if (!token.token) return answer({std::nullopt, QStringLiteral("OCR token获取失败")});
    if (!QFileInfo(path).isFile()) return answer({std::nullopt, QStringLiteral("选择的图片不存在")});
    prepare(path, [this, answer, token = *token.token](PreparedOcrImage image) {
      if (!image.ok()) return answer({std::nullopt, image.error});
      requestTable(image, token, this, [answer, image](TableOutcome outcome) {
        OcrImagePreparation::remove(image);
        answer(std::move(outcome));
      });
    });
  });
}

void OcrManager::requestTable(const PreparedOcrImage& image, const QString& token, QObject* context,
                              std::function<void(TableOutcome)> done) {
  RecognitionClient::Request request;
  request.url = ocrBase(_client->services) + QStringLiteral("/rest/2.0/ocr/v1/table?access_token=") +
                QString::fromLatin1(QUrl::toPercentEncoding(token));
  request.headers = formHeaders();
  request.postBody = QByteArray("image=") + image.formImage;
  request.timeoutMs = _client->services.ocrTimeoutMs;
  _client->send(request, context, [done = std::move(done)](RecognitionClient::HttpReply reply) {
    if (!reply.error.isEmpty()) return done({std::nullopt, reply.error});
    if (reply.status != 200)
      return done({std::nullopt, QStringLiteral("表格识别请求失败（%1）").arg(reply.status)});
    QString parseError;
    const std::optional<Json> value = json::parse(reply.body, &parseError);
    if (!value || !value->is_object())
      return done({std::nullopt, QStringLiteral("FormatException: ") +
                                     (value ? QStringLiteral("reply is not a JSON object") : parseError)});
    const auto code = value->find("error_code");
    if (code != value->end() && !code->is_null()) {
      const auto message = value->find("error_msg");
      return done({std::nullopt, message != value->end() ? RecognitionClient::valueText(*message)
                                                         : QStringLiteral("表格识别失败")});
    }
    done({OcrTableResult::fromBaiduResponse(*value), {}});
  });
}

void OcrManager::recognizeImage(const QString& path, QObject* context, std::function<void(TextOutcome)> done) {
  auto run = std::make_shared<Run>();
  run->path = path;
  run->context = context;
  run->hasContext = context != nullptr;
  run->done = std::move(done);
  _client->accessToken(context, [this, run](RecognitionClient::TokenResult token) {
    if (!token.error.isEmpty()) return run->finish({{}, token.error});
    if (!token.token) return run->finish({{}, QStringLiteral("OCR token获取失败")});
    run->token = *token.token;
    if (!QFileInfo::exists(run->path)) return run->finish({});
    prepare(run->path, [this, run](PreparedOcrImage image) {
      if (!image.ok()) return run->finish({{}, image.error});
      run->image = std::move(image);
      if (run->hasContext && !run->context) return run->finish({});
      logLine(QStringLiteral("表格识别..."));
      requestTable(run->image, run->token, this, [this, run](TableOutcome outcome) {
        if (outcome.table) return run->finish({outcome.table->toMarkdown(), {}});
        if (!outcome.error.isEmpty()) logLine(QStringLiteral("table ocr failed: ") + outcome.error);
        recognizeLines(run);
      });
    });
  });
}

void OcrManager::recognizeLines(const std::shared_ptr<Run>& run) {
  if (run->hasContext && !run->context) return run->finish({});
  logLine(QStringLiteral("通用文字识别（含位置信息）..."));
  RecognitionClient::Request request;
  request.url = ocrBase(_client->services) + QStringLiteral("/rest/2.0/ocr/v1/general?access_token=") +
                QString::fromLatin1(QUrl::toPercentEncoding(run->token));
  request.headers = formHeaders();
  request.postBody = QByteArray("image=") + run->image.formImage +
                     "&detect_direction=true&vertexes_location=true&probability=false&paragraph=false"
                     "&recognize_granularity=big&language_type=CHN_ENG";
  request.timeoutMs = _client->services.ocrTimeoutMs;
  _client->send(request, this, [this, run](RecognitionClient::HttpReply reply) {
    if (!reply.error.isEmpty()) {
      logLine(QStringLiteral("general(含位置)异常: ") + reply.error);
      return recognizeBasic(run);
    }
    if (reply.status != 200) {
      logLine(QStringLiteral("general(含位置)失败: %1 ").arg(reply.status) + QString::fromUtf8(reply.body));
      return recognizeBasic(run);
    }
    QString parseError;
    const std::optional<Json> value = json::parse(reply.body, &parseError);
    if (!value) {
      logLine(QStringLiteral("general(含位置)异常: FormatException: ") + parseError);
      return recognizeBasic(run);
    }
    const Json words = value->is_object() && value->contains("words_result") ? (*value)["words_result"] : Json();
    const OcrTextLayout::Lines lines = OcrTextLayout::rebuild(words);
    if (lines.fragmentCount == 0) return run->finish({});
    if (!lines.text.isEmpty()) return run->finish({lines.text, {}});
    recognizeBasic(run);
  });
}

void OcrManager::recognizeBasic(const std::shared_ptr<Run>& run) {
  if (run->hasContext && !run->context) return run->finish({});
  logLine(QStringLiteral("普通文字识别..."));
  RecognitionClient::Request request;
  request.url = ocrBase(_client->services) + QStringLiteral("/rest/2.0/ocr/v1/general_basic?access_token=") +
                QString::fromLatin1(QUrl::toPercentEncoding(run->token));
  request.headers = formHeaders();
  request.postBody = QByteArray("image=") + run->image.formImage;
  request.timeoutMs = _client->services.ocrTimeoutMs;
  _client->send(request, this, [run](RecognitionClient::HttpReply reply) {
    if (!reply.error.isEmpty()) return run->finish({{}, reply.error});
    QString parseError;
    const std::optional<Json> value = json::parse(reply.body, &parseError);
    if (!value) return run->finish({{}, QStringLiteral("FormatException: ") + parseError});
    if (!value->is_object() || !value->contains("words_result")) {
      logLine(QStringLiteral("OCR 识别失败: ") + QString::fromUtf8(reply.body));
      return run->finish({});
    }
    QStringList lines;
    const Json& words = (*value)["words_result"];
    if (words.is_array())
      for (const Json& entry : words) {
        if (!entry.is_object()) continue;
        const QString text = RecognitionClient::valueText(entry.contains("words") ? entry["words"] : Json()).trimmed();
        if (!text.isEmpty()) lines.append(text);
      }
    run->finish({lines.join(QLatin1Char('\n')), {}});
  });
}

QString OcrManager::privateTempDir() { return _client->privateTempDir(); }

void OcrManager::captureScreenImage(CaptureDone done) {
  const QString path = QDir(_client->privateTempDir())
                           .filePath(QStringLiteral("ai_ocr_capture_%1.png").arg(_engine.clock().nowMillis()));
  QFile::remove(path);
  QStringList tried;
  for (const QStringList& command : captureCommands) {
    if (command.isEmpty()) continue;
    tried << command.first();
    if (QStandardPaths::findExecutable(command.first()).isEmpty()) continue;
    QStringList args = command.mid(1);
    for (auto& a : args) a.replace(QStringLiteral("%1"), path);
    auto* process = new QProcess(this);
    const QString tool = command.first();
    connect(process, &QProcess::finished, this, [this, process, path, tool, done](int code, QProcess::ExitStatus status) {
      process->deleteLater();
      if (status == QProcess::CrashExit) {
        QFile::remove(path);
        const QString why = tool + QStringLiteral(" 异常退出");
        logLine(QStringLiteral("[OCR] 截图工具失败: ") + why);
        return done(std::nullopt, why);
      }
      // A tool that failed (it cannot reach the display or the desktop's
      // screenshot service) says why on its error output: that is the reason.
      const QFileInfo file(path);
      if (code != 0 && !(file.exists() && file.size() > 0)) {
        const QStringList said = QString::fromLocal8Bit(process->readAllStandardError()).trimmed().split(u'\n');
        const QString last = said.isEmpty() ? QString() : said.last().trimmed();
        const QString why = tool + QStringLiteral(" 未能截屏") +
                            (last.isEmpty() ? QStringLiteral("（退出码 %1）").arg(code) : QStringLiteral("：") + last);
        logLine(QStringLiteral("[OCR] 截图工具失败: ") + why);
        return done(std::nullopt, why);
      }
      // A tool that ends well without a file was cancelled by the user.
      waitForFile(path, 5, [done](std::optional<Json> image) { done(std::move(image), {}); });
    });
    connect(process, &QProcess::errorOccurred, this, [process, tool, done](QProcess::ProcessError error) {
      if (error != QProcess::FailedToStart) return;
      process->deleteLater();
      const QString why = QStringLiteral("无法启动 ") + tool + QStringLiteral("：") + process->errorString();
      logLine(QStringLiteral("[OCR] 截图工具失败: ") + why);
      done(std::nullopt, why);
    });
    process->start(command.first(), args);
    return;
  }
  logLine(QStringLiteral("[OCR] 没有可用的截图工具"));
  const QString why = tried.isEmpty() ? QStringLiteral("没有可用的截图工具")
                                      : QStringLiteral("没有可用的截图工具，请安装 ") + tried.join(QStringLiteral("、")) +
                                            QStringLiteral(" 之一");
  QTimer::singleShot(0, this, [done, why] { done(std::nullopt, why); });
}

void OcrManager::waitForFile(const QString& path, int attemptsLeft, std::function<void(std::optional<Json>)> done) {
  const QFileInfo info(path);
  if (info.exists() && info.size() > 0) {
    const QSize size = QImageReader(path).size();
    logLine(QStringLiteral("Captured image: %1 (%2x%3)").arg(path).arg(size.width()).arg(size.height()));
    done(Json{{"imagePath", path}, {"imageWidth", size.width()}, {"imageHeight", size.height()}, {"isTemp", true}});
    return;
  }
  if (attemptsLeft <= 0) {
    logLine(QStringLiteral("截图文件未生成，尝试从剪贴板读取图片..."));
    logLine(QStringLiteral("Captured image: %1 (nullxnull)").arg(path));
    done(std::nullopt);
    return;
  }
  QTimer::singleShot(500, this, [this, path, attemptsLeft, done] { waitForFile(path, attemptsLeft - 1, done); });
}
