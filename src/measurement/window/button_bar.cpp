// The picture buttons of the button bar: each shows its pressed picture from mouse down to
// mouse up. What START, STOP and REF start belongs to the run.
#include "measurement/window/fm_zerin.h"
#include "measurement/window/picture_button.h"

namespace zerin {

void TfmZerin::ConnectButtonBar() {
  connect(imSTART, &TPictureButton::pressed, this, &TfmZerin::imSTARTMouseDown);
  connect(imSTART, &TPictureButton::released, this, &TfmZerin::imSTARTMouseUp);
  connect(imSTOP, &TPictureButton::pressed, this, &TfmZerin::imSTOPMouseDown);
  connect(imSTOP, &TPictureButton::released, this, &TfmZerin::imSTOPMouseUp);
  connect(imREF, &TPictureButton::pressed, this, &TfmZerin::imREFMouseDown);
  connect(imREF, &TPictureButton::released, this, &TfmZerin::imREFMouseUp);
}

void TfmZerin::imSTARTMouseDown() { imSTART->setPixmap(images[1]); }
void TfmZerin::imSTARTMouseUp() { imSTART->setPixmap(images[0]); }
void TfmZerin::imSTOPMouseDown() { imSTOP->setPixmap(images[3]); }
void TfmZerin::imSTOPMouseUp() { imSTOP->setPixmap(images[2]); }
void TfmZerin::imREFMouseDown() { imREF->setPixmap(images[7]); }
void TfmZerin::imREFMouseUp() { imREF->setPixmap(images[6]); }

}  // namespace zerin
