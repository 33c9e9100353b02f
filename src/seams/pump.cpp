#include "seams/pump.h"

namespace zerin {

namespace {
MessagePump hook = nullptr;
thread_local bool helperThread = false;
}  // namespace

MessagePump setMessagePump(MessagePump pump) {
  MessagePump previous = hook;
  hook = pump;
  return previous;
}

void pumpMessages() {
  if (hook && !helperThread) hook();
}

void markHelperThread() { helperThread = true; }

}  // namespace zerin
