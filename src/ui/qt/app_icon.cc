#include "ui/qt/app_icon.h"

#include <QApplication>
#include <QEvent>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QTimer>
#include <QTransform>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <optional>

namespace tolvane::ui::qt {

QImage DrawAppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything is laid out on a 64-unit grid and scaled.
  p.scale(size / 64.0, size / 64.0);

  QLinearGradient background(0, 0, 0, 64);
  background.setColorAt(0, QColor(0x1F, 0x5F, 0x7A));
  background.setColorAt(1, QColor(0x12, 0x3A, 0x4D));
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

  // The key: a ring for the bow, a shaft and two teeth, drawn diagonally. The icon is drawn just
  // after the window's first frame; the shapes are filled rather than stroked and the turn is
  // written out, which keeps the math library and Qt's stroker out of the window's start.
  constexpr qreal kHalfRoot2 = 0.70710678118654752440;  // cos 45° = sin 45°
  const QColor gold(0xF2, 0xC1, 0x4E);
  p.save();
  p.translate(22, 22);
  p.setTransform(QTransform(kHalfRoot2, kHalfRoot2, -kHalfRoot2, kHalfRoot2, 0, 0), true);
  QPainterPath key;
  key.addEllipse(QPointF(0, 0), 10, 10);
  key.addRect(QRectF(8, -3, 28, 6));
  key.addRect(QRectF(26, 3, 4, 6));
  key.addRect(QRectF(32, 3, 4, 8));
  QPainterPath hole;
  hole.addEllipse(QPointF(-2, 0), 4, 4);
  p.setBrush(gold);
  p.drawPath(key.subtracted(hole));
  p.restore();

  // The magnifier sits over the key's bit: a glass disc in a ring 4 wide, and a handle 6 wide
  // with round ends running out from the ring at 45°.
  const QPointF lens(42, 42);
  const QColor frame(0xEC, 0xF3, 0xF6);
  p.setBrush(QColor(255, 255, 255, 70));
  p.drawEllipse(lens, 10, 10);
  QPainterPath ring;  // odd-even filled: the band between the two circles
  ring.addEllipse(lens, 12, 12);
  ring.addEllipse(lens, 8, 8);
  p.setBrush(frame);
  p.drawPath(ring);
  const QPointF handleStart = lens + QPointF(8, 8);
  const QPointF handleEnd(53, 53);
  const QPointF across(-3 * kHalfRoot2, 3 * kHalfRoot2);  // half the width, square to the handle
  p.drawPolygon(QPolygonF(
      {handleStart + across, handleEnd + across, handleEnd - across, handleStart - across}));
  p.drawEllipse(handleStart, 3, 3);
  p.drawEllipse(handleEnd, 3, 3);
  return image;
}

namespace {

// The sizes a window manager takes for its title bars and task lists; the desktop's larger icons
// come from the installed theme. A larger one asked of the icon itself (the About box on a dense
// screen) is drawn then, at that size.
constexpr std::array kIconSizes = {16, 24, 32, 48, 64};

// Draws the icon's pixmaps the first time one is asked for, not when the icon is made: the main
// window sets its icon before its first frame, and the offscreen platform never asks for it.
// Everything is then answered by an ordinary QIcon holding every size, so that scaling and the
// disabled and selected looks are Qt's own.
class AppIconEngine : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    DrawnFor(qRound(std::max(rect.width(), rect.height()) * ratio))
        .paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Drawn().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return DrawnFor(std::max(size.width(), size.height())).pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return DrawnFor(std::max(size.width(), size.height())).pixmap(size / scale, scale, mode, state);
  }
  void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
    Drawn().addPixmap(pixmap, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    if (drawn_) return drawn_->availableSizes(mode, state);
    // What the drawn icon will hold: one pixmap per size, normal and off.
    QList<QSize> sizes;
    if (mode != QIcon::Normal || state != QIcon::Off) return sizes;
    for (int size : kIconSizes) sizes.append(QSize(size, size));
    return sizes;
  }
  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("TolvaneAppIconEngine"); }
  QIconEngine* clone() const override {
    auto* copy = new AppIconEngine;
    copy->drawn_ = drawn_;
    return copy;
  }

 private:
  QIcon& Drawn() {
    if (!drawn_) {
      drawn_.emplace();
      for (int size : kIconSizes) drawn_->addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    }
    return *drawn_;
  }

  // The drawn icon, holding a pixmap of `devicePixels` too when that is larger than every drawn
  // size, so that it is drawn sharp rather than scaled up.
  QIcon& DrawnFor(int devicePixels) {
    QIcon& icon = Drawn();
    // Sizes up to the largest drawn one, the usual case, ask the icon nothing more.
    if (devicePixels > kIconSizes.back() && devicePixels <= kMaxDrawn &&
        icon.actualSize(QSize(devicePixels, devicePixels)).width() < devicePixels) {
      icon.addPixmap(QPixmap::fromImage(DrawAppIcon(devicePixels)));
    }
    return icon;
  }

  // Beyond this the largest drawn pixmap is scaled: no screen asks for more of an icon.
  static constexpr int kMaxDrawn = 1024;

  std::optional<QIcon> drawn_;
};

// Watches the window's first expose; the icon is set from the event loop after it, when the
// expose's paint has been flushed.
class IconAfterExpose : public QObject {
 public:
  explicit IconAfterExpose(QWindow* window) : QObject(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      QTimer::singleShot(0, qApp, [] { QApplication::setWindowIcon(AppIcon()); });
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }
};

}  // namespace

QIcon AppIcon() {
  return QIcon(new AppIconEngine);
}

void SetAppIconAfterFirstFrame(QWidget* window) {
  QWindow* handle = window->windowHandle();
  if (handle == nullptr || handle->isExposed()) {
    QApplication::setWindowIcon(AppIcon());
    return;
  }
  handle->installEventFilter(new IconAfterExpose(handle));
}

}  // namespace tolvane::ui::qt
