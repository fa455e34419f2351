// Writes the application icon as a PNG, for installation beside the desktop entry.

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tolvane-icon SIZE FILE.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const int size = std::atoi(argv[1]);
  if (size < 16 || size > 1024) return 2;
  return tolvane::ui::qt::DrawAppIcon(size).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
