// The fleet store in the window: the "Store" group of the Data File sheet (a connection string,
// kept in the settings without a password), the sink made at a run start while one is given,
// and its state on the status panel.
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "gui/fm_zerin.h"
#include "gui/ui_helpers.h"
#include "gui/views/data_table_view.h"
#include "gui/views/measurement_sheet.h"
#include "store/pg.h"
#include "store/run_feed.h"
#include "store/store_sink.h"
#include "usb/version.h"

namespace zerin {

QGroupBox* TfmZerin::BuildStoreGroup() {
  gbStore = ui::group("gbStore", QStringLiteral("Store"));
  edStoreConnection = new QLineEdit;
  edStoreConnection->setObjectName(QStringLiteral("edStoreConnection"));
  edStoreConnection->setPlaceholderText(QStringLiteral("host=... dbname=... user=..."));
  edStoreConnection->setToolTip(
      QStringLiteral("PostgreSQL connection string or postgresql:// URI. Runs are also logged "
                     "there; the password comes from ~/.pgpass or PGPASSWORD."));
  auto* layout = new QGridLayout(gbStore);
  layout->addWidget(new QLabel(QStringLiteral("Connection :")), 0, 0);
  layout->addWidget(edStoreConnection, 0, 1);
  connect(&storeStateTimer_, &QTimer::timeout, this, &TfmZerin::ShowStoreState);
  return gbStore;
}

RecordSink* TfmZerin::WithStore(RecordSink* dataFile) {
  if (!storeFeed) return dataFile;
  storeFeed->next = dataFile;
  return storeFeed.get();
}

void TfmZerin::StoreRunStarted(const std::string& mode) {
  const std::string conninfo = edStoreConnection->text().trimmed().toStdString();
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
    config.spoolPath = (AppPath + QStringLiteral("/store.spool")).toStdString();
    config.programVersion = GetAppVersion();
    store = std::make_unique<StoreSink>(config);
    storeFeed = std::make_unique<StoreRunFeed>(*store, acq, rack, channelMap);
    storeConnection_ = conninfo;
  }
  storeFeed->runStarted(mode, run->periodMs, measurementSheet->relative(),
                        edFileComment->text().toStdString());
  ShowStoreState();
  storeStateTimer_.start(500);
}

void TfmZerin::StoreRunEnded(const std::string& how) {
  if (storeFeed) storeFeed->runEnded(how);
  ShowStoreState();
}

void TfmZerin::ShowStoreState() {
  if (store && dataTableView)
    dataTableView->ShowStoreState(QString::fromStdString(StoreStatusText(store->status())));
}

}  // namespace zerin
