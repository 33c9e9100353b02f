// TZYBASIC: the base driver of the maker's instruments. It owns one bridge handle, opens and
// initialises the instrument behind it and implements the commands the whole family
// understands. Every command first installs this object's handle as the link's current one.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "instruments/commands.h"
#include "usb/link.h"

namespace zerin {

using TData16 = std::array<uint8_t, 16>;
using TStringList = std::vector<std::string>;

class TZYBASIC {
 public:
  TZYBASIC();
  virtual ~TZYBASIC();
  TZYBASIC(const TZYBASIC&) = delete;
  TZYBASIC& operator=(const TZYBASIC&) = delete;

  // Fields, in declaration order.
  int device = 0;
  bool initDone = false;
  std::string filename;
  bool debug = false;
  int deviceIndex = 0;
  FT_HANDLE USBHandle = 0;
  std::string serialNumberUSB;
  std::string deviceDesc;
  int mfgFWRevision = 0;
  int mfgFW_ID = 0;
  int mfgSerial = 0;
  int mfgProductID = 0;
  int mfgProductOption = 0;
  bool checkSumError = false;
  std::string deviceString = "ZYBASIC";
  int moduleType = 0;
  bool abort = false;
  bool parametersLoaded = false;
  uint8_t cmdCode = 0;
  uint8_t numChannels = 1;
  int activeChannel = 0;
  int status = 0;
  uint8_t referenceMode = 0;
  bool allowRemote = true;
  int remote_mode = 0;

  // Framing of replies (see zybasic_exchange.cpp). A reply is taken only when it arrived whole
  // within kReplyTimeoutMs of the command and nothing else came with it.
  static constexpr uint32_t kReplyTimeoutMs = 200;  // the bridge's read time-out
  static constexpr uint32_t kQuietMs = 20;          // a line this long without bytes is quiet
  static constexpr uint32_t kDrainLimitMs = 1000;   // a drain gives up after this long
  // A reply that has not come within this many of its time-outs is taken never to come.
  static constexpr uint32_t kLateReplyTimeouts = 2;
  enum class Reply {
    Whole,         // the reply is in usbRxBuffer[0 .. n)
    Missing,       // not whole in time, or with bytes that are not its own: not decoded
    NotSent,       // the command could not be written
    LineNotQuiet,  // an old reply kept coming: the command was not sent
    BridgeFailed,  // a transfer failed (exchangeBridgeStatus)
  };
  // The outcome of the last exchange, and the bridge status of a failed transfer (FT_OK else).
  Reply lastReply = Reply::Whole;
  int exchangeBridgeStatus = 0;
  // The line may still carry a reply this object asked for and did not take whole: the next
  // exchange first brings it to a known state.
  bool repliesOutstanding = false;
  // Whether the last exchange's command went out.
  bool commandSent = false;
  // Exchanges that failed since the object was made (every Failed outcome counts once).
  int failedExchanges = 0;
  // How long bringing the line to a known state may drain it (a run shortens it for a meter
  // that is failing, so that its retries cost the others little).
  uint32_t drainLimitMs = kDrainLimitMs;

  // How long a reply may take, from the command's last byte (kReplyTimeoutMs unless a test
  // shortens it to keep real-time runs short).
  uint32_t replyTimeoutMs = kReplyTimeoutMs;

