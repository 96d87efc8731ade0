#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>

class Engine;

// What the main window shows from its first frame until start-up is done: the
// logo in an orbit of arcs and dots, the name and the slogan on a soft gradient.
// It hands over (`onReady`, once) when start-up has settled, never before the
// minimum display time; it waits for the start-up for as long as that runs.
class AppSplashWrapper final : public QWidget {
  Q_OBJECT

 public:
  // Calls its argument when the start-up has settled, whichever way.
  using Initialization = std::function<void(std::function<void()> settled)>;

  struct Options {
    Initialization initialization;
    int minDisplayDurationMs = 360;
    QString logoAsset = QStringLiteral(":/assets/images/logo_transparent.png");
    QString slogan = QStringLiteral("zavuvu，vuvozu");
    QColor lightBackground = QColor(0xFFF7FBFFu);
    QColor darkBackground = QColor(0xFF131A29u);
    double contentOffsetY = -56;
    std::function<void()> onReady;
  };

  AppSplashWrapper(Engine& engine, Options options, QWidget* parent = nullptr);

  [[nodiscard]] bool isDark() const;
  [[nodiscard]] bool readyCalled() const { return _readyCalled; }

  static inline const QColor brandBlue = QColor(0xFF1677F2u);
  static inline const QColor accentOrange = QColor(0xFFFFA126u);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void startInit();
  void handOver();

  Engine& _engine;
  Options _options;
  QElapsedTimer _start;
  QImage _logo;
  QImage _scaledLogo;
  bool _settled = false;
  bool _readyCalled = false;
};
