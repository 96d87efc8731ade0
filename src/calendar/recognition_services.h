#pragma once

#include <QString>

// Where the recognition services live. Each base is a build setting
// (ORUVELIA_ACCOUNT_API_BASE_URL for the token path, ORUVELIA_OCR_API_BASE_URL,
// ORUVELIA_SPEECH_API_BASE_URL) that an environment variable of the same name
// overrides at run time; an empty base turns that client off.
struct RecognitionServices {
  QString apiBaseUrl;     // the maker's API: "/1.0/baidu/token"
  QString ocrBaseUrl;     // the OCR service: "/rest/2.0/ocr/v1/…"
  QString speechBaseUrl;  // the speech service: "/server_api"
  int tokenTimeoutMs = 15'000;
  int ocrTimeoutMs = 35'000;
  int speechTimeoutMs = 60'000;

  [[nodiscard]] static RecognitionServices fromBuild();
};