  // Sends `command` (one write) on the link's current handle and waits for a reply of
  // `replyBytes` bytes, at most timeoutMs (0 = replyTimeoutMs). Returns replyBytes when it
  // arrived whole, else -1 (lastReply says why).
  // After a whole reply that begins with an echo: true when the echo is `code`; otherwise the
  // exchange counts as failed (Reply::Missing) and the line is marked.
  bool EchoIs(uint8_t code);
  int Exchange(std::initializer_list<uint8_t> command, int replyBytes, uint32_t timeoutMs = 0);
  int Exchange(const uint8_t* command, int n, int replyBytes, uint32_t timeoutMs);
  // The same for a reply of up to replyBytes made of units of unitBytes (a bulk block of
  // scans): when it is not whole in time, the whole units that came are taken (their count of
  // bytes is returned) and the line is marked.
  int ExchangeUpTo(std::initializer_list<uint8_t> command, int replyBytes, int unitBytes,
                   uint32_t timeoutMs);
  // An exchange in two halves, so that several meters can be asked before any reply is taken
  // (the live cycle asks every meter first and then takes the replies in slot order: the meters
  // answer side by side and the cycle pays one round trip).
  // - SendRequest: the first half of Exchange (the line brought to a known state, the command in
  //   one write); the reply time-out counts from here. False when the command did not go out
  //   (lastReply says why; TakeReply then fails with it).
  // - PollReply: one look at the queue, without waiting; true once the reply is settled: seen
  //   whole before its time-out ran out, the time-out passed, or the bridge failed.
  // - TakeReply: waits for what is still open and takes the reply under the rules of Exchange:
  //   replyBytes when it arrived whole in time and nothing came after it, else -1.
  // Any other exchange or request on this object before TakeReply gives the pending reply up:
  // it may still come, so the line is marked, and TakeReply fails (Reply::Missing).
  // - ReadyLine: the known-state half of SendRequest alone. Several meters' lines are made ready
  //   before any of them is asked, so that one line's recovery (a drain may take up to a second)
  //   does not run out another's reply time-out. False when the line could not be made ready:
  //   the request is then not to be sent, and TakeReply fails with the reason.
  bool ReadyLine();
  bool SendRequest(std::initializer_list<uint8_t> command, int replyBytes, uint32_t timeoutMs = 0);
  // The same for `n` command bytes holding several commands in one write: the meter answers
  // them in order, and their replies (`replyParts` bytes each, at most four) are taken as one
  // reply of their summed length. Each part has the time-out from the end of the part before
  // it, as if its command had been sent then.
  bool SendRequest(const uint8_t* command, int n, std::initializer_list<int> replyParts,
                   uint32_t timeoutMs = 0);
  bool PollReply();
  int TakeReply();
  bool requestPending() const { return pending_.active; }
  // Polls the pending replies of `meters` (null entries are skipped) until each is settled,
  // letting the window process messages about once a millisecond.
  static void AwaitReplies(TZYBASIC* const* meters, size_t n);

  // Sends the bytes of a command without a reply, one write per byte; returns the result of
  // the last write.
  int Send(std::initializer_list<uint8_t> bytes);
  // The write result of the last exchange's command: 1 when it went out, else 0 or the
  // negated bridge status.
  int SentResult() const;
  // How long a store in EEPROM (0x1A) and the generic temperature reading may take.
  static constexpr uint32_t kStoreTimeoutMs = 100000;
  static constexpr uint32_t kTemperatureTimeoutMs = 400;

  virtual int GetChannel() { return 0; }
  virtual void SetChannel() {}

  // Installs this object's handle as the link's current handle.
  void Select() const { usbCurrentHandle = USBHandle; }

  int Init();
  int LoadModuleParameters();
  int GetDriverRevision() const { return 102; }
  uint8_t GetID();
  void GetInstrumentInfo(TStringList& sld, TStringList& slp);

  int GetSystemStatusByte(uint8_t code, uint8_t& data);
  int GetSystemStatusByte16(uint8_t code, TData16& data);
  int BusXFer(uint8_t dataOut, uint8_t& data);
  int BusXFerBuffer(uint8_t dataOut, uint8_t& data);
  void Reset(int mode);
  int EEPROM_Reset();
  int RemoteMode(int mode);
  void BackLight(uint8_t state);
  uint8_t GetBusy();
  int WaitReady();
  uint8_t DataTest(uint8_t data);
  void SetUtilityByte(uint8_t uByte);
  void SetUtilityDataByte(uint8_t uByte, uint8_t dByte);
  void SetUtilityDataByte2(uint8_t uByte, uint8_t dByte1, uint8_t dByte2);
  void SetUtilityDataWord(uint8_t uByte, uint16_t dWord);

