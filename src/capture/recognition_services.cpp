#include "capture/recognition_services.h"

#include "net/service_origins.h"

RecognitionServices RecognitionServices::fromOrigins() {
  RecognitionServices s;
  s.apiBaseUrl = net::serviceOrigin(net::Service::account).origin;
  s.ocrBaseUrl = net::serviceOrigin(net::Service::ocr).origin;
  s.speechBaseUrl = net::serviceOrigin(net::Service::speech).origin;
  return s;
}
