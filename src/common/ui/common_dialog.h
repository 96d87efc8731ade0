#pragma once

#include <QDialog>
#include <QMargins>
#include <QColor>
#include <QPixmap>
#include <QPolygonF>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class Engine;
struct ColorScheme;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class OvButton;

// A modal dialog drawn over its window: a dimmed barrier covering the window and a
// rounded card in its middle. A click on the barrier or Escape closes it with no
// result (unless it is made non-dismissible); contents close it with `closeWith`.
// Opened with open(), never exec(). Where nothing composites translucent windows
// (X11 without a compositing manager) it paints a picture of the window under the
// barrier instead of leaving it to show through.
class OvModalDialog final : public QDialog {
  Q_OBJECT

 public:
  using Done = std::function<void(std::optional<QVariant>)>;

  OvModalDialog(Engine& engine, QWidget* context, QWidget* card, Done done);
  // The card property of the height a card is asked for (CommonDialog::show's
  // height): taken where the window has room, else the room within the insets.
  static constexpr const char* kAskedHeight = "ovAskedHeight";
  // The same for the width it is asked for (CommonDialog::show's width).
  static constexpr const char* kAskedWidth = "ovAskedWidth";

  // The dialog that holds `widget`, if any.
  static OvModalDialog* of(QWidget* widget);
  // The window a dialog opened from `context` stands over: `context`'s own,
  // or for a popup the window the popup came from (a popup closes when a
  // modal dialog shows, and would take a dialog it owned along).
  static QWidget* ownerWindow(QWidget* context);

  void closeWith(std::optional<QVariant> result);
  void setDismissible(bool dismissible) { _dismissible = dismissible; }
  // Escape or a click beside runs `handler` instead of closing (a form that asks
  // before it drops what was typed, and closes the dialog itself).
  void setDismissHandler(std::function<void()> handler) { _dismissHandler = std::move(handler); }
  void setBarrierColor(const QColor& color) { _barrier = color; }
  [[nodiscard]] QColor barrierColor() const { return _barrier; }
  // Outer bounds of the card: insets from the window and a maximum size.
  void setCardBounds(QMargins insets, QSize maximum);
  // A page of its own: the card takes the whole window and keeps to it while the
  // window is resized.
  void fillWindow();
  // A bottom sheet: the card stands on the window's bottom edge instead of in the middle.
  void setCardAtBottom(bool atBottom) { _cardAtBottom = atBottom; }
  // A popover: the card beside a point of the screen (to its right, else its
  // left), its top at the point's height, kept inside the window.
  void setCardAnchor(std::optional<QPoint> globalPoint) {
    _cardAnchor = globalPoint;
    placeCard();
  }
  // How an anchored card stands: the side it tries first, its top shifted by `dy`
  // below the anchor's height, and an arrow of `arrow` px (none at 0) in `arrowColor`
  // from its edge towards the anchor.
  struct CardAnchorStyle {
    bool leftFirst = false;
    int dy = 0;
    int arrow = 0;
    QColor arrowColor;
  };
  void setCardAnchorStyle(const CardAnchorStyle& style) {
    _anchorStyle = style;
    placeCard();
  }
  // The arrow of an anchored card as painted (dialog coordinates), empty without one.
  [[nodiscard]] QPolygonF cardArrow() const;
  // The card's height stays within this share of the window's height.
  void setCardMaxHeightFraction(std::optional<double> fraction) {
    _cardMaxHeightFraction = fraction;
    placeCard();
  }
  // The card where this function puts it (dialog coordinates), given the dialog's
  // size and the card's wanted size, instead of centred or beside an anchor.
  void setCardPlacement(std::function<QRect(const QSize& area, const QSize& card)> place) {
    _cardPlacement = std::move(place);
    placeCard();
  }
  // The card comes in by fading in while it grows from 97 % over `ms`
  // (ease-out cubic) when animations are on; 0, the default: at once.
  void setOpenTransition(int ms) { _openTransitionMs = ms; }
  // A soft shadow under the card, painted by the dialog around the card's
  // rounded shape (a card cannot paint beyond its own edges).
  struct CardShadow {
    double radius = 0;
    QColor color;
    double offsetY = 0;
    double blur = 0;
  };
  void setCardShadow(std::optional<CardShadow> shadow) {
    _cardShadow = std::move(shadow);
    update();
  }
  [[nodiscard]] const std::optional<CardShadow>& cardShadow() const { return _cardShadow; }
  // A card whose content grows or shrinks (a message shown under its fields)
  // takes its new height over `ms` when animations are on; 0, the default: at
  // once. A resized window always places the card at once.
  void setCardResizeTransition(int ms) { _resizeTransitionMs = ms; }
  [[nodiscard]] bool cardResizing() const { return _resizeAnimation.state() == QAbstractAnimation::Running; }
  // The card's picture while it comes in, else null.
  [[nodiscard]] QWidget* entrance() const { return _entrance; }
  [[nodiscard]] QWidget* card() const { return _card; }
  [[nodiscard]] bool isDismissible() const { return _dismissible; }
  // An editor: Escape or a click beside the card first asks "放弃编辑？" when something
  // would be lost (a text field holds other text than when the dialog opened, or
  // `changed` says so) and closes at once when nothing would be.
  void guardDraft(std::function<bool()> changed = {});
  // Whether dismissing now would lose what was typed.
  [[nodiscard]] bool draftWouldBeLost() const;
  // Escape or a click beside: closes, or asks first for a guarded draft.
  void dismiss();