  // 0x16 size address: true when the size bytes came whole (they are then in usbRxBuffer).
  bool EERead(uint16_t addr, uint8_t size);
  uint16_t EEReadWord(uint16_t addr);
  int EEReadInteger(uint16_t addr);
  uint8_t EEReadByte(uint16_t addr);
  int EEWriteWord(uint16_t addr, uint16_t data);
  int EEWriteInteger(uint16_t addr, int data);
  int EEWriteByte(uint16_t addr, uint8_t data);
  void EEWriteBuffer(uint16_t address, int count, const uint8_t* bytes);
  // Reads count bytes in blocks of at most 64 (0x16 with the block size), mirroring
  // EEWriteBuffer. Bytes that do not arrive read as 0.
  void EEReadBuffer(uint16_t address, int count, uint8_t* bytes);
  void EECheckSum(uint16_t startAddr, uint16_t endAddr, uint16_t& chksum);
  bool CheckSumTest();
  uint16_t UpdateCheckSum();
  void EEDateWrite(uint16_t addr, uint16_t mm, uint16_t dd, uint16_t yy);
  void EEDateRead(uint16_t addr, uint16_t& mm, uint16_t& dd, uint16_t& yy);
  void WriteEEPROM(bool copyFlag);

  int ReadTemperature(int& temperature);
  void ReadValueCh(int channel, float& value);
  double ConvertToCelcius(int tempVal) const;
  double ConvertToFarenheit(int tempVal) const;
  int SetTempCal(int tempCal);
  int SetTempMode(uint8_t mode);

 protected:
  // Closes the handle once when one is held.
  void CloseHandle();

 private:
  // Drains the line until it has been quiet for kQuietMs, then proves it in step with the
  // echo handshake; false when it could not (the exchange is then not made).
  bool BringLineToKnownState();
  bool DrainUntilQuiet();
  // The echo handshake on a drained line: 1 when exactly its one byte came back, 0 when nothing
  // came in time, -2 when it could not be written, -4 when other bytes came. `afterGivingUp`:
  // this object gave up a reply that may still come. Its last byte could be an echo (a lost
  // echo's always is), so one byte is not proof enough: the line must then also stay quiet
  // until the new echo, had it been late, would have come.
  int Handshake(bool afterGivingUp);
  int Transact(const uint8_t* command, int n, int replyBytes, int unitBytes, uint32_t timeoutMs);
  // The halves of an exchange: the line brought to a known state and the command written
  // (false with `why` set when it did not go out), and the reply waited for until `deadline`
  // (monotonic microseconds) and taken. `seenWhole`: a poll already saw it whole in time.
  bool SendCommand(const uint8_t* command, int n, Reply& why);
  int ReceiveReply(int replyBytes, int unitBytes, uint64_t deadline, bool seenWhole);
  int Failed(Reply why);
  // A request sent and its reply not taken yet.
  struct PendingReply {
    bool active = false;
    bool notSent = false;       // the command did not go out
    bool settled = false;       // whole, out of time, or the bridge failed
    bool whole = false;         // seen whole before the deadline
    bool bridgeFailed = false;  // a queue query failed while polling
    int replyBytes = 0;
    uint64_t deadline = 0;  // of the part awaited
    // The parts of a reply to several commands: where each ends, the part awaited, and the
    // time-out each has from the end of the one before.
    std::array<int, 4> partEnds{};
    int parts = 1;
    int part = 0;
    uint64_t partMicros = 0;
  };
  PendingReply pending_;
  // Gives up a pending reply before another exchange: it may still come.
  void GiveUpPending();
};

}  // namespace zerin
