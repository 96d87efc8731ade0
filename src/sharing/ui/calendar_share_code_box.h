#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>

class Engine;
class QPainter;
class QRectF;
class QTimer;
struct QrCodeModules;

// The symbol of a scannable code (its three finder squares and two modules) in
// the square `area`: the box's placeholder, and the code's mark beside a title.
void paintShareCodeSymbol(QPainter& p, const QRectF& area, const QColor& color);

// The framed white square of a scannable code, white in both themes: a spinner
// while the code loads, the code, or a placeholder symbol.
class CalendarShareCodeBox final : public QWidget {
  Q_OBJECT

 public:
  CalendarShareCodeBox(Engine& engine, int codeSize, QWidget* parent = nullptr);
  ~CalendarShareCodeBox() override;

  void setLoading(bool loading);
  void setImage(const QImage& image);
  // The code of `text`, drawn module by module; the placeholder when it cannot be made.
  void setCodeText(const QByteArray& text);
  [[nodiscard]] bool showsCode() const;
  [[nodiscard]] bool loading() const { return _loading; }
  QSize sizeHint() const override { return {_codeSize + 24 + 16, _codeSize + 24 + 16}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  int _codeSize;
  bool _loading = false;
  QImage _image;
  std::unique_ptr<QrCodeModules> _modules;
  int _spin = 0;
  QTimer* _timer;
};
