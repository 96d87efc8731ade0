#pragma once

#include "common/linkified_url.h"
#include "common/text_style_spec.h"

#include <QLabel>

class Engine;

// Read-only, selectable text whose web addresses are links (in the theme's primary
// colour, underlined) that open in the browser.
class LinkifiedText final : public QLabel {
  Q_OBJECT

 public:
  LinkifiedText(Engine& engine, const QString& text, TextStyleSpec style = {}, QWidget* parent = nullptr);

  void setContent(const QString& text, TextStyleSpec style);
  [[nodiscard]] const QString& plainText() const { return _text; }
  [[nodiscard]] const QList<LinkifiedUrlMatch>& links() const { return _matches; }
  // Replaces the system browser (tests).
  void setOpener(LinkifiedUrl::Opener opener) { _opener = std::move(opener); }
  // What a tap on the link at `index` does.
  bool activateLink(int index);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  Engine& _engine;
  QString _text;
  TextStyleSpec _style;
  QList<LinkifiedUrlMatch> _matches;
  LinkifiedUrl::Opener _opener = LinkifiedUrl::systemOpener();
};
