// The window and its graph view: the measurement mode and the unit of the trigger panel go to
// the view, and leaving the "Graph" or the "Measurement" sheet applies the vertical range.
#include <QApplication>
#include <QRadioButton>
#include <QTabWidget>

#include "gui/fm_zerin.h"
#include "gui/views/graph_view.h"

namespace zerin {

namespace {

bool inside(const QWidget* sheet, const QWidget* w) {
  return w && sheet && (w == sheet || sheet->isAncestorOf(w));
}

}  // namespace

void TfmZerin::ConnectGraphControls() {
  // Leaving the "Graph" or the "Measurement" sheet applies the vertical range: by another
  // sheet, another page, or the focus moving out of the sheet.
  const auto rangeSheet = [this](QWidget* sheet) {
    return sheet == tbSetupGraph || sheet == tbSetupMeasurement;
  };
  setupSheet_ = pcSetup->currentIndex();
  connect(pcSetup, &QTabWidget::currentChanged, this, [this, rangeSheet](int index) {
    if (rangeSheet(pcSetup->widget(setupSheet_))) graphView->applyVerticalRange();
    setupSheet_ = index;
  });
  connect(pcMain, &QTabWidget::currentChanged, this, [this, rangeSheet](int index) {
    if (pcMain->widget(index) != tbSetup && mainPage_ == tbSetup &&
        rangeSheet(pcSetup->currentWidget()))
      graphView->applyVerticalRange();
    mainPage_ = pcMain->widget(index);
  });
  mainPage_ = pcMain->currentWidget();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    for (QWidget* sheet : {tbSetupGraph, tbSetupMeasurement})
      if (inside(sheet, old) && !inside(sheet, now)) graphView->applyVerticalRange();
  });
}

}  // namespace zerin
