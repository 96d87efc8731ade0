#include "ics/ics_file_import_service.h"

#include "engine/background.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "ics/format/ics_text.h"
#include "ics/ics_parser.h"
#include "utils/ics_import_folder.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

bool hostMissing(const CallResult& result) { return result.status == CallResult::Status::notImplemented; }

}  // namespace

IcsFileParse IcsFileImportService::readAndParse(const QString& path, const std::function<bool()>& stopped) {
  using Outcome = IcsFileParse::Outcome;
  // A copy the host made of a file opened from outside is read once: it goes
  // as soon as it has been read (or could not be).
  const auto removeCopy = qScopeGuard([&path] {
    if (ics_import_folder::holds(path)) QFile::remove(path);
  });
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {Outcome::readError, {}, file.errorString()};
    // Refused before it is read; a file that grows meanwhile is cut off at the limit.
    if (file.size() > ics::maxCalendarBytes) return {Outcome::readError, {}, ics::calendarTooLargeMessage()};
    const QByteArray bytes = file.read(ics::maxCalendarBytes + 1);
    if (file.error() != QFileDevice::NoError) return {Outcome::readError, {}, file.errorString()};
    if (bytes.size() > ics::maxCalendarBytes) return {Outcome::readError, {}, ics::calendarTooLargeMessage()};
    return {Outcome::events, IcsParser::parse(ics::decodeBytes(bytes), std::nullopt, std::nullopt, nullptr, stopped), {}};
  } catch (const IcsParseException& e) {
    return {Outcome::parseError, {}, e.message};
  } catch (const std::exception& e) {
    return {Outcome::failure, {}, QString::fromUtf8(e.what())};
  }
}

IcsFileImportService::IcsFileImportService(Engine& engine) : _engine(engine) {}

void IcsFileImportService::setOpenHandler(OpenHandler handler) {
  _engine.channel(channelName)
      .setMethodCallHandler([handler = std::move(handler)](const QString& method, const Json& args, Reply reply) {
        if (method != QLatin1String("openIcsFile")) {
          reply(CallResult::success(nullptr));
          return;
        }
        const auto request = IcsFileImportRequest::fromChannelValue(args);
        if (!request || !handler) {
          reply(CallResult::success(true));
          return;
        }
        handler(*request, [reply] { reply(CallResult::success(true)); });
      });
}

void IcsFileImportService::takePendingImport(TakeCallback done) {
  _engine.channel(channelName)
      .invokeMethod(QStringLiteral("takePendingIcsFile"), nullptr, [done = std::move(done)](const CallResult& result) {
        if (hostMissing(result)) done(std::nullopt, std::nullopt);
        else if (!result.ok()) done(std::nullopt, result.error);
        else done(IcsFileImportRequest::fromChannelValue(result.value), std::nullopt);
      });
}

void IcsFileImportService::clearNativePending(const IcsFileImportRequest& request, ErrorCallback done) {
  _engine.channel(channelName)
      .invokeMethod(QStringLiteral("clearPendingIcsFile"), Json{{"path", request.path}},
                    [done = std::move(done)](const CallResult& result) {
                      if (!done) return;
                      done(result.ok() || hostMissing(result) ? std::nullopt : std::optional<QString>(result.error));
                    });
}

void IcsFileImportService::showImportDialog(std::shared_ptr<IcsImportScreen> screen, const IcsFileImportRequest& request,
                                            std::function<void()> done) {
  const auto finish = [done] {
    if (done) done();
  };
  if (!QFileInfo(request.path).isFile()) {
    screen->showToast(IcsImportScreen::Toast::error, missingFileMessage);
    finish();
    return;
  }
  QObject* context = screen->context();
  if (!context) return;  // the screen has closed
  screen->showLoading(parsingMessage);
  // Reading and parsing both happen on the worker: a large file never stalls the window.
  IcsParseStop stop(context);
  runInBackground(
      context, [path = request.path, stopped = stop.flag()] { return readAndParse(path, stopped); },
      [screen, finish, stop](IcsFileParse parsed) mutable {
        stop.release();
        screen->hideLoading();
        switch (parsed.outcome) {
          case IcsFileParse::Outcome::events:
            if (parsed.events.isEmpty()) {
              screen->showToast(IcsImportScreen::Toast::info, noEventsMessage);
              finish();
            } else {
              screen->openEventImport(parsed.events, finish);
            }
            return;
          case IcsFileParse::Outcome::parseError:
            screen->showToast(IcsImportScreen::Toast::error, parseFailedPrefix + parsed.message);
            break;
          case IcsFileParse::Outcome::readError:
            screen->showToast(IcsImportScreen::Toast::error, readFailedPrefix + parsed.message);
            break;
          case IcsFileParse::Outcome::failure:
            logLine(QStringLiteral("ICS文件导入失败: ") + parsed.message + QStringLiteral("\n"));
            screen->showToast(IcsImportScreen::Toast::error, unknownFailureMessage);
            break;
        }
        finish();
      });
}
