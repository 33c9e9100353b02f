// The arithmetic of the analysis panel's fields and labels: shifting the window, the chart's
// zoom, time texts, the rate selector and the resampler, and the export's number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bulk/bulk_file.h"
#include "bulk/bulk_view.h"
#include "bulk/bulk_window.h"
#include "bulk/capture_clock.h"
#include "bulk/general_float.h"
#include "bulk/resampler.h"

namespace zerin {
namespace {

TEST(BulkFields, ShiftRightCarriesAndShiftLeftBorrows) {
  struct Case {
    BulkWindow before;
    bool right;
    BulkWindow after;
  };
  const Case cases[] = {
      {{0, 59, 50, 0, 0, 20}, true, {1, 0, 10, 0, 0, 20}},
      {{0, 0, 0, 0, 0, 45}, true, {0, 0, 45, 0, 0, 45}},
      {{2, 30, 0, 1, 45, 0}, true, {4, 15, 0, 1, 45, 0}},
      {{0, 0, 5, 0, 0, 10}, false, {0, 0, 0, 0, 0, 10}},     // before the start: 0:0:0
      {{1, 0, 10, 0, 0, 20}, false, {0, 59, 50, 0, 0, 20}},  // borrow a minute, then an hour
      {{0, 5, 0, 0, 1, 30}, false, {0, 3, 30, 0, 1, 30}},
      {{0, 0, 30, 1, 0, 0}, false, {0, 0, 0, 1, 0, 0}},  // hours below 0
  };
  for (const Case& c : cases) {
    BulkWindow w = c.before;
    c.right ? ShiftRight(w) : ShiftLeft(w);
    EXPECT_EQ(w, c.after) << c.before.startH << ":" << c.before.startM << ":" << c.before.startS
                          << (c.right ? " right" : " left");
  }
}

TEST(BulkFields, ChartZoomAndWholeRunSetTheFields) {
  // Zoomed to 1.5 .. 3.25 minutes.
  EXPECT_EQ(WindowFromAxis(60, 1.5, 3.25), (BulkWindow{0, 1, 30, 0, 1, 45}));
  // A zoom before the start begins at 0; an interval of under a second becomes one second.
  EXPECT_EQ(WindowFromAxis(1, -4, 0.5), (BulkWindow{0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(WindowFromAxis(3600, 1.25, 2.5), (BulkWindow{1, 15, 0, 1, 15, 0}));
  EXPECT_EQ(WholeRunWindow({0, 9, 48, 1000}), (BulkWindow{0, 0, 0, 0, 9, 48}));
}

TEST(BulkFields, TimeTexts) {
  EXPECT_EQ(TimeLeftText(60 + 5 / 60.0), "1:00:05");
  EXPECT_EQ(TimeLeftText(12.5), "0:12:30");
  EXPECT_EQ(TimeLeftText(125 + 59.5 / 60), "2:05:59");
  EXPECT_EQ(TimeLeftText(-0.01), "-1:59:59");  // the last pass, before the label is cleared
  struct Split {
    double minutes;
    const char* text;
  };
  for (const Split& s : {Split{9.8, "0:9:48"}, Split{1.0 / 60, "0:0:1"}, Split{61.5, "1:1:30"},
                         Split{60 + 5 / 60.0, "1:0:5"}}) {
    EXPECT_EQ(HmsText(SplitMinutes(s.minutes)), s.text) << s.minutes;
  }
  EXPECT_EQ(CountLabelText(15000), "Count : 15000");
  EXPECT_EQ(TestLengthLabelText({0, 9, 48}), "Test Length : 0:9:48");
  EXPECT_EQ((BulkStamp{24, 0, 3, 249}).text(), "24:00:03.996");
  EXPECT_EQ(FidelityText(1, 100), "99.990 %");
  EXPECT_EQ(FidelityText(0, 5), "100.000 %");
  EXPECT_EQ(FidelityText(3, 0), "n/a");
}

TEST(BulkFields, RateSelectorItems) {
  ASSERT_EQ(kRateItems.size(), 20u);
  for (int i = 0; i < kRateItemCount; ++i) {
    EXPECT_EQ(kRateItems[i].upsamp, 20 - i);
    // Each label is close to 85 x upsamp / 20.
    EXPECT_NEAR(std::stoi(kRateItems[i].text), 85.0 * kRateItems[i].upsamp / 20, 1.0);
  }
  EXPECT_EQ(RateIndexOf("43 Hz"), 10);
  EXPECT_EQ(RateIndexOf("44 Hz"), -1);
  int up = 7, down = 20;
  SelectRate(-1, up, down);
  EXPECT_EQ(up, 7);
  SelectRate(RateIndexOf("4 Hz"), up, down);
  EXPECT_EQ(up, 1);
  EXPECT_EQ(down, 20);
}

// Outputs of the resampler for the inputs 1, 2, 3, ...: which inputs make one, and its value.
TEST(BulkFields, ResamplerWeightsTheInputsSinceTheLastOutput) {
  struct Case {
    int U;
    std::vector<int> outputAt;  // input numbers (1-based) that make an output
    std::vector<double> values;
  };
  const Case cases[] = {
      {20, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {10, {1, 3, 5}, {1, 2.5, 4.5}},  // "43 Hz": pairs
      {5, {1, 5}, {1, 3.5}},           // "21 Hz": the mean of four after the first
      // "64 Hz": 3 outputs in 4 inputs; the third input weighs 10 of 15 in the second output.
      {15, {1, 3, 4, 5}, {1, 2.4, 4, 5}},
  };
  for (const Case& c : cases) {
    Resampler r;
    std::vector<int> at;
    std::vector<double> values;
    for (int i = 1; i <= 6; ++i) {
      double out = 0;
      if (r.take(i, c.U, 20, out)) {
        at.push_back(i);
        values.push_back(out);
      }
    }
    EXPECT_EQ(at, c.outputAt) << c.U;
    ASSERT_EQ(values.size(), c.values.size()) << c.U;
    for (size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(values[k], c.values[k], 1e-12) << c.U;
  }
}

TEST(BulkFields, GeneralNumberText) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {-23.456789012345678, "-23.4567890123457"},
      {-10, "-10"},
      {0.5, "0.5"},
      {0.00001, "0.00001"},
      {0.0000015, "1.5E-6"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {-2.5e20, "-2.5E20"},
      {0.0, "0"},
      {-0.0, "0"},
      {1.0 / 3, "0.333333333333333"},
      {99.99999999999999, "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(GeneralFloatText(c.v), c.text) << c.v;
  EXPECT_EQ(GeneralFloatText(-12.25, ","), "-12,25");
  std::string s;
  AppendFixed(s, 0.0117647, 3, ".");
  AppendFixed(s, 2.5, 3, ",");
  EXPECT_EQ(s, "0.0122,500");
}

// The integer rounding to 15 digits agrees with the standard library's everywhere: random
// values over the whole range, decimal boundaries and values next to them, halves at the 15th
// digit.
TEST(BulkFields, FifteenDigitRoundingMatchesTheLibrary) {
  std::mt19937_64 random(11);
  std::vector<double> values;
  for (int i = 0; i < 200000; ++i) {
    const double mantissa = std::uniform_real_distribution<double>(1, 10)(random);
    values.push_back(mantissa * std::pow(10.0, static_cast<int>(random() % 24) - 7));
    uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any) && any != 0) values.push_back(std::fabs(any));
  }
  for (int e = -6; e <= 16; ++e) {
    const double p = std::pow(10.0, e);
    for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 9.999999999999995 * p,
                     1.000000000000005 * p, 2.5 * p, 1.234567890123455 * p})
      values.push_back(v);
  }
  for (double v : values) {
    const Digits15 fast = RoundTo15Digits(v);
    const Digits15 ref = RoundTo15DigitsReference(v);
    ASSERT_EQ(std::string(fast.digits, 15), std::string(ref.digits, 15)) << v;
    ASSERT_EQ(fast.exponent, ref.exponent) << v;
  }
}

}  // namespace
}  // namespace zerin
