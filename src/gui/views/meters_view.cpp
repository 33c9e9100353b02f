#include "gui/views/meters_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

#include "rack/rack.h"

namespace zerin {

namespace {
constexpr int kMinimumRows = 4;
}  // namespace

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
  horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  horizontalHeader()->setStretchLastSection(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  fitRowsToFont();
}

// Rows of one line of text with a little room, so that a full rack takes no more of the sheet
// than it must.
void MetersView::fitRowsToFont() {
  const int row = fontMetrics().height() + 6;
  verticalHeader()->setMinimumSectionSize(row);
  verticalHeader()->setDefaultSectionSize(row);
}

void MetersView::changeEvent(QEvent* event) {
  QTableWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    fitRowsToFont();
    updateGeometry();
  }
}

int MetersView::heightForRows(int rows) const {
  return horizontalHeader()->sizeHint().height() + rows * verticalHeader()->defaultSectionSize() +
         2 * frameWidth() + 2;
}

QSize MetersView::sizeHint() const {
  int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < columnCount(); ++c)
    width += std::max(horizontalHeader()->sectionSizeHint(c), sizeHintForColumn(c));
  return {width, heightForRows(std::max(rowCount(), kRackSlots))};
}

QSize MetersView::minimumSizeHint() const {
  return {QTableWidget::minimumSizeHint().width(), heightForRows(kMinimumRows)};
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
  updateGeometry();
}

}  // namespace zerin
