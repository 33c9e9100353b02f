// START with the workbook selected and more channels ticked than a sheet has columns for: the
// operator is offered to tick only the channels that fit and go on.
#pragma once

#include <string>

namespace zerin {

class TfmZerin;

enum class FitOffer {
  NotAsked,  // `problem` is not the column limit (or no channel would fit): show it as it is
  Declined,  // the operator kept the channels; nothing changed and the run does not start
  Accepted,  // the channels beyond the sheet are unticked; the run may start
};

FitOffer OfferChannelsThatFit(TfmZerin& window, const std::string& problem);

}  // namespace zerin
