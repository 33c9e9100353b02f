// The data file at the points of a live run: START, the append question, the header of a timed
// run, every cycle, STOP. (CSV, XLS or none, as the Data File sheet says.)
#include "measurement/window/fm_zerin.h"

namespace zerin {

std::string TfmZerin::DataFileProblemAtStart() { return {}; }
void TfmZerin::RestartDataFile() {}
void TfmZerin::ContinueDataFile() {}
void TfmZerin::OpenCsvAtStart() {}
void TfmZerin::WriteDataFileHeader() {}
RecordSink* TfmZerin::CurrentRecordSink() { return nullptr; }
void TfmZerin::DataFileAtStop(bool /*stopButton*/) {}

}  // namespace zerin
