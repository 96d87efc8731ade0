#pragma once

#include <QString>

// Where the recognition services live: the service origins of the account
// service (the token path), the OCR service and the speech service; an empty
// base turns that client off.
struct RecognitionServices {
  QString apiBaseUrl;     // the maker's API: "/1.0/baidu/token"
  QString ocrBaseUrl;     // the OCR service: "/rest/2.0/ocr/v1/…"
  QString speechBaseUrl;  // the speech service: "/server_api"
  int tokenTimeoutMs = 15'000;
  int ocrTimeoutMs = 35'000;
  int speechTimeoutMs = 60'000;

  [[nodiscard]] static RecognitionServices fromOrigins();
};
