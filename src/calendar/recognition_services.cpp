#include "calendar/recognition_services.h"
#include "build_settings.h"

namespace {

QString buildSettingOrEnvironment(const char* name, const char* built) {
  if (qEnvironmentVariableIsSet(name)) return qEnvironmentVariable(name);
  return QString::fromUtf8(built);
}

}  // namespace

RecognitionServices RecognitionServices::fromBuild() {
  RecognitionServices s;
  s.apiBaseUrl = buildSettingOrEnvironment("ORUVELIA_ACCOUNT_API_BASE_URL", ORUVELIA_ACCOUNT_API_BASE_URL);
  s.ocrBaseUrl = buildSettingOrEnvironment("ORUVELIA_OCR_API_BASE_URL", ORUVELIA_OCR_API_BASE_URL);
  s.speechBaseUrl = buildSettingOrEnvironment("ORUVELIA_SPEECH_API_BASE_URL", ORUVELIA_SPEECH_API_BASE_URL);
  return s;
}
