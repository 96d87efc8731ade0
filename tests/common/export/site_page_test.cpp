// The addresses of the product site's pages.

#include "common/export/site_qr_code.h"

#include <gtest/gtest.h>

namespace {

// A site address set without its closing "/" led to "https://site.testagreement.html".
TEST(ProductSitePage, JoinsThePageWithOneSlashEitherWay) {
  const struct {
    const char* address;
    const char* page;
    const char* expected;
  } cases[] = {
      {"https://site.test/", "agreement.html", "https://site.test/agreement.html"},
      {"https://site.test", "agreement.html", "https://site.test/agreement.html"},
      {"https://site.test/app/", "privacy.html", "https://site.test/app/privacy.html"},
      {"https://site.test/app", "privacy.html", "https://site.test/app/privacy.html"},
      {"https://site.test", "wechat", "https://site.test/wechat"},
      {"", "agreement.html", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(productSitePage(QString::fromUtf8(c.address), QString::fromUtf8(c.page)), QString::fromUtf8(c.expected)) << c.address;
}

}  // namespace
