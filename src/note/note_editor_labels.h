#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// The texts of the note editor's status bar and menus.
namespace NoteEditorLabels {

inline constexpr int characterLimit = 3000;
inline constexpr int warningThreshold = 2700;

enum class CountTone { normal, warning, over };

// "<n> 字", "<n>/3000 字" in full screen; the mobile form "<n>字", "<n>/3000字" from 2700.
[[nodiscard]] QString wordCountText(int count, bool fullScreen, bool mobile);
[[nodiscard]] CountTone wordCountTone(int count);
// "刚刚保存", "<s>秒前保存", "<m>分钟前保存", "<h>小时前保存", else "<M>月<D>日 <HH>:<mm>"; "未保存" without a time.
[[nodiscard]] QString saveTimeLabel(const std::optional<DateTime>& savedAt, const DateTime& now);
// "上次编辑：<Y>年<M>月<D>日 <HH>:<mm>", "尚未保存" without a time.
[[nodiscard]] QString lastEditedLabel(const std::optional<DateTime>& savedAt);

// The time stamp the status bar inserts: "<Y>年<M>月<D>日 农历<月>月<日> 周<X> <HH>:<mm>".
[[nodiscard]] QString currentTimeStamp(const DateTime& localNow);
// A day with its lunar date and weekday: "<Y>年<M>月<D>日 农历<月>月<日> 周<X>".
[[nodiscard]] QString dayWithLunar(int year, int month, int day);

// The toolbar's font sizes; "14" is the body size and means no size attribute.
[[nodiscard]] const QStringList& fontSizes();
// The font-size label of a selection's "size" value: none gives "14", a number
// its decimal text, a text the number its digits form; anything else "14".
[[nodiscard]] QString fontSizeLabel(const Json* size);
// The icon of a block's "align" value: center, right and justify have their own;
// anything else is left.
[[nodiscard]] QString alignmentIcon(const QString& align);
// A colour attribute ("#" and 6 or 8 hex digits; 6 are opaque); none otherwise.
[[nodiscard]] std::optional<QColor> attributeColor(const Json* value);
// How the toolbar stores a picked colour: "#" and the ARGB hex without its alpha digits.
[[nodiscard]] QString colorAttributeText(const QColor& color);

}  // namespace NoteEditorLabels
