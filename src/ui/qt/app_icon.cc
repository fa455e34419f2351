#include "ui/qt/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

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

  // The key: a ring for the bow, a shaft and two teeth, drawn diagonally.
  const QColor gold(0xF2, 0xC1, 0x4E);
  p.save();
  p.translate(22, 22);
  p.rotate(45);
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

  // The magnifier sits over the key's bit: a glass ring and a handle.
  const QPointF lens(42, 42);
  p.setBrush(QColor(255, 255, 255, 70));
  p.setPen(QPen(QColor(0xEC, 0xF3, 0xF6), 4));
  p.drawEllipse(lens, 10, 10);
  p.setPen(QPen(QColor(0xEC, 0xF3, 0xF6), 6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(lens + QPointF(8, 8), QPointF(53, 53));
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
  return icon;
}

}  // namespace tolvane::ui::qt
