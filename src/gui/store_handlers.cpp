// The fleet store in the window: the sink made at a run start while the "Store" group of the
// Data File sheet gives a connection string (kept in the settings without a password), and its
// state on the status panel.
#include <QRadioButton>

#include "gui/fm_zerin.h"
#include "gui/views/data_file_sheet_view.h"
#include "gui/views/data_table_view.h"
#include "gui/views/measurement_sheet.h"
#include "store/pg.h"
#include "store/run_feed.h"
#include "store/store_sink.h"
#include "usb/version.h"

namespace zerin {

void TfmZerin::ConnectStore() {
  connect(&storeStateTimer_, &QTimer::timeout, this, &TfmZerin::ShowStoreState);
}

RecordSink* TfmZerin::WithStore(RecordSink* dataFile) {
  if (!storeFeed) return dataFile;
  storeFeed->next = dataFile;
  return storeFeed.get();
}

void TfmZerin::StoreRunStarted(const std::string& mode) {
  storeNote_.clear();
  const std::string conninfo = dataFileSheet->storeConnection().trimmed().toStdString();
  if (conninfo != storeConnection_) {
    storeFeed.reset();
    store.reset();
    storeConnection_.clear();
  }
  if (conninfo.empty()) {
    storeStateTimer_.stop();
    dataTableView->ShowStoreState({});
    return;
  }
  if (!store) {
    std::string error;
    if (!ValidConnectionString(conninfo, error)) {
      dataTableView->ShowStoreState(QStringLiteral("Store: ") + QString::fromStdString(error));
      return;
    }
    StoreConfig config;
    config.conninfo = conninfo;
    makeFolder(paths.stateFolder);
    config.spoolPath = paths.spoolFile();
    config.programVersion = GetAppVersion();
    store = std::make_unique<StoreSink>(config);
    storeFeed = std::make_unique<StoreRunFeed>(*store, acq, rack, channelMap);
    storeConnection_ = conninfo;
  }
  // The journal's run may begin before or after the store's: the note waits for it.
  storeNote_ = storeFeed->runStarted(mode, run->periodMs, measurementSheet->relative(),
                                     dataFileSheet->comment().toStdString());
  if (journalRunOpen_) TellJournalOfStore();
  ShowStoreState();
  storeStateTimer_.start(500);
}

void TfmZerin::TellJournalOfStore() {
  if (storeNote_.empty()) return;
  runJournal.feed.StoreNote(storeNote_);
  storeNote_.clear();
}

void TfmZerin::StoreRunEnded(const std::string& how) {
  storeNote_.clear();
  if (storeFeed) storeFeed->runEnded(how);
  ShowStoreState();
}

void TfmZerin::ShowStoreState() {
  if (store && dataTableView)
    dataTableView->ShowStoreState(QString::fromStdString(StoreStatusText(store->status())));
}

}  // namespace zerin
