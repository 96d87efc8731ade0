#pragma once

#include "capture/ocr_table_result.h"
#include "utils/json.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class Engine;
class RecognitionClient;
struct PreparedOcrImage;
struct RecognitionServices;

// The one client of the OCR service (an engine service:
// `engine.get<OcrManager>()`). Images go to the service as the form field
// "image"; the access token comes from the maker's API ("type=ocr") and is
// cached in memory until it expires. Every answer arrives on a later turn of the
// event loop and never after `context` is gone (a null context: the manager).
// Failures are values: `error` holds a text fit to show the user.
//
//   ocr.recognizeTableImage(path, this, [](OcrManager::TableOutcome out) {
//     if (!out.error.isEmpty()) return showError(out.error);
//     if (!out.table) return showNothingFound();
//     use(out.table->rows);
//   });
//
// Service addresses: `RecognitionServices` (build settings with environment
// overrides); without them every call fails at once.
class OcrManager final : public QObject {
  Q_OBJECT

 public:
  explicit OcrManager(Engine& engine);
  ~OcrManager() override;

  struct TextOutcome {
    QString text;
    QString error;
  };
  struct TableOutcome {
    std::optional<OcrTableResult> table;  // none: no usable table in the picture
    QString error;
  };
  struct TokenOutcome {
    std::optional<QString> token;  // none: the service gave no token
    QString error;
  };

  // The picture as text for the assistant: a Markdown table when it holds one,
  // else its lines rebuilt from positioned fragments, else the basic
  // recogniser's lines. "" for a missing file. The prepared copy is removed.
  void recognizeImage(const QString& path, QObject* context, std::function<void(TextOutcome)> done);

  // The first table of the picture (timetable photos). Fails with
  // "OCR token获取失败", "选择的图片不存在", a preparation text or the service's
  // error; the prepared copy is removed on every path, the given file never touched.
  void recognizeTableImage(const QString& path, QObject* context, std::function<void(TableOutcome)> done);

  // The cached token, or a fresh one.
  void accessToken(QObject* context, std::function<void(TokenOutcome)> done);

  // Lets the user pick a screen region with the desktop's capture tool into a
  // private temporary PNG ("ai_ocr_capture_<ms>.png"), then waits up to 5 × 500 ms
  // for the file. Gives {"imagePath", "imageWidth", "imageHeight", "isTemp": true},
  // or nothing when no image appeared (the user cancelled); `error` says why
  // when no capture could run at all (no capture tool, one that does not start
  // or that crashes). The caller owns the file.
  using CaptureDone = std::function<void(std::optional<Json> image, QString error)>;
  void captureScreenImage(CaptureDone done);

  // The private folder (0700) of the captures, where the app's other temporary pictures go too.
  [[nodiscard]] QString privateTempDir();

  // The region-capture commands tried in order; the output path replaces "%1".
  QList<QStringList> captureCommands;

  // The services' addresses and time-outs (tests point them at a local server).
  [[nodiscard]] RecognitionServices& services();

 private:
  struct Run;
  void prepare(const QString& path, std::function<void(PreparedOcrImage)> done);
  void requestTable(const PreparedOcrImage& image, const QString& token, QObject* context,
                    std::function<void(TableOutcome)> done);
  void recognizeLines(const std::shared_ptr<Run>& run);
  void recognizeBasic(const std::shared_ptr<Run>& run);
  void waitForFile(const QString& path, int attemptsLeft, std::function<void(std::optional<Json>)> done);

  Engine& _engine;
  RecognitionClient* _client;
};
