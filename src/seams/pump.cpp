#include "seams/pump.h"

namespace zerin {

namespace {
MessagePump hook = nullptr;
}

MessagePump setMessagePump(MessagePump pump) {
  MessagePump previous = hook;
  hook = pump;
  return previous;
}

void pumpMessages() {
  if (hook) hook();
}

}  // namespace zerin
