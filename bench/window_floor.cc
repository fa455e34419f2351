// The toolkit's floor for the window: the smallest Qt Widgets program that shows what the main
// window shows on the simulated key (a menu bar, four tabs of two-column lists with their rows,
// a status line), with none of the window's own code. The rows come from a file of
// `tolvane report --demo --json`; window_first_frame.py runs it beside tolvane-window.
//
//   window_floor REPORT.json

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Column {
  const char* title;
  int tenths;
};

struct Tab {
  const char* listId;
  const char* caption;
  std::vector<Column> columns;
};

const std::vector<Column> kItemValue = {{"Item", 3}, {"Value", 7}};
const Tab kTabs[] = {
    {"1001", "Hardware info", kItemValue},
    {"1002", "FIDO2 Certification", kItemValue},
    {"1004", "U2F Certification", kItemValue},
    {"1003",
     "Security Key info",
     {{"Tag", 1}, {"Length", 1}, {"Value", 2}, {"Tag Definition", 2}, {"Value Definition", 5}}},
};

// Column widths in tenths of the list's width, shared out when they add up to more.
class ListView : public QTableView {
 public:
  ListView(std::vector<Column> columns, QWidget* parent)
      : QTableView(parent), columns_(std::move(columns)) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QTableView::resizeEvent(event);
    int total = 0;
    for (const Column& column : columns_) total += column.tenths;
    const int width = viewport()->width();
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
      const int tenths = columns_[i].tenths;
      setColumnWidth(i, total > 10 ? width * tenths / total : width / 10 * tenths);
    }
  }

 private:
  std::vector<Column> columns_;
};

QTableView* MakeList(const Tab& tab, const QJsonArray& rows, QWidget* parent) {
  auto* model = new QStandardItemModel(static_cast<int>(rows.size()),
                                       static_cast<int>(tab.columns.size()), parent);
  for (int c = 0; c < static_cast<int>(tab.columns.size()); ++c) {
    model->setHorizontalHeaderItem(c, new QStandardItem(QString::fromUtf8(tab.columns[c].title)));
  }
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const QJsonArray cells = rows[r].toArray();
    for (int c = 0; c < static_cast<int>(cells.size()) && c < model->columnCount(); ++c) {
      model->setItem(r, c, new QStandardItem(cells[c].toString()));
    }
  }
  auto* view = new ListView(tab.columns, parent);
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setWordWrap(false);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  view->horizontalHeader()->setSectionsClickable(false);
  view->horizontalHeader()->setHighlightSections(false);
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: window_floor REPORT.json\n", stderr);
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "window_floor: cannot read %s\n", argv[1]);
    return 2;
  }
  const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
  const QJsonObject lists = report.value(QStringLiteral("lists")).toObject();

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Tolvane"));
  for (const char* title : {"&File", "&Key", "&View", "&Help"}) {
    window.menuBar()->addMenu(QString::fromUtf8(title));
  }
  auto* tabs = new QTabWidget(&window);
  for (const Tab& tab : kTabs) {
    tabs->addTab(MakeList(tab, lists.value(QString::fromUtf8(tab.listId)).toArray(), tabs),
                 QString::fromUtf8(tab.caption));
  }
  window.setCentralWidget(tabs);
  const QString product = report.value(QStringLiteral("key"))
                              .toObject()
                              .value(QStringLiteral("productName"))
                              .toString();
  window.statusBar()->addWidget(
      new QLabel(QStringLiteral("Surveyed %1 at %2")
                     .arg(product, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")))),
      1);
  // The main window's size: wide enough for a hundred characters in the value column.
  const int valueWidth = window.fontMetrics().averageCharWidth() * 104;
  window.resize(std::max(1100, valueWidth * 10 / 7 + 40), 720);
  window.show();
  return QApplication::exec();
}
