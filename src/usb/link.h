// The USB link: plain procedures over module-wide state with one current device. Every
// transfer goes to usbCurrentHandle; instrument commands install their own handle before
// sending. Failures are reported through results and the state below, never by exceptions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "usb/bridge.h"

namespace zerin {

struct TUSBDeviceSlot {
  std::string serialNo;     // at most 16 characters
  std::string description;  // at most 16 characters
  FT_HANDLE handle = 0;     // 0 = none
};

constexpr size_t kUsbBufferSize = 32768;
constexpr size_t kUsbListBufferSize = 256;

// State of the link. The current device and its transfers (handle, buffers, counts, errors) are
// kept per thread: a thread that talks to its own meter (the rack opens its meters side by side,
// when the bridge lets handles work at the same time) has a link of its own. The device list
// and table are the program's one list: listing, opening and closing stay on the window's
// thread.
extern thread_local FT_HANDLE usbCurrentHandle;
extern int usbCurrentDevice;
extern thread_local bool usbReportErrors;
extern thread_local bool usbErrorFlag;
extern thread_local int usbLastError;
extern thread_local int usbLastIOStatus;
extern thread_local uint32_t usbRxCount;
extern thread_local int usbPollCount;
extern thread_local std::array<uint8_t, kUsbBufferSize> usbRxBuffer;
extern thread_local std::array<uint8_t, kUsbBufferSize> usbTxBuffer;
extern uint32_t usbDeviceCount;
extern std::array<char, kUsbListBufferSize> usbListBuffer;
extern std::string usbListText;
extern std::array<TUSBDeviceSlot, 64> usbDeviceTable;
// The diagnostic text composed by the last reported failure (label + suffix), when
// usbReportErrors was on.
extern thread_local std::string usbLastErrorText;

// Puts every piece of link state back to its start-up value (start-up, tests): the calling
// thread's transfer state and the device list.
void ResetUSBLink();

// Device list and open/close.
FT_STATUS GetFTDeviceCount();
FT_STATUS GetFTDeviceSerialNo(int index);
FT_STATUS GetFTDeviceDescription(int index);
FT_STATUS Open_USB_Device();
FT_STATUS Close_USB_Device();
int Open_USB_FirstFree(std::string& serial, std::string& description);
int Find_USB_Handle(FT_HANDLE handle);

// Configuration and queue operations on usbCurrentHandle.
FT_STATUS Purge_USB_TX();
FT_STATUS Purge_USB_RX();
FT_STATUS Set_USB_LatencyTimer(uint8_t ms);
FT_STATUS Set_USB_Timeouts(uint32_t readMs, uint32_t writeMs);
FT_STATUS Get_USB_QueueStatus();

// Transfers: bytes moved, or the negated bridge status.
int Write_USB_Buffer(int n);
int Read_USB_Buffer(int n);
int Write_USB_String(const std::string& bytes);
int Write_USB_Byte(uint8_t b);
int Write_USB_Word(uint16_t w);
int Write_USB_Int16(int value);
int Read_USB_Byte(uint8_t& b);
int Read_USB_Word(uint16_t& w);
int Read_USB_SignedWord(int& value);
// Waits until n bytes are queued, at most maxPolls milliseconds (one poll a millisecond; the
// bound is the time, whatever a poll costs). usbPollCount = polls made.
FT_STATUS Wait_USB_RxBytes(int n, int maxPolls);
uint32_t Wait_USB_RxCount(int n, int maxPolls);
// Waits until n bytes are queued or the monotonic clock reaches `deadlineMicros`, looking at
// the queue every few hundred microseconds and pumping messages at most once a millisecond.
// Returns the status of the last queue query (usbRxCount holds its count).
FT_STATUS Wait_USB_RxUntil(int n, uint64_t deadlineMicros);

// Reads everything waiting in the receive queue in buffer-sized pieces, keeping the last piece
// in usbRxBuffer. Returns the number of bytes read, or the negated status of a failed read.
int Drain_USB_RX();

void Report_USB_Error(const std::string& label, FT_STATUS status);

}  // namespace zerin
