// The run journal, kept for the window and the headless mode alike: opened (and kept open while
// runs go on in the same file), attached for a run to the cycle, the meters' health and the data
// file's sinks, and told through its feed how each run began and ended and which references it
// used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rack/run_journal_feed.h"
#include "run/acquisition.h"
#include "run/data_file_keeper.h"
#include "storage/run_journal.h"

namespace zerin {

class RunJournalKeeper {
 public:
  RunJournalKeeper(const DeviceRack& rack, const ChannelMap& map) : feed(rack, map) {}

  // Opens the journal at `path`, unless it is open there already. False, with `error`, when it
  // cannot be opened.
  bool Open(const std::string& path, std::string& error);
  // From now on the cycle, the meters' health, the data file and the feed tell this journal.
  void Attach(Acquisition& acq, DataFileKeeper& file);
  // ... and none.
  void Detach(Acquisition& acq, DataFileKeeper& file);
  // A run begins (when attached): its description, then the references it uses.
  void RunStarted(const std::string& mode, int64_t periodMs, int64_t testLengthMs, bool relative,
                  int firstSample) {
    feed.RunStarted(mode, periodMs, testLengthMs, relative, firstSample);
  }
  // The run's end; a reference taken after it is told at the next run's start.
  void RunEnded(int samples, const std::string& how);
  // Closes the journal (the next Open opens it again).
  void Close() { journal_.Close(); }
  const std::string& path() const { return journal_.path(); }
  bool isOpen() const { return journal_.isOpen(); }
  // Told each failure to write the journal, once until a line is written again.
  std::function<void(const std::string&)> onError;

  // What the journal is told of the rack and the channel map; it keeps when each reference was
  // taken, attached or not.
  RunJournalFeed feed;

 private:
  RunJournal journal_;
};

}  // namespace zerin
