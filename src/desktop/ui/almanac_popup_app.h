#pragma once

#include "desktop/almanac_popup_state.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class Engine;
class AlmanacPage;
class ImageThemeBackground;
class OvNavigator;

class QVariantAnimation;
namespace almanac_popup_detail {
class StatusBarSurface;
}
class OvTween;

// The round button of the popup's status bar: a glyph in a circle, a hover
// tint and a selected fill that change over 120 ms, and its tooltip after the
// pointer has rested on it for 600 ms.
class PopupBarButton final : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int tooltipDelayMs = 600;
  static constexpr int changeMs = 120;

  PopupBarButton(Engine& engine, QString icon, QString tooltip, int size = 32, int iconSize = 15,
                 QWidget* parent = nullptr);

  void setIcon(const QString& icon);
  [[nodiscard]] const QString& icon() const { return _icon; }
  void setTooltipText(const QString& text);
  [[nodiscard]] const QString& tooltipText() const { return _tooltip; }
  // Drawn as selected (the pinned pin).
  void setFilled(bool filled);
  [[nodiscard]] bool filled() const { return _filled; }
  // The shown tooltip, or none.
  [[nodiscard]] QLabel* shownTooltip() const { return _shownTooltip; }
  QSize sizeHint() const override { return {_size, _size}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void showTooltip();
  void removeTooltip();

  Engine& _engine;
  QString _icon;
  QString _tooltip;
  int _size;
  int _iconSize;
  bool _filled = false;
  bool _hovered = false;
  // How far the hover tint and the selected fill are in (0 … 1).
  OvTween* _hoverAmount = nullptr;
  OvTween* _fillAmount = nullptr;
  QTimer _tooltipTimer;
  QPointer<QLabel> _shownTooltip;
};

// The popup almanac window's screen: the calendar of the day in front, and a
// 44-high bar along the bottom with the pin, the navigation tabs into the main
// window and the settings button. Without day cards (pure calendar mode) the bar
// slides in only while the pointer is inside. The screen drives nothing itself:
// `AlmanacPopupState` decides, this draws and reports the pointer and focus.
class AlmanacPopupApp final : public QWidget, public PopupWindowSurface {
  Q_OBJECT

 public:
  static constexpr int statusBarHeight = 44;

  explicit AlmanacPopupApp(Engine& engine, QWidget* parent = nullptr);
  ~AlmanacPopupApp() override;

  [[nodiscard]] AlmanacPopupState& state() { return _state; }
  [[nodiscard]] QWidget* statusBar() const;
  // The blurred copy of the content behind the bar at its last paint (null
  // when nothing was blurred: no content yet, or an opaque bar).
  [[nodiscard]] QImage statusBarBackdrop() const;
  [[nodiscard]] AlmanacPage* almanacPage() const { return _page; }
  [[nodiscard]] const QList<PopupBarButton*>& tabButtons() const { return _tabButtons; }
  [[nodiscard]] PopupBarButton* pinButton() const { return _pin; }
  [[nodiscard]] PopupBarButton* settingsButton() const { return _settings; }
  [[nodiscard]] PopupBarButton* cardsButton() const { return _cards; }
  // Covers the almanac screen with the card editor; when it closes the main
  // window gets the cards. Does nothing while it is open.
  void openCardEditPage();
  [[nodiscard]] bool cardEditOpen() const { return _cardEditOpen; }
  // Whether the bar stands in view (always with cards; while hovered without).
  [[nodiscard]] bool statusBarRevealed() const;
  // How opaque the bar is drawn: it fades in and out (linearly) as it slides.
  [[nodiscard]] double statusBarOpacity() const { return _fadeValue; }

  // PopupWindowSurface
  void moveWindow(const QPointF& topLeft) override;
  [[nodiscard]] QPointF windowPosition() const override;
  void setWindowHeight(double height) override;
  [[nodiscard]] double windowHeight() const override;
  [[nodiscard]] bool windowVisible() const override;
  void setAlwaysOnTop(bool on) override;
  void hideWindow() override;
  void mountContent(std::function<void()> ready) override;
  void rebuild() override;
  void returnToToday() override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildStatusBar();
  [[nodiscard]] bool barHasFocus() const;
  void layoutChildren();
  void updateBar();

  Engine& _engine;
  AlmanacPopupState& _state;
  ImageThemeBackground* _background = nullptr;  // the image theme behind the navigator
  OvNavigator* _navigator = nullptr;  // the almanac screen, and the pages its cards push
  AlmanacPage* _page = nullptr;
  almanac_popup_detail::StatusBarSurface* _bar = nullptr;
  PopupBarButton* _pin = nullptr;
  PopupBarButton* _settings = nullptr;
  PopupBarButton* _cards = nullptr;
  bool _cardEditOpen = false;
  QList<PopupBarButton*> _tabButtons;
  QVariantAnimation* _reveal = nullptr;  // 0: hidden below the edge, 1: in view
  QVariantAnimation* _fade = nullptr;    // the bar's opacity over the same 200 ms, linear
  double _fadeValue = 0;
  double _revealValue = 0;
  QPointer<QWidget> _watchedWindow;
};
