#include "store/store_close.h"

namespace zerin {

bool ReportStoreClose(StoreSink& store, int closeMillis, std::FILE* out, std::FILE* err) {
  const StoreStatus s = store.close(closeMillis);
  std::fprintf(out, "%s\n", StoreStatusText(s).c_str());
  if (s.spooled > 0)
    std::fprintf(out, "Store: %lld sample(s) wait in %s for the next run\n",
                 static_cast<long long>(s.spooled), store.spoolPath().c_str());
  if (s.rejected > 0)
    std::fprintf(out,
                 "Store: %lld record(s) the server refused are kept in %s.rejected "
                 "(zerin-store rejected FILE shows them, zerin-store replay FILE sends them "
                 "again)\n",
                 static_cast<long long>(s.rejected), store.spoolPath().c_str());
  if (s.textReplaced > 0)
    std::fprintf(out, "Store: %lld byte(s) of text that were not UTF-8 are stored as U+FFFD\n",
                 static_cast<long long>(s.textReplaced));
  bool whole = true;
  if (s.unsaved > 0) {
    std::fprintf(err, "zerin: %lld sample(s) are neither in the store nor in the spool: %s\n",
                 static_cast<long long>(s.unsaved), s.spoolError.c_str());
    whole = false;
  }
  if (s.incompatible) {
    std::fprintf(err, "zerin: this program may not write the store: %s\n", s.message.c_str());
    whole = false;
  }
  return whole;
}

}  // namespace zerin
