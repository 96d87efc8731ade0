#pragma once

#include "settings/cloud_sync_status_port.h"

#include <QColor>
#include <QRectF>

class QPainter;
struct ColorScheme;

// The cloud of the sync status: a cloud outline of the square's side in
// `color`, with the status badge at its lower right (allowed to overflow):
// a green check, a turning sync mark (`spinTurns` of a full turn), an "!" in
// the error colour, or a pause mark.
void paintCloudSyncStatusIcon(QPainter& painter, const QRectF& square, SyncStatusGlobal status, const QColor& color,
                              const ColorScheme& scheme, double spinTurns = 0);
