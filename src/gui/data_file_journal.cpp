// The run journal of the window: beside the data file (run.csv -> run.csv.journal), opened when a
// run starts writing into that file, told how the run began and ended; the sinks, the cycle and
// the meters' health report into it as the run goes.
#include <QCheckBox>
#include <QRadioButton>

#include "gui/fm_zerin.h"
#include "usb/version.h"

namespace zerin {

RunJournalFeed& TfmZerin::JournalFeed() {
  if (!journalFeed_) journalFeed_ = std::make_unique<RunJournalFeed>(rack, channelMap);
  return *journalFeed_;
}

void TfmZerin::JournalRunStart(const char* mode) {
  journalRunOpen_ = false;
  stoppedByDataFile_ = false;
  acq.journal = nullptr;  // a run without a data file has no journal
  JournalFeed().journal = nullptr;
  const std::string name = DataFileName();
  if (name.empty() || (!rbCSV->isChecked() && !rbXLS->isChecked())) return;
  const std::string path = JournalPathFor(name);
  if (runJournal_.path() != path || !runJournal_.isOpen()) {
    std::string error;
    if (!runJournal_.Open(path, GetAppVersion(), error)) {
      Memo(error);
      return;
    }
  }
  JournalFeed().journal = &runJournal_;
  acq.journal = &runJournal_;
  acq.health.onEvent = [this](int d, const std::string& text) { journalFeed_->MeterNote(d, text); };
  xlsSink->journal = &runJournal_;
  if (csvSink) csvSink->journal = &runJournal_;
  journalFeed_->RunStarted(mode, run->periodMs,
                           run->testLength ? run->testLengthSeconds * 1000LL : -1,
                           cbGraphRel->isChecked(), acq.sampleCount);
  journalRunOpen_ = true;
}

void TfmZerin::JournalRunEnd(const std::string& how) {
  if (!journalRunOpen_ || !journalFeed_) return;
  journalRunOpen_ = false;
  journalFeed_->RunEnded(acq.sampleCount, how);
  journalFeed_->journal = nullptr;  // a reference taken between runs is told at the next start
}

}  // namespace zerin
