// The real message boxes: a box closed without a button (Escape, its close button) answers
// "dismissed", never the No, Cancel or Abort that would otherwise stand for it; a box with OK
// alone has nothing to decide.
#include "gui/qt_prompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace zerin {
namespace {

// Acts on the message box once it is shown.
void OnTheBox(const std::function<void(QMessageBox&)>& act) {
  QTimer::singleShot(0, [act]() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      ADD_FAILURE() << "no message box";
      return;
    }
    act(*box);
  });
}

TEST(QtPrompts, AClosedBoxIsDismissedNotAnswered) {
  enum class Act { Escape, Close, Click };
  struct Case {
    MsgButtons buttons;
    Act act;
    QMessageBox::StandardButton clicked;  // with Act::Click
    MsgResult expected;
  } cases[] = {
      {MsgButtons::YesNo, Act::Escape, QMessageBox::NoButton, MsgResult::Dismissed},
      {MsgButtons::YesNo, Act::Close, QMessageBox::NoButton, MsgResult::Dismissed},
      {MsgButtons::YesNo, Act::Click, QMessageBox::No, MsgResult::No},
      {MsgButtons::YesNo, Act::Click, QMessageBox::Yes, MsgResult::Yes},
      {MsgButtons::OkCancel, Act::Escape, QMessageBox::NoButton, MsgResult::Dismissed},
      {MsgButtons::OkCancel, Act::Click, QMessageBox::Cancel, MsgResult::Cancel},
      {MsgButtons::OkAbort, Act::Close, QMessageBox::NoButton, MsgResult::Dismissed},
      {MsgButtons::OkAbort, Act::Click, QMessageBox::Abort, MsgResult::Abort},
      {MsgButtons::Ok, Act::Escape, QMessageBox::NoButton, MsgResult::Ok},
  };
  QtPrompts prompts;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    OnTheBox([&c](QMessageBox& box) {
      if (c.act == Act::Escape) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&box, &escape);
      } else if (c.act == Act::Close) {
        box.close();
      } else {
        box.button(c.clicked)->click();
      }
    });
    EXPECT_EQ(prompts.message(MsgKind::Warning, c.buttons, "question"), c.expected);
  }
}

}  // namespace
}  // namespace zerin
