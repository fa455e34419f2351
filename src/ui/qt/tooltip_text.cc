#include "ui/qt/tooltip_text.h"

namespace tolvane::ui::qt {

QString WrappedTooltip(const QString& text, int width) {
  if (width <= 0 || text.size() <= width) return text;
  QString out;
  qsizetype start = 0;
  while (text.size() - start > width) {
    // The last space within the line's reach; none, and the line is cut at the width.
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '), start + width);
    const bool breakAtSpace = space > start;
    const qsizetype end = breakAtSpace ? space : start + width;
    out += text.mid(start, end - start);
    out += QLatin1Char('\n');
    start = breakAtSpace ? end + 1 : end;
  }
  out += text.mid(start);
  return out;
}

}  // namespace tolvane::ui::qt
