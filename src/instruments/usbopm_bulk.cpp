// Bulk readout: the meter samples all channels on its own clock; the host switches this on and
// off with a sampling-speed code and drains the buffered samples block by block.
#include <algorithm>
#include <cstring>

#include "instruments/usbopm.h"
#include "usb/delay.h"

namespace zerin {

namespace {
// A block waits at most this long: the 100 polls of 1 ms plus the read time-out it was meant
// to be.
constexpr uint32_t kBulkTimeoutMs = 300;
}  // namespace

// 0x48 0x0A speed, to the meter the link addressed last; then a second for the meter to switch.
void TUSBOPM::SetSamplingSpeed(uint8_t speed) {
  Write_USB_Byte(cmd::kUtility.code);
  Write_USB_Byte(cmd::kUtilitySpeed);
  Write_USB_Byte(speed);
  TickDelay(1000);
}

// 0x02 -> up to 3600 bytes: 50 scans of 24 samples (ADC low, ADC high, gain). Only whole scans
// are taken: a block cut short leaves the line marked, and the next request first drains what
// is left of it, so no block ever starts inside a scan.
int TUSBOPM::GetBulk(int /*nData*/, TBuffer& buffer) {
  Select();
  const int got = ExchangeUpTo({cmd::kBulk.code}, cmd::kBulkBlockBytes,
                               static_cast<int>(kBulkScanBytes), kBulkTimeoutMs);
  if (got < 0) return lastReply == Reply::BridgeFailed ? -exchangeBridgeStatus : 0;
  std::memcpy(buffer.data(), usbRxBuffer.data(), static_cast<size_t>(got));
  usbRxCount = static_cast<uint32_t>(got);  // what the scope's status line shows of a block
  return got;
}

}  // namespace zerin
