#include "gui/column_limit_offer.h"

#include "gui/fm_zerin.h"
#include "gui/views/data_file_sheet_view.h"
#include "run/sheet_columns.h"

namespace zerin {

FitOffer OfferChannelsThatFit(TfmZerin& w, const std::string& problem) {
  std::string refusal;
  if (w.dataFileSheet->kind() != DataFileKind::Xls || w.dataFile.ColumnsFit(refusal) ||
      refusal != problem)
    return FitOffer::NotAsked;
  const int first = FirstSlotBeyondSheet(w.dataFile.placement());
  if (first <= 0) return FitOffer::NotAsked;  // no channel fits at this column
  const std::string question =
      problem + "\n\nTick only the channels up to CH" + std::to_string(first) + " and start?";
  if (prompts().message(MsgKind::Confirmation, MsgButtons::YesNo, question) != MsgResult::Yes)
    return FitOffer::Declined;
  w.channelMap.UntickFrom(first);
  w.ChannelsChosen();  // the list, the tables and the legend follow
  return w.dataFile.ColumnsFit(refusal) ? FitOffer::Accepted : FitOffer::Declined;
}

}  // namespace zerin
