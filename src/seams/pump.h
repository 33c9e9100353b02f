// The message pump hook. The waits of the link call pumpMessages() so that the window stays
// alive during them; the plain C++ layers leave the hook empty, the program sets it to Qt's
// event processing.
#pragma once

namespace zerin {

using MessagePump = void (*)();

// Installs the hook (nullptr = none). Returns the previous one.
MessagePump setMessagePump(MessagePump pump);
// Runs the hook, on the thread that runs the window only: a helper thread (one that called
// markHelperThread) never processes the window's messages.
void pumpMessages();
// Marks the calling thread as a helper thread, for its lifetime.
void markHelperThread();

}  // namespace zerin
