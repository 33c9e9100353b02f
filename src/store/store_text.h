// Texts on their way into the store. The store speaks UTF-8; a text that is not valid UTF-8
// (a comment typed in another encoding, a meter's description with a stray byte) is stored
// with each bad byte replaced by U+FFFD rather than refused, and a database of another encoding
// gets every character it cannot hold as "?".
#pragma once

#include <string>

namespace zerin {

// `text` with every byte that does not belong to a valid UTF-8 sequence replaced by U+FFFD;
// `replaced` counts them (it is added to).
std::string ValidUtf8(const std::string& text, int& replaced);

// What the store's event log and the run journal say of a run whose texts had `replaced` bytes
// replaced.
std::string StoreTextNote(int replaced);

// `text` (UTF-8) as a database of `serverEncoding` can hold it: as it is for UTF8 and SQL_ASCII,
// characters beyond U+00FF as "?" for LATIN1, characters beyond ASCII as "?" for any other.
std::string TextForDatabase(const std::string& text, const std::string& serverEncoding);

}  // namespace zerin
