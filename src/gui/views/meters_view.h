// The meters list of the Instruments sheet: one row per open meter with its rack slot,
// description, serial number, product, wavelength, gain and whether it answers.
#pragma once

#include <QTableWidget>
#include <vector>

#include "rack/meter_rows.h"

namespace zerin {

class MetersView final : public QTableWidget {
  Q_OBJECT

 public:
  enum Column { Slot, Description, Serial, Product, Wavelength, Gain, State, kColumns };

  explicit MetersView(QWidget* parent = nullptr);

  // Rows as given; only what changed is redrawn.
  void Show(const std::vector<MeterRow>& rows);

  // Tall enough for every row of a full rack (16 meters) and wide enough for every column, the
  // state included, where the screen has the room; a few rows at least where it has not.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  void changeEvent(QEvent* event) override;
  void fitRowsToFont();
  void setCell(int row, int column, const QString& text);
  int heightForRows(int rows) const;
  std::vector<MeterRow> shown_;
};

}  // namespace zerin
