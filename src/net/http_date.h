#pragma once

#include "time/date_time.h"

#include <QByteArrayView>

#include <optional>

namespace net {

// An HTTP-date (RFC 9110 §5.6.7) in any of its three forms: IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form
// ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994"),
// as a UTC value; none for any other text.
[[nodiscard]] std::optional<DateTime> parseHttpDate(QByteArrayView text);

}  // namespace net
