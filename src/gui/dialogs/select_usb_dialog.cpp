#include "gui/dialogs/select_usb_dialog.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "gui/dialogs/usb_models.h"
#include "usb/link.h"

namespace zerin {
namespace {

constexpr int kClientWidth = 489;
constexpr int kClientHeight = 276;
constexpr int kTopPanelHeight = 43;
constexpr int kBottomPanelHeight = 27;
constexpr int kItemHeight = 20;
constexpr int kListFontPixels = 19;
constexpr int kMaxWantedTypes = 8;  // lookForModule entries examined

QFrame* makePanel(const char* name, int height, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setFixedHeight(height);
  return panel;
}

QLabel* makeLabel(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(QLatin1String(text), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

}  // namespace

TfrmSelectUSBMultiple::TfrmSelectUSBMultiple(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmSelectUSBMultiple"));
  setWindowTitle(QStringLiteral("USB Module Selection"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  resize(kClientWidth, kClientHeight);

  Panel1 = makePanel("Panel1", kTopPanelHeight, this);
  lbAccess = makeLabel("lbAccess", "", Panel1);
  lbAccess->setWordWrap(true);
  lbAccess->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* top = new QHBoxLayout(Panel1);
  top->setContentsMargins(4, 0, 4, 0);
  top->addWidget(lbAccess);

  devGrid = new QListWidget(this);
  devGrid->setObjectName(QStringLiteral("devGrid"));
  devGrid->setSelectionMode(QAbstractItemView::MultiSelection);
  QFont listFont(QStringLiteral("Arial"));
  listFont.setPixelSize(kListFontPixels);
  devGrid->setFont(listFont);
  QPalette listPalette = devGrid->palette();
  listPalette.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
  devGrid->setPalette(listPalette);
  devGrid->installEventFilter(this);
  connect(devGrid, &QListWidget::itemClicked, this, &TfrmSelectUSBMultiple::devGridItemClicked);

  pnlBottom = makePanel("pnlBottom", kBottomPanelHeight, this);
  btnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"),
                          pnlBottom);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("Cancel"), pnlBottom);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnSelectAll = new QPushButton(QStringLiteral("Select &All"), pnlBottom);
  btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
  btnSelectAll->setToolTip(QStringLiteral("Tick every listed device"));
  lbStatus = makeLabel("lbStatus", "None", pnlBottom);
  lbControllingSoftware = makeLabel("lbControllingSoftware", "Status", pnlBottom);
  connect(btnOK, &QPushButton::clicked, this, &TfrmSelectUSBMultiple::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSelectUSBMultiple::btnCancelClick);
  connect(btnSelectAll, &QPushButton::clicked, this, &TfrmSelectUSBMultiple::btnSelectAllClick);

  auto* bottom = new QHBoxLayout(pnlBottom);
  bottom->setContentsMargins(2, 0, 2, 0);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  bottom->addWidget(btnSelectAll);
  bottom->addStretch(1);
  bottom->addWidget(lbStatus);
  bottom->addStretch(1);
  bottom->addWidget(lbControllingSoftware);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(devGrid, 1);
  layout->addWidget(pnlBottom);

  selectionCount = 0;
  noPrompt = false;
}

void TfrmSelectUSBMultiple::btnRefreshClick() {
  if (usbCurrentHandle != 0) Close_USB_Device();
  usbReportErrors = false;
  GetFTDeviceCount();
  const int found =
      static_cast<int>(std::min<uint32_t>(usbDeviceCount, std::numeric_limits<int>::max()));
  // The arrays hold one entry per device: devices beyond the first 32 are not listed.
  usbDevices = std::min(found, kMaxDevices);
  lbStatus->setText(QStringLiteral("Device Count: %1 of maximal %2").arg(found).arg(kMaxDevices));
  // One set of lines per refresh.
  devGrid->clear();
  lbAccess->clear();
  moduleType.fill(0);
  if (usbDevices <= 0) return;

  QStringList notes;

  for (int i = 0; i < usbDevices; ++i) {
    QString line = QStringLiteral("Device:%1").arg(i);
    if (GetFTDeviceSerialNo(i) != FT_OK) {
      line += QStringLiteral("in use");
    } else {
      line += QStringLiteral("     SN:") + QString::fromStdString(usbListText);
      GetFTDeviceDescription(i);
      const int type = ModuleTypeOf(usbListText);
      if (type != 0) moduleType[i] = type;
      line += QStringLiteral("     Module:") + QString::fromStdString(usbListText);
    }
    const DeviceState state = bridge().deviceState(static_cast<uint32_t>(i));
    const QString problem = QString::fromStdString(AccessText(state));
    if (state.access == DeviceAccess::NoPermission) line += QStringLiteral("     no permission");
    if (!problem.isEmpty()) notes << QStringLiteral("Device %1: %2").arg(i).arg(problem);
    auto* item = new QListWidgetItem(line, devGrid);
    item->setToolTip(problem);
    // The box is toggled by a click anywhere on the entry (devGridItemClicked), not by the
    // view's own check handling, so that a click on the box itself toggles it only once.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(0, kItemHeight));
  }

  lbAccess->setText(notes.join(QLatin1Char('\n')));
  lbAccess->setToolTip(lbAccess->text());

  if (lookForModule[0] != 0) {
    for (int j = 0; j < kMaxWantedTypes && lookForModule[j] != 0; ++j) {
      int i = 0;
      while (i < usbDevices - 1 && moduleType[i] != lookForModule[j]) ++i;
      Tick(i);
      ++selectionCount;
    }
  } else {
    Tick(0);
  }
  btnOKClick();
}

void TfrmSelectUSBMultiple::btnOKClick() {
  int k = 0;
  const int entries = std::min(usbDevices, devGrid->count());
  for (int j = 0; j < entries; ++j) {
    if (devGrid->item(j)->checkState() == Qt::Checked) {
      selection[k] = j;
      moduleType[k] = moduleType[j];
      ++k;
    } else {
      selection[k] = -1;
    }
  }
  selectionCount = k;
  accept();
}

void TfrmSelectUSBMultiple::btnSelectAllClick() {
  for (int j = 0; j < devGrid->count(); ++j) Tick(j);
}

void TfrmSelectUSBMultiple::btnCancelClick() {
  selectionCount = 0;
  reject();
}

int TfrmSelectUSBMultiple::LocatePerDescription(int moduleID, int indexStart) const {
  // Only the compacted part of the arrays holds ticked devices; the slots behind it keep
  // per-position types from the refresh and must not be taken for a selection.
  for (int k = std::max(indexStart, 0); k < selectionCount; ++k)
    if (moduleType[k] == moduleID && selection[k] >= 0) return selection[k];
  return -1;
}

void TfrmSelectUSBMultiple::Tick(int position) {
  if (QListWidgetItem* item = devGrid->item(position)) item->setCheckState(Qt::Checked);
}

void TfrmSelectUSBMultiple::devGridItemClicked(QListWidgetItem* item) {
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// The space bar toggles the current entry, as a click does.
bool TfrmSelectUSBMultiple::eventFilter(QObject* watched, QEvent* event) {
  if (watched == devGrid && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    if (QListWidgetItem* item = devGrid->currentItem()) devGridItemClicked(item);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace zerin
