// The end of a program run's store: the sink closed within its bound and what became of every
// sample said plainly.
#pragma once

#include <cstdio>

#include "store/store_sink.h"

namespace zerin {

// Closes `store` within `closeMillis` and tells on `out` its final state, the samples that wait
// in the spool for the next program run (as counted on disk) and the records the server
// refused; on `err` the samples that neither the store nor the spool took, and a store this
// program may not write. False in those two cases.
bool ReportStoreClose(StoreSink& store, int closeMillis, std::FILE* out, std::FILE* err);

}  // namespace zerin
