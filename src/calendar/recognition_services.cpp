#include "calendar/recognition_services.h"

#ifndef ORUVELIA_ACCOUNT_API_BASE_URL
#define ORUVELIA_ACCOUNT_API_BASE_URL ""
#endif
#ifndef ORUVELIA_OCR_API_BASE_URL
#define ORUVELIA_OCR_API_BASE_URL ""
#endif
#ifndef ORUVELIA_SPEECH_API_BASE_URL
#define ORUVELIA_SPEECH_API_BASE_URL ""
#endif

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
