// The channels chosen on the Instruments sheet, as the rest of the window follows them: the
// statistics header (the data table's own, told whether unused columns are narrowed), the
// legend, and the graph series, one per channel slot.
#include "gui/fm_zerin.h"
#include "gui/views/data_table_view.h"
#include "gui/views/graph_view.h"
#include "gui/views/instruments_sheet.h"
#include "gui/views/measurement_sheet.h"
#include "storage/settings.h"

namespace zerin {

void TfmZerin::ConnectChannelControls() {
  connect(instrumentsSheet, &InstrumentsSheet::channelsChosen, this, &TfmZerin::ChannelsFollowed);
  connect(measurementSheet, &MeasurementSheet::suppressUnusedToggled, this,
          &TfmZerin::BuildStatsHeader);
}

void TfmZerin::FillChannelList() {
  channelMap.Fill();
  instrumentsSheet->fillChannels();
}

void TfmZerin::ChannelsChosen() {
  instrumentsSheet->showChannels();
  ChannelsFollowed();
}

void TfmZerin::ChannelsFollowed() {
  BuildStatsHeader();
  graphView->syncLegend();
}

void TfmZerin::BuildStatsHeader() {
  dataTableView->BuildStatsHeader(measurementSheet->suppressUnused());
}

// The series colours are read from the settings file whenever the series are built.
void TfmZerin::BuildChannelSeries() {
  graphView->buildSeries(LoadChannelColors(settingsFile, rack.totalChannels));
}

}  // namespace zerin
