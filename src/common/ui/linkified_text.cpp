#include "common/ui/linkified_text.h"

#include "app/theme/theme_provider.h"
#include "engine/engine.h"

#include <QEvent>

namespace {

QString cssColor(const QColor& c) { return c.name(QColor::HexArgb); }

}  // namespace

LinkifiedText::LinkifiedText(Engine& engine, const QString& text, TextStyleSpec style, QWidget* parent)
    : QLabel(parent), _engine(engine) {
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextBrowserInteraction);  // selectable; links clickable with the hand cursor
  setOpenExternalLinks(false);
  connect(this, &QLabel::linkActivated, this, [this](const QString& href) { activateLink(href.mid(1).toInt()); });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, &LinkifiedText::rebuild);
  setContent(text, std::move(style));
}

void LinkifiedText::setContent(const QString& text, TextStyleSpec style) {
  _text = text;
  _style = std::move(style);
  rebuild();
}

bool LinkifiedText::activateLink(int index) {
  if (index < 0 || index >= _matches.size()) return false;
  return LinkifiedUrl::open(_matches[index].url, _opener);
}

void LinkifiedText::rebuild() {
  if (_style.font) setFont(*_style.font);
  const QColor base = _style.color.value_or(palette().color(QPalette::WindowText));
  const QColor link = _engine.get<ThemeProvider>().scheme().primary;
  QString decoration;
  if (_style.underline) decoration += QStringLiteral(" underline");
  if (_style.lineThrough) decoration += QStringLiteral(" line-through");
  const QString baseCss = QStringLiteral("color:%1;text-decoration:%2;")
                              .arg(cssColor(base), decoration.isEmpty() ? QStringLiteral("none") : decoration);

  _matches = LinkifiedUrl::all(_text);
  QString html = QStringLiteral("<span style=\"white-space:pre-wrap;%1\">").arg(baseCss);
  qsizetype previousEnd = 0;
  for (int i = 0; i < _matches.size(); ++i) {
    const auto& match = _matches[i];
    html += _text.mid(previousEnd, match.start - previousEnd).toHtmlEscaped();
    // Links are found again by index, so no address goes through href parsing.
    html += QStringLiteral("<a href=\"#%1\" style=\"color:%2;text-decoration:underline;\">%3</a>")
                .arg(QString::number(i), cssColor(link), match.url.toHtmlEscaped());
    previousEnd = match.end;
  }
  html += _text.mid(previousEnd).toHtmlEscaped() + QStringLiteral("</span>");
  setText(html);
  setAccessibleName(_text);
}

void LinkifiedText::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) rebuild();
}
