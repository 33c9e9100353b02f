// The run journal of the window: beside the data file (run.csv -> run.csv.journal), opened when a
// run starts writing into that file, told how the run began and ended; the sinks, the cycle and
// the meters' health report into it as the run goes. A journal that fails is never left
// unsaid: the operator is told once, as of a data file that cannot be written.
#include <QRadioButton>

#include "gui/fm_zerin.h"
#include "gui/views/measurement_sheet.h"

namespace zerin {

void TfmZerin::JournalRunStart(const char* mode) {
  journalRunOpen_ = false;
  dataFile.RunStarts();
  runJournal.Detach(acq, dataFile);  // a run without a data file has no journal
  if (!dataFile.writes()) return;
  // A journal that cannot be opened or written is told like a data file that cannot be
  // written: once, and the run stops when so chosen.
  runJournal.onError = [this](const std::string& text) { dataFile.JournalFailed(text); };
  std::string error;
  if (!runJournal.Open(JournalPathFor(DataFileName()), error)) {
    dataFile.JournalFailed(error);
    return;
  }
  runJournal.Attach(acq, dataFile);
  runJournal.RunStarted(mode, run->periodMs, run->testLength ? run->testLengthSeconds * 1000LL : -1,
                        measurementSheet->relative(), acq.sampleCount);
  journalRunOpen_ = true;
  TellJournalOfStore();
}

void TfmZerin::JournalRunEnd(const std::string& how) {
  if (!journalRunOpen_) return;
  journalRunOpen_ = false;
  runJournal.RunEnded(acq.sampleCount, how);
}

}  // namespace zerin
