// Bulk readout: the meter samples all channels on its own clock; the host switches this on and
// off with a sampling-speed code and drains the buffered samples block by block.
#include <algorithm>
#include <cstring>

#include "instruments/usbopm.h"
#include "usb/delay.h"

namespace zerin {

namespace {
constexpr int kBulkPolls = 100;  // 1 ms each
}  // namespace

// 0x48 0x0A speed, to the meter the link addressed last; then a second for the meter to switch.
void TUSBOPM::SetSamplingSpeed(uint8_t speed) {
  Write_USB_Byte(0x48);
  Write_USB_Byte(0x0A);
  Write_USB_Byte(speed);
  TickDelay(1000);
}

// 0x02 -> up to 3600 bytes: 50 scans of 24 samples (ADC low, ADC high, gain).
int TUSBOPM::GetBulk(int /*nData*/, TBuffer& buffer) {
  Select();
  Purge_USB_TX();
  Purge_USB_RX();
  Write_USB_Byte(0x02);
  Wait_USB_RxCount(static_cast<int>(kBulkBlockBytes), kBulkPolls);
  const int got = Read_USB_Buffer(static_cast<int>(kBulkBlockBytes));
  if (got < 0) return got;
  const size_t n = std::min(static_cast<size_t>(got), kBulkBlockBytes);
  std::memcpy(buffer.data(), usbRxBuffer.data(), n);
  return static_cast<int>(n);
}

}  // namespace zerin
