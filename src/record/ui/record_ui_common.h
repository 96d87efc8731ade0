#pragma once

#include "common/search/text_search.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class Engine;
class QPainter;
class QWidget;
struct ColorScheme;

// What the record screens share: the tracker's colour and icon rules and a few
// painted pieces (icon tiles, pills) in the look of the app's cards.

// A tracker's colour: grey 0xFF9E9E9E for none.
[[nodiscard]] QColor recordTrackerColor(qint64 colorValue);
// A tracker's icon (Material name): the chart icon for none.
[[nodiscard]] QString recordTrackerIcon(qint64 iconCodePoint);

// The icon on a rounded square tinted with its colour.
void paintRecordIconTile(QPainter& p, const QRectF& rect, const QString& icon, const QColor& color, double radius,
                         double iconSize, double tint = 0.14);
// A rounded pill with its text centred, `marked` stretches of it in bold and
// underlined (a search's matches); returns its width.
double paintRecordPill(QPainter& p, QPointF topLeft, double height, const QString& text, const QFont& font,
                       const QColor& foreground, const QColor& background, double maxWidth = 1e9,
                       const QColor& border = QColor(), const QList<MatchRange>& marked = {});
[[nodiscard]] double recordTextWidth(const QFont& font, const QString& text);
// A short vertical bar in the primary colour and a muted title.
void paintRecordSectionTitle(QPainter& p, QPointF topLeft, const QString& title, const ColorScheme& s,
                             const QFont& font);

// The success toast of the record screens.
void showRecordToast(Engine& engine, QWidget* context, const QString& text, int ms = 2000);
// The same in the error style.
void showRecordError(Engine& engine, QWidget* context, const QString& text);
// The system's authentication before a locked tracker opens, unlocks or goes.
void authenticateRecord(Engine& engine, QWidget* context, const QString& reason, const QString& title,
                        std::function<void(bool)> done);

// The single-choice tag chooser of a tracker ("设置标签"): the known tags, and the
// current one first when it is not among them. `choose` gets the tag picked
// (empty for none), also a new one typed in when `chooseCreated` is set, and
// calls `done` once it is applied.
void showRecordTagPicker(Engine& engine, QWidget* context, const QStringList& knownTags, const QString& current,
                         bool chooseCreated,
                         std::function<void(const QString& tag, std::function<void()> done)> choose);
