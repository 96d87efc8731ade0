#include "record/ui/record_ui_common.h"

#include "app/theme/color_scheme.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/material_icon.h"
#include "engine/engine.h"
#include "picker/ui/tag_picker.h"
#include "record/record_templates.h"
#include "user/ui/auth_helper.h"
#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QColor recordTrackerColor(qint64 colorValue) {
  return QColor::fromRgba(quint32(colorValue == 0 ? kRecordDefaultColor : quint32(colorValue)));
}

QString recordTrackerIcon(qint64 iconCodePoint) {
  return resolveRecordIconData(iconCodePoint == 0 ? kRecordDefaultIconCodePoint : iconCodePoint);
}

void paintRecordIconTile(QPainter& p, const QRectF& rect, const QString& icon, const QColor& color, double radius,
                         double iconSize, double tint) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(color, tint));
  p.drawRoundedRect(rect, radius, radius);
  paintMaterialIcon(p, icon, rect, iconSize, color);
  p.restore();
}

double recordTextWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

double paintRecordPill(QPainter& p, QPointF topLeft, double height, const QString& text, const QFont& font,
                       const QColor& foreground, const QColor& background, double maxWidth, const QColor& border,
                       const QList<MatchRange>& marked) {
  const double pad = height * 0.45;
  const double textWidth = marked.isEmpty() ? recordTextWidth(font, text) : searchHighlightedWidth(text, marked, font);
  const double width = std::min(maxWidth, std::ceil(textWidth) + 2 * pad + 2);
  const QRectF r(topLeft, QSizeF(width, height));
  p.save();
  p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
  p.setBrush(background);
  p.drawRoundedRect(r, height / 2, height / 2);
  const QRectF inner = r.adjusted(pad - 1, 0, -pad + 1, 0);
  if (marked.isEmpty()) {
    p.setFont(font);
    p.setPen(foreground);
    p.drawText(inner, Qt::AlignCenter, QFontMetricsF(font).elidedText(text, Qt::ElideRight, inner.width()));
  } else {
    const double shown = std::min(inner.width(), textWidth);
    paintSearchHighlightedLine(p, QRectF(inner.center().x() - shown / 2, inner.top(), shown + 0.5, inner.height()), text,
                               marked, font, foreground);
  }
  p.restore();
  return width;
}

void paintRecordSectionTitle(QPainter& p, QPointF topLeft, const QString& title, const ColorScheme& s,
                             const QFont& font) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(s.primary);
  p.drawRoundedRect(QRectF(topLeft.x(), topLeft.y() + 3, 3, 14), 1.5, 1.5);
  p.setFont(font);
  p.setPen(colorops::at(s.onSurface, 0.6));
  p.drawText(QRectF(topLeft.x() + 10, topLeft.y(), 600, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
  p.restore();
}

void showRecordToast(Engine& engine, QWidget* context, const QString& text, int ms) {
  engine.get<AdaptiveOperationFeedback>().show(context, text, AdaptiveOperationFeedbackType::success, ms);
}

void showRecordError(Engine& engine, QWidget* context, const QString& text) {
  engine.get<AdaptiveOperationFeedback>().error(context, text);
}

void authenticateRecord(Engine& engine, QWidget* context, const QString& reason, const QString& title,
                        std::function<void(bool)> done) {
  AuthHelper::authenticate(engine, context, reason, title, std::move(done));
}

void showRecordTagPicker(Engine& engine, QWidget* context, const QStringList& knownTags, const QString& current,
                         bool chooseCreated,
                         std::function<void(const QString& tag, std::function<void()> done)> choose) {
  std::vector<TagItemPtr> items;
  if (!current.isEmpty() && !knownTags.contains(current)) {
    TagItemOptions o;
    o.count = 1;
    o.select = true;
    items.push_back(std::make_shared<TagItem>(current, o));
  }
  for (const QString& t : knownTags) {
    TagItemOptions o;
    o.count = 1;
    items.push_back(std::make_shared<TagItem>(t, o));
  }
  TagPickerModel::Config config;
  config.title = QStringLiteral("设置标签");
  config.hintText = QStringLiteral("搜索或创建标签");
  if (!current.isEmpty()) config.initSelect = QStringList{current};
  TagPickerModel::Callbacks callbacks;
  callbacks.onSelect = [choose](const QStringList& names, TagPickerModel::Done done) {
    choose(names.isEmpty() ? QString() : names.first(), [done] {
      if (done) done();
    });
  };
  callbacks.onCreate = [choose, chooseCreated](const QString& name, std::function<void(bool)> accepted) {
    if (chooseCreated) choose(name, [] {});
    accepted(true);
  };
  TagPicker::show(engine, context, items, config, callbacks);
}
