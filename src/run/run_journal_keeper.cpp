#include "run/run_journal_keeper.h"

#include "usb/version.h"

namespace zerin {

bool RunJournalKeeper::Open(const std::string& path, std::string& error) {
  journal_.onError = [this](const std::string& text) {
    if (onError) onError(text);
  };
  if (journal_.isOpen() && journal_.path() == path) return true;
  return journal_.Open(path, GetAppVersion(), error);
}

void RunJournalKeeper::Attach(Acquisition& acq, DataFileKeeper& file) {
  feed.journal = &journal_;
  acq.journal = &journal_;
  acq.health.onEvent = [this](int slot, const std::string& text) { feed.MeterNote(slot, text); };
  file.SetJournal(&journal_);
}

void RunJournalKeeper::Detach(Acquisition& acq, DataFileKeeper& file) {
  feed.journal = nullptr;
  acq.journal = nullptr;
  acq.health.onEvent = nullptr;
  file.SetJournal(nullptr);
}

void RunJournalKeeper::RunEnded(int samples, const std::string& how) {
  feed.RunEnded(samples, how);
  feed.journal = nullptr;
}

}  // namespace zerin
