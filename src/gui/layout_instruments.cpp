// The "Instruments" sheet: the meters list, the channel check list with its buttons and context
// menu.
#include <QAction>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/fm_zerin.h"
#include "gui/ui_helpers.h"
#include "gui/views/meters_view.h"

namespace zerin {

QWidget* TfmZerin::BuildInstrumentsSheet() {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("tbSetupInstruments"));

  gbChannels = ui::group("gbChannels", QStringLiteral("Selected Measurement Channels"));
  lstChannel = new QListWidget;
  lstChannel->setObjectName(QStringLiteral("lstChannel"));
  lstChannel->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstChannel->setContextMenuPolicy(Qt::CustomContextMenu);
  lstChannel->setUniformItemSizes(true);
  btnCheckAll = ui::button("btnCheckAll", QStringLiteral("Check All"));
  btnUncheckAll = ui::button("btnUncheckAll", QStringLiteral("Uncheck All"));
  auto* box = new QVBoxLayout(gbChannels);
  box->addWidget(lstChannel, 1);
  box->addLayout(ui::row({btnCheckAll, btnUncheckAll, nullptr}));

  pmnuSelectCh = new QMenu(this);
  pmnuSelectCh->setObjectName(QStringLiteral("pmnuSelectCh"));
  auto action = [this](const char* name, const QString& text) {
    QAction* a = pmnuSelectCh->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  CheckSelected1 = action("CheckSelected1", QStringLiteral("Check Selected"));
  UncheckSelected1 = action("UncheckSelected1", QStringLiteral("Uncheck Selected"));
  SelectAll1 = action("SelectAll1", QStringLiteral("Check All"));
  DeselectAll1 = action("DeselectAll1", QStringLiteral("Uncheck All"));

  auto* gbMeters = ui::group("gbMeters", QStringLiteral("Meters"));
  metersView = new MetersView;
  auto* meters = new QVBoxLayout(gbMeters);
  meters->addWidget(metersView);

  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(gbMeters);
  layout->addWidget(gbChannels, 1);
  layout->addWidget(BuildChannelChoice());
  return sheet;
}

}  // namespace zerin
