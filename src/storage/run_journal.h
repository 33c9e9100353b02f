// The run journal beside a data file ("run.csv" -> "run.csv.journal"): one JSON object per line,
// appended and flushed line by line, so that a crash loses at most the line being written; a
// line cut that way is ended before the next entry is appended. It
// says who measured what with which meters and references, and records every event that makes a
// value in the data file less than a measurement (a stand-in for a reading that did not arrive,
// a failed save), without changing the data file's own layout. The entries are described in
// docs/file-formats.md.
//
// Producers (the run, the data-file sinks, bulk capture) talk to the small interface
// `JournalEvents`; `RunJournal` writes it to a file, and other consumers (a store) may implement
// it too. No widget headers here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zerin {

// One meter of the rack as the journal records it.
struct JournalMeter {
  int slot = 0;  // rack slot 0..15
  std::string description;
  std::string serial;
  int product = 0;
  std::string firmware;
  int waveLengthNm = 0;
  int gain = -1;  // gain range 0..7; -1 with autorange
  bool autorange = false;
};

// What a run is: written at its start.
struct JournalRunStart {
  std::string mode;  // "timed", "continuous", "bulk"
  int64_t periodMs = 0;
  int64_t testLengthMs = -1;  // -1: none
  bool relative = false;
  int firstSample = 0;  // sample number of the run's first record
  std::vector<JournalMeter> meters;
  std::vector<int> tickedSlots;  // ticked slots g = meter * 24 + channel
};

// A reference as the data file uses it, with the time it was captured.
struct JournalReference {
  int slot = 0;
  double dbm = 0;
  int waveLengthNm = 0;
  std::string capturedAt;  // local time, ISO 8601; empty when unknown
};

class JournalEvents {
 public:
  virtual ~JournalEvents() = default;
  virtual void runStarted(const JournalRunStart& run) = 0;
  // how: "stop", "test length", "fault", "signal", "meter lost"
  virtual void runEnded(int samples, const std::string& how) = 0;
  virtual void references(const std::vector<JournalReference>& refs) = 0;
  // A data-file event: "created", "restarted", "appended", "rollover", "save failed",
  // "saved again", "refused"; `file` the file it concerns; `detail` free text.
  virtual void dataFile(const std::string& what, const std::string& file,
                        const std::string& detail) = 0;
  // A meter fault or recovery in the operator's words (lost, answering again, cycles missed).
  virtual void meterFault(int slot, const std::string& text) = 0;
  // The value of `slot` in sample `sample` is a stand-in (the last valid reading), not a
  // measurement. Call sampleDone after each sample so open ranges can be closed.
  virtual void standIn(int sample, int slot) = 0;
  virtual void sampleDone(int sample) = 0;
  // What the watch over the paths found: "transient" (an event), "limit" (a channel's first
  // failure); `fields` are the entry's JSON members without braces.
  virtual void monitorEvent(const std::string& /*event*/, const std::string& /*fields*/) {}
  // What the fleet store did to the run's records that the operator should know (texts it
  // had to change).
  virtual void storeNote(const std::string& /*text*/) {}
};

// "run.csv" -> "run.csv.journal".
std::string JournalPathFor(const std::string& dataFile);

// Text of `s` as a JSON string, quotes included.
std::string JsonString(const std::string& s);

class RunJournal final : public JournalEvents {
 public:
  RunJournal() = default;
  ~RunJournal() override;
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // Opens `path` for appending (creating it; emptying it first with `fresh`, for a data file
  // that was itself made anew) and writes the "journal" entry with the program version and the
  // host name. False, with `error` set, when it cannot be opened or its first entry cannot be
  // written.
  bool Open(const std::string& path, const std::string& programVersion, std::string& error,
            bool fresh = false);
  void Close();
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  // The last failure to write a line; empty while all went well.
  const std::string& lastError() const { return lastError_; }
  // Told each failure to write the journal, once until a line is written again.
  std::function<void(const std::string&)> onError;

  void runStarted(const JournalRunStart& run) override;
  void runEnded(int samples, const std::string& how) override;
  void references(const std::vector<JournalReference>& refs) override;
  void dataFile(const std::string& what, const std::string& file,
                const std::string& detail) override;
  void meterFault(int slot, const std::string& text) override;
  void storeNote(const std::string& text) override;
  void standIn(int sample, int slot) override;
  void sampleDone(int sample) override;
  void monitorEvent(const std::string& event, const std::string& fields) override {
    line(event, "," + fields);
  }

 private:
  // Writes {"time":..., "event":<event>, <fields>} and flushes it.
  void line(const std::string& event, const std::string& fields);
  void closeStandIns(int lastSample);
  void failed(int code);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string lastError_;
  std::string told_;      // the failure told last
  int lostLines_ = 0;     // entries not written since the last one that was
  bool cutLine_ = false;  // the file ends in a cut line: a line end goes first
  bool opening_ = false;
  // Slots whose stand-in range is open, with its first sample; those seen in this sample.
  std::set<int> open_;
  std::set<int> seen_;
  int currentSample_ = -1;
};

}  // namespace zerin
