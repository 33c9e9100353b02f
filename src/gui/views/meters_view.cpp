#include "gui/views/meters_view.h"

#include <QHeaderView>

namespace zerin {

MetersView::MetersView(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("tblMeters"));
  setToolTip(QStringLiteral("The open meters and whether each answers"));
  setColumnCount(kColumns);
  setHorizontalHeaderLabels({QStringLiteral("Slot"), QStringLiteral("Description"),
                             QStringLiteral("Serial"), QStringLiteral("Product"),
                             QStringLiteral("Wavelength"), QStringLiteral("Gain"),
                             QStringLiteral("State")});
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFocusPolicy(Qt::StrongFocus);
  setTabKeyNavigation(false);  // Tab leaves the list; the arrows move within it
}

void MetersView::setCell(int row, int column, const QString& text) {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    setItem(row, column, new QTableWidgetItem(text));
  } else if (cell->text() != text) {
    cell->setText(text);
  }
}

void MetersView::Show(const std::vector<MeterRow>& rows) {
  if (rows == shown_) return;
  setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const MeterRow& m = rows[static_cast<size_t>(r)];
    setCell(r, Slot, QString::number(m.slot));
    setCell(r, Description, QString::fromStdString(m.description));
    setCell(r, Serial, QString::fromStdString(m.serial));
    setCell(r, Product, QString::fromStdString(m.product));
    setCell(r, Wavelength, QString::fromStdString(m.wavelength));
    setCell(r, Gain, QString::fromStdString(m.gain));
    setCell(r, State, QString::fromLatin1(AnswerText(m.answer)));
  }
  shown_ = rows;
}

}  // namespace zerin
