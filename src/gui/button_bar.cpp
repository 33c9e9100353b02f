// The picture buttons of the button bar: each shows its pressed picture from mouse down to
// mouse up. START and STOP are the run's (run_handlers.cpp), REF the references'
// (reference_handlers.cpp).
#include "gui/fm_zerin.h"
#include "gui/picture_button.h"

namespace zerin {

void TfmZerin::ConnectButtonBar() {
  connect(imSTART, &TPictureButton::pressed, this, &TfmZerin::imSTARTMouseDown);
  connect(imSTART, &TPictureButton::released, this, &TfmZerin::imSTARTMouseUp);
  connect(imSTOP, &TPictureButton::pressed, this, &TfmZerin::imSTOPMouseDown);
  connect(imSTOP, &TPictureButton::released, this, &TfmZerin::imSTOPMouseUp);
  connect(imREF, &TPictureButton::pressed, this, &TfmZerin::imREFMouseDown);
  connect(imREF, &TPictureButton::released, this, &TfmZerin::imREFMouseUp);
}

}  // namespace zerin
