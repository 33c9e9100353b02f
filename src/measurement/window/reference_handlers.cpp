// References: REF, the "wl" and "ref" rows, the reference table window, the measurement mode.
#include "measurement/window/fm_zerin.h"

namespace zerin {

void TfmZerin::WriteReferenceRow() {}

}  // namespace zerin
