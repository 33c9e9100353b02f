#include "gui/controls/time_select.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <string>

#include "gui/controls/int_field.h"
#include "gui/controls/spinner.h"
#include "seams/prompts.h"

namespace zerin {
namespace {

struct Hms {
  int h, m, s, ms;
  bool operator==(const Hms&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Hms& t) {
  return os << t.h << " h " << t.m << " min " << t.s << " s " << t.ms << " ms";
}

class TimeSelectTest : public ::testing::Test {
 protected:
  TimeSelectTest() : guard_(prompts) {
    ts.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&ts));
  }

  void set(const Hms& t) {
    ts.SetHours(t.h);
    ts.SetMinutes(t.m);
    ts.SetSeconds(t.s);
    ts.SetMilliSeconds(t.ms);
  }
  Hms get() const { return {ts.Hours(), ts.Minutes(), ts.Seconds(), ts.MilliSeconds()}; }
  TIntField* field(const char* name) const { return ts.findChild<TIntField*>(name); }
  QToolButton* button(const char* spinner, const char* which) const {
    TSpinner* s = ts.findChild<TSpinner*>(spinner);
    return s ? s->findChild<QToolButton*>(which) : nullptr;
  }

  ScriptedPrompts prompts;
  TTimeSelect ts;

 private:
  ScopedPrompts guard_;
};

TEST_F(TimeSelectTest, SpinnersWrapAndCarryOrBorrow) {
  struct Case {
    Hms start;
    const char* spinner;
    const char* direction;
    Hms expected;
  };
  const Case cases[] = {
      {{0, 59, 0, 0}, "FMinAdjust", "up", {1, 0, 0, 0}},
      {{1, 0, 0, 0}, "FMinAdjust", "down", {0, 59, 0, 0}},
      {{0, 0, 0, 0}, "FMinAdjust", "down", {0, 59, 0, 0}},
      {{9999, 59, 0, 0}, "FMinAdjust", "up", {9999, 0, 0, 0}},
      {{3, 20, 0, 0}, "FMinAdjust", "up", {3, 21, 0, 0}},
      {{0, 59, 59, 0}, "FSecAdjust", "up", {1, 0, 0, 0}},
      {{0, 5, 59, 0}, "FSecAdjust", "up", {0, 6, 0, 0}},
      {{9999, 59, 59, 0}, "FSecAdjust", "up", {9999, 0, 0, 0}},
      {{0, 0, 0, 0}, "FSecAdjust", "down", {0, 59, 59, 0}},
      {{2, 0, 0, 0}, "FSecAdjust", "down", {1, 59, 59, 0}},
      {{0, 7, 0, 0}, "FSecAdjust", "down", {0, 6, 59, 0}},
      {{0, 0, 30, 0}, "FSecAdjust", "up", {0, 0, 31, 0}},
      {{0, 0, 59, 900}, "FMilliSecAdjust", "up", {0, 1, 0, 0}},
      {{0, 59, 59, 900}, "FMilliSecAdjust", "up", {0, 59, 0, 0}},
      {{4, 59, 59, 900}, "FMilliSecAdjust", "up", {4, 59, 0, 0}},
      {{0, 0, 10, 900}, "FMilliSecAdjust", "up", {0, 0, 11, 0}},
      {{0, 0, 10, 300}, "FMilliSecAdjust", "up", {0, 0, 10, 400}},
      {{0, 0, 5, 0}, "FMilliSecAdjust", "down", {0, 0, 4, 900}},
      {{0, 1, 0, 0}, "FMilliSecAdjust", "down", {0, 0, 59, 900}},
      {{1, 0, 0, 0}, "FMilliSecAdjust", "down", {1, 0, 59, 900}},
      {{9999, 10, 0, 0}, "FHourAdjust", "up", {0, 10, 0, 0}},
      {{0, 10, 0, 0}, "FHourAdjust", "down", {9999, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    set(c.start);
    QToolButton* b = button(c.spinner, c.direction);
    ASSERT_NE(b, nullptr) << c.spinner << " " << c.direction;
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(get(), c.expected) << "from " << c.start << ", " << c.spinner << " " << c.direction;
  }
}

TEST_F(TimeSelectTest, HeldButtonRepeats) {
  set({0, 0, 58, 0});
  QToolButton* up = button("FSecAdjust", "up");
  ASSERT_NE(up, nullptr);
  QTest::mousePress(up, Qt::LeftButton);
  QElapsedTimer waited;
  waited.start();
  while (ts.Minutes() == 0 && waited.elapsed() < 10000) QTest::qWait(20);
  QTest::mouseRelease(up, Qt::LeftButton);
  // Two steps without a second click: 58 -> 59 -> 0, carrying into the minutes.
  EXPECT_EQ(ts.Minutes(), 1);
}

TEST_F(TimeSelectTest, TotalsAndSplitting) {
  set({0, 0, 0, 500});
  ts.SetTotalSeconds(3661);
  EXPECT_EQ(get(), (Hms{1, 1, 1, 500}));  // milliseconds untouched
  EXPECT_EQ(ts.TotalSeconds(), 3661);

  set({1, 2, 3, 400});
  EXPECT_EQ(ts.GetTotalMilliseconds(), 3723400);
  EXPECT_EQ(ts.TotalSeconds(), 3723);

  // Beyond 596 h the total no longer fits into 32 bits; it must not wrap.
  set({9999, 59, 59, 900});
  EXPECT_EQ(ts.GetTotalMilliseconds(), int64_t{35999999900});
  EXPECT_EQ(ts.TotalSeconds(), 35999999);
}

TEST_F(TimeSelectTest, WrittenValuesOutsideTheRangeStopAtItsEnds) {
  set({10000, 60, -1, 950});
  EXPECT_EQ(get(), (Hms{9999, 59, 0, 900}));
  ts.SetTotalSeconds(36000000);  // 10000 h
  EXPECT_EQ(get(), (Hms{9999, 0, 0, 900}));
  // A value between the spinner's steps is kept and stepped from.
  ts.SetMilliSeconds(250);
  QTest::mouseClick(button("FMilliSecAdjust", "up"), Qt::LeftButton);
  EXPECT_EQ(ts.MilliSeconds(), 350);
  EXPECT_EQ(field("FMilliSeconds")->text(), QStringLiteral("350"));
  ts.SetMilliSeconds(0);
  EXPECT_EQ(field("FMilliSeconds")->text(), QStringLiteral("000"));
}

TEST_F(TimeSelectTest, EntryOutsideTheRangeIsRefusedWithTheRangeMessage) {
  struct Case {
    const char* field;
    const char* typed;
    int before;
    int after;
    const char* message;  // nullptr = accepted silently
  };
  const Case cases[] = {
      {"FMinutes", "75", 12, 12, "Timer Setting Must be Between 0 and 59"},
      {"FSeconds", "60", 7, 7, "Timer Setting Must be Between 0 and 59"},
      {"FHours", "10000", 3, 3, "Timer Setting Must be Between 0 and 9999"},
      {"FMilliSeconds", "950", 500, 500, "Timer Setting Must be Between 000 and 900"},
      {"FMinutes", "59", 12, 59, nullptr},
      {"FHours", "9999", 3, 9999, nullptr},
      {"FMilliSeconds", "100", 500, 100, nullptr},
      {"FSeconds", "", 7, 0, nullptr},
  };
  for (const Case& c : cases) {
    TIntField* f = field(c.field);
    ASSERT_NE(f, nullptr) << c.field;
    f->SetValue(c.before);
    prompts.asked.clear();
    f->setFocus();
    f->selectAll();
    if (*c.typed)
      QTest::keyClicks(f, QString::fromLatin1(c.typed));
    else
      QTest::keyClick(f, Qt::Key_Delete);
    QTest::keyClick(f, Qt::Key_Return);
    SCOPED_TRACE(std::string(c.field) + " <- \"" + c.typed + "\"");
    EXPECT_EQ(f->Value(), c.after);
    EXPECT_EQ(f->text().toInt(), c.after);
    if (c.message) {
      ASSERT_EQ(prompts.asked.size(), 1u);
      EXPECT_EQ(prompts.asked[0].text, c.message);
      EXPECT_EQ(prompts.asked[0].kind, MsgKind::Warning);
      EXPECT_EQ(prompts.asked[0].buttons, MsgButtons::Ok);
    } else {
      EXPECT_TRUE(prompts.asked.empty());
    }
  }
}

TEST_F(TimeSelectTest, ShowMSecNarrowsAndWidensByOneCell) {
  QWidget* cell = ts.findChild<QWidget*>("FMilliSecPanel");
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(ts.ShowMSec());
  EXPECT_EQ(ts.width(), 408);
  EXPECT_EQ(ts.height(), 96);

  ts.SetShowMSec(false);
  EXPECT_EQ(ts.width(), 344);
  EXPECT_FALSE(cell->isVisible());
  ts.SetShowMSec(false);  // the same value again changes nothing
  EXPECT_EQ(ts.width(), 344);

  ts.SetShowMSec(true);
  EXPECT_EQ(ts.width(), 408);
  EXPECT_TRUE(cell->isVisible());
}

TEST_F(TimeSelectTest, EnabledSwitchesFieldsAndSpinnersTogether) {
  const char* const parts[] = {"FHours",      "FMinutes",   "FSeconds",   "FMilliSeconds",
                               "FHourAdjust", "FMinAdjust", "FSecAdjust", "FMilliSecAdjust"};
  ts.SetCaption(QStringLiteral("Acquisition Timer"));
  ts.SetEnabled(false);
  EXPECT_FALSE(ts.Enabled());
  for (const char* name : parts) EXPECT_FALSE(ts.findChild<QWidget*>(name)->isEnabled()) << name;
  EXPECT_TRUE(ts.isEnabled());
  ts.SetEnabled(true);
  EXPECT_TRUE(ts.Enabled());
  for (const char* name : parts) EXPECT_TRUE(ts.findChild<QWidget*>(name)->isEnabled()) << name;
  EXPECT_EQ(ts.findChild<QLabel*>("FLabel")->text(), QStringLiteral("Acquisition Timer"));
  EXPECT_EQ(ts.findChild<QLabel*>("FMilliSecLabel")->text(), QStringLiteral("millisec"));
}

}  // namespace
}  // namespace zerin