  void open() override;
  void reject() override;
  // Enter in a text field belongs to the field: only a button made the default answers
  // it, never the first push button Qt would choose by itself.
  void setVisible(bool visible) override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void followWindow();
  // `follow`: the card's content changed its size, which may be animated.
  void placeCard(bool follow = false);
  [[nodiscard]] QStringList typedTexts() const;
  void askBeforeDiscarding();
  void takeSnapshot();
  void queueSnapshot();
  void followRepaint();
  void playEntrance();

  Engine& _engine;
  QPointer<QWidget> _window;
  QWidget* _card;
  Done _done;
  bool _dismissible = true;
  std::function<void()> _dismissHandler;
  bool _finished = false;
  bool _cardAtBottom = false;
  std::optional<QPoint> _cardAnchor;
  CardAnchorStyle _anchorStyle;
  std::optional<CardShadow> _cardShadow;
  bool _composited = true;
  bool _snapshotQueued = false;
  QTimer _repaintSnapshot;
  QPixmap _beneath;  // the window as it looks, when nothing composites
  QColor _barrier;
  int _openTransitionMs = 0;
  QPointer<QWidget> _entrance;
  int _resizeTransitionMs = 0;
  QVariantAnimation _resizeAnimation;
  bool _draftGuarded = false;
  bool _askingToDiscard = false;
  std::function<bool()> _draftChanged;
  QStringList _openedTexts;  // the texts of the guarded draft as it opened
  QMargins _cardInsets{24, 24, 24, 24};
  QSize _cardMax{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  std::optional<double> _cardMaxHeightFraction;
  std::function<QRect(const QSize&, const QSize&)> _cardPlacement;
  QPointer<QWidget> _returnPressedOn;  // the control focused when Return went down
};

// The rounded card of a dialog (surface colour, radius 16).
class OvDialogCard final : public QWidget {
  Q_OBJECT

 public:
  OvDialogCard(Engine& engine, double radius = 16, QWidget* parent = nullptr);
  [[nodiscard]] double radius() const { return _radius; }
  // A colour role of the scheme instead of the surface (read at each paint, so it follows the theme).
  void setFill(std::function<QColor(const ColorScheme&)> fill) {
    _fill = std::move(fill);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  double _radius;
  std::function<QColor(const ColorScheme&)> _fill;
};

// The app's one way of opening its small modal dialogs.
class CommonDialog final {
 public:
  struct ShowOptions {
    QString titleText;
    QWidget* title = nullptr;  // replaces titleText (and the help icon)
    double titlePadding = 20;
    QString helpUrl;
    std::optional<int> width;   // the card's width, narrower only where the window leaves less room
    std::optional<int> height;
    std::optional<int> maxHeight;  // the card's own height up to this (where `height` asks a fixed one)
    QWidget* bottom = nullptr;
    std::function<QColor(const ColorScheme&)> fill;  // none: the surface colour
    double radius = 16;
    QMargins padding{20, 20, 20, 20};  // between the card's edge and its title and content
  };

  static OvModalDialog* show(Engine& engine, QWidget* context, QWidget* content, const ShowOptions& options,
                             OvModalDialog::Done done = {});
  static OvModalDialog* showForm(Engine& engine, QWidget* context, const QString& title, QWidget* content,
                                 OvModalDialog::Done done = {});
  // `done(true)` only for "删除"; false for "取消", Escape or a click outside.
  static OvModalDialog* confirmDelete(Engine& engine, QWidget* context, const QString& message, const QString& title,
                                      std::function<void(bool)> done);
  // The entered text without surrounding blanks, or none when cancelled.
  static OvModalDialog* textInput(Engine& engine, QWidget* context, const QString& initialValue, const QString& label,
                                  const QString& title, std::function<void(std::optional<QString>)> done,
                                  const QString& confirmText = QStringLiteral("保存"),
                                  std::optional<int> maxLength = std::nullopt);
};

// The standard delete confirmation: a bin tile and the title, the message, "取消" and "删除".
class DeleteConfirmDialog final : public QWidget {
  Q_OBJECT

 public:
  DeleteConfirmDialog(Engine& engine, const QString& title, const QString& message, QWidget* parent = nullptr);
  // The same with `content` (a form) in place of the message.
  DeleteConfirmDialog(Engine& engine, const QString& title, QWidget* content, QWidget* parent = nullptr);
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }
  [[nodiscard]] OvButton* deleteButton() const { return _delete; }

 private:
  OvButton* _cancel;
  OvButton* _delete;
};

// The one-line prompt of `textInput`: the field under its label (none when the label is
// empty: the caller gives a hint instead), "取消" and the confirm button.
class OvTextInputForm final : public QWidget {
  Q_OBJECT

 public:
  OvTextInputForm(Engine& engine, const QString& initialValue, const QString& label, const QString& confirmText,
                  std::optional<int> maxLength, QWidget* parent = nullptr);
  [[nodiscard]] QLineEdit* field() const { return _field; }
  [[nodiscard]] QLabel* errorLabel() const { return _error; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  // The "n/max" under the field, shown with a maximum length.
  [[nodiscard]] QLabel* counterLabel() const { return _counter; }
  // A blank entry closes the form with the empty text instead of being refused.
  void setAllowsEmpty(bool allows) { _allowsEmpty = allows; }
  void submit();

 private:
  QLineEdit* _field;
  QLabel* _error;
  QLabel* _counter = nullptr;
  OvButton* _confirm;
  bool _allowsEmpty = false;
};
