#pragma once

#include "net/http_client.h"

#include <QUrl>

// What a browser does with the Google consent page of a loopback sign-in:
// follows its redirect back to the app's listener.
inline void followGoogleConsent(net::HttpClient& http, const QUrl& consent) {
  net::HttpRequest page;
  page.url = consent;
  http.send(page, nullptr, [&http](net::HttpResponse answer) {
    net::HttpRequest back;
    back.url = QUrl(QString::fromUtf8(answer.header("Location")));
    http.send(back, nullptr, [](net::HttpResponse) {});
  });
}
