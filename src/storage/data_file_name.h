// Names of data files: the date and time fields a name may hold, so that an unattended station
// starts a new file at each start (runs/%Y-%m-%d_%H%M%S.csv), and the length a name may have
// when its journal and the continuations of a full sheet are named after it.
#pragma once

#include <string>

#include "seams/clock.h"

namespace zerin {

// The fields of a data file name, replaced by the local time at which a run starts: %Y year
// (four digits), %m month, %d day, %H hour, %M minute, %S second (two digits each); %% is a
// percent sign.
inline constexpr const char* kDateFieldsText = "%Y %m %d %H %M %S";

// `name` holds a field.
bool HasDateFields(const std::string& name);
// `name` with its fields replaced by `at`. False, with `error` saying which, when it holds a
// "%" that is not one of the fields.
bool ExpandDateFields(const std::string& name, const LocalDateTime& at, std::string& out,
                      std::string& error);

// Digits a continuation's number may take ("run999.xls").
inline constexpr int kContinuationDigits = 3;

// `name` leaves room for its journal (".journal") and, with `continued`, for the workbooks a
// full sheet goes on in and their journals; otherwise `message` names the limit.
bool DataFileNameFits(const std::string& name, bool continued, std::string& message);

}  // namespace zerin
