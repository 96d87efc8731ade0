#pragma once

#include <cmath>

#include "days_matter/special_event_card.h"

#include <QPointer>
#include <QWidget>

class Engine;
class OvAppBarActionButton;
class OvModalDialog;
class OvElidedLabel;
class QLabel;
class QHBoxLayout;

// The coloured banner of a special day's card, over its cover picture.
class SpecialEventHero final : public QWidget {
  Q_OBJECT

 public:
  SpecialEventHero(Engine& engine, QWidget* parent = nullptr);
  void setContent(const SpecialEventHeroContent& content);
  [[nodiscard]] const SpecialEventHeroContent& content() const { return _content; }
  // As tall as its lines: margins 22, the headline row, 14, the count line, 7, the footer.
  QSize sizeHint() const override { return {360, int(std::ceil(layout().height))}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  // Where the lines stand, from the top of the banner.
  struct Layout {
    double lineTop = 0;   // the count line (or the day's emoji)
    double baseline = 0;  // the count line's baseline, unscaled
    double lineHeight = 0;
    double footerTop = 0;
    double footerHeight = 0;
    double height = 0;
  };
  [[nodiscard]] Layout layout() const;
  Engine& _engine;
  SpecialEventHeroContent _content;
};

// A panel of information lines: icon, label, value right-aligned.
class SpecialEventInfoPanel final : public QWidget {
  Q_OBJECT

 public:
  SpecialEventInfoPanel(Engine& engine, QColor accent, QWidget* parent = nullptr);
  void setLines(QList<SpecialEventInfoLine> lines);
  void setAccent(QColor accent) { _accent = std::move(accent); }
  // A line whose label and value do not fit side by side puts the value, wrapped
  // if need be, on a row of its own under the label (the anniversary's panels).
  void setWrapsLongValues(bool wraps);
  [[nodiscard]] const QList<SpecialEventInfoLine>& lines() const { return _lines; }
  // The height of line `index` in a panel `width` wide.
  [[nodiscard]] double lineHeight(qsizetype index, double width) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  [[nodiscard]] bool fitsOneRow(const SpecialEventInfoLine& line, double rowWidth) const;
  [[nodiscard]] double totalHeight(double width) const;

  Engine& _engine;
  QColor _accent;
  QList<SpecialEventInfoLine> _lines;
  bool _wraps = false;
};

// A special day's card: the banner, the information panel and, for an
// anniversary, its milestones. It finds its event by id in the main store; an
// anniversary or countdown card reads it again on every change the store
// announces, a birthday card only when `reload` is called.
class SpecialEventCardView final : public QWidget {
  Q_OBJECT

 public:
  SpecialEventCardView(Engine& engine, QString eventId, QWidget* parent = nullptr);
  void reload();
  [[nodiscard]] const std::optional<SpecialEventCardContent>& content() const { return _content; }
  [[nodiscard]] SpecialEventHero* hero() const { return _hero; }
  [[nodiscard]] SpecialEventInfoPanel* info() const { return _info; }
  [[nodiscard]] SpecialEventInfoPanel* milestones() const { return _milestones; }

 Q_SIGNALS:
  void contentChanged();

 private:
  Engine& _engine;
  QString _eventId;
  std::optional<SpecialEventCardContent> _content;
  SpecialEventHero* _hero;
  SpecialEventInfoPanel* _info;
  SpecialEventInfoPanel* _milestones;
  QLabel* _notFound;
};

// The card with its title and the share, star, edit and delete buttons: in a
// dialog, or as a full page of a navigator, with a back arrow before the title.
class SpecialEventCardDialog final : public QWidget {
  Q_OBJECT

 public:
  enum class Form { dialog, page };
  SpecialEventCardDialog(Engine& engine, const QString& eventId, QWidget* parent = nullptr, Form form = Form::dialog);
  // Opens the dialog over the context's window; `onClosed` runs when it closes.
  static OvModalDialog* open(Engine& engine, QWidget* context, const QString& eventId,
                             std::function<void()> onClosed = {});
  // The card as a page to push onto a navigator.
  [[nodiscard]] static SpecialEventCardDialog* page(Engine& engine, const QString& eventId);
  [[nodiscard]] Form form() const { return _form; }

  [[nodiscard]] SpecialEventCardView* card() const { return _card; }
  [[nodiscard]] OvAppBarActionButton* shareButton() const { return _share; }
  [[nodiscard]] OvAppBarActionButton* starButton() const { return _star; }
  [[nodiscard]] OvAppBarActionButton* editButton() const { return _edit; }
  [[nodiscard]] OvAppBarActionButton* deleteButton() const { return _delete; }
  [[nodiscard]] QString titleText() const;

  void toggleStar();
  // Closes the dialog, then shares the special day from where the dialog was opened.
  void share();
  void deleteWithConfirmation();
  // The dialog bounds it to the window's room.
  QSize sizeHint() const override { return _form == Form::page ? QWidget::sizeHint() : QSize(400, 600); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void refreshHeader();
  void close();

  Engine& _engine;
  QString _eventId;
  Form _form;
  SpecialEventCardView* _card;
  OvElidedLabel* _title;
  QHBoxLayout* _headerRow = nullptr;
  OvAppBarActionButton* _share = nullptr;
  OvAppBarActionButton* _star = nullptr;
  OvAppBarActionButton* _edit = nullptr;
  OvAppBarActionButton* _delete = nullptr;
  bool _shownStarred = false;
  QPointer<QWidget> _openedFrom;
};
