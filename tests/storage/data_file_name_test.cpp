// Data file names: the date and time fields a station's name may hold, and the room a name
// leaves for its journal and its continuations.
#include "storage/data_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zerin {
namespace {

TEST(DataFileName, DateFieldsAreFilledFromTheRunsStart) {
  const LocalDateTime at{2026, 3, 4, 9, 5, 7, 250};
  struct Case {
    const char* name;
    bool ok;
    const char* expanded;
    bool fields;
  } cases[] = {
      {"runs/%Y-%m-%d_%H%M%S.csv", true, "runs/2026-03-04_090507.csv", true},
      {"plain.csv", true, "plain.csv", false},
      {"%Y/%m/%d/run.xls", true, "2026/03/04/run.xls", true},
      {"100%%.csv", true, "100%.csv", false},
      {"%%Y.csv", true, "%Y.csv", false},
      {"run-%q.csv", false, "", false},
      {"run-%y.csv", false, "", false},
      {"run%", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out, error;
    EXPECT_EQ(ExpandDateFields(c.name, at, out, error), c.ok);
    EXPECT_EQ(HasDateFields(c.name), c.fields);
    if (c.ok) {
      EXPECT_EQ(out, c.expanded);
    } else {
      EXPECT_NE(error.find(kDateFieldsText), std::string::npos) << error;
    }
  }
}

TEST(DataFileName, ANameLeavesRoomForItsJournalAndContinuations) {
  struct Case {
    size_t length;
    bool continued;
    bool fits;
  } cases[] = {{8, false, true},    {247, false, true}, {248, false, false},
               {255, false, false}, {244, true, true},  {245, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.continued ? " continued" : ""));
    std::string message;
    EXPECT_EQ(DataFileNameFits("folder/" + std::string(c.length, 'n'), c.continued, message),
              c.fits);
    if (!c.fits) {
      EXPECT_NE(message.find("at most " + std::to_string(c.continued ? 244 : 247) + " bytes"),
                std::string::npos)
          << message;
    }
  }
}

}  // namespace
}  // namespace zerin
