#pragma once

#include "common/export/image_pdf_encoder.h"

#include <QByteArray>

// Stamps a PNG with a physical resolution of 300 dots per inch: any pHYs chunk is
// dropped and a new one follows IHDR. Everything else is copied as it is.
[[nodiscard]] ExportBytesResult withPngResolution(const QByteArray& png);
