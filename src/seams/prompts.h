// Operator messages and file/colour dialogs go through one interface: the program shows real
// dialogs, the headless mode prints, tests script the answers and check the texts asked.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zerin {

enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, YesNo, OkCancel, OkAbort };
// Dismissed: the box was closed without a button (Escape, its close button); a dismissed
// question never counts as an answer that loses data.
enum class MsgResult { Ok, Cancel, Yes, No, Abort, Dismissed };

struct FileDialog {
  std::string title;
  std::string filter;            // "CSV files (*.csv)|*.csv|..." style, as the caller words it
  std::string defaultExtension;  // without the dot
  std::string initialPath;
  int filterIndex = 1;  // the entry of `filter` selected when the dialog opens, from 1
};

class Prompts {
 public:
  virtual ~Prompts() = default;
  virtual MsgResult message(MsgKind kind, MsgButtons buttons, const std::string& text) = 0;
  // A message that does not wait for the operator (a run goes on while it is shown).
  virtual void notice(MsgKind kind, const std::string& text) {
    message(kind, MsgButtons::Ok, text);
  }
  // Empty result = cancelled.
  virtual std::string saveFile(const FileDialog& dialog) = 0;
  virtual std::string openFile(const FileDialog& dialog) = 0;
  // Colours are 0xRRGGBB. Returns false when cancelled.
  virtual bool chooseColor(uint32_t& rgb) = 0;
};

// Writes every message to standard error and answers with the first button (OK or Yes).
// Dialogs are cancelled. Used where no window exists.
class ConsolePrompts final : public Prompts {
 public:
  MsgResult message(MsgKind kind, MsgButtons buttons, const std::string& text) override;
  std::string saveFile(const FileDialog&) override { return {}; }
  std::string openFile(const FileDialog&) override { return {}; }
  bool chooseColor(uint32_t&) override { return false; }
};

// Records every message and answers from a queue (the default answer when the queue is empty:
// the first button).
class ScriptedPrompts final : public Prompts {
 public:
  struct Asked {
    MsgKind kind;
    MsgButtons buttons;
    std::string text;
  };
  std::vector<Asked> asked;
  std::deque<MsgResult> answers;
  std::deque<std::string> files;
  std::deque<uint32_t> colors;

  MsgResult message(MsgKind kind, MsgButtons buttons, const std::string& text) override;
  std::string saveFile(const FileDialog& dialog) override;
  std::string openFile(const FileDialog& dialog) override;
  bool chooseColor(uint32_t& rgb) override;
  std::vector<FileDialog> dialogs;
};

MsgResult firstButton(MsgButtons buttons);

// The prompts in force (console prompts unless the program or a test installed others).
Prompts& prompts();
Prompts* setPrompts(Prompts* p);

class ScopedPrompts {
 public:
  explicit ScopedPrompts(Prompts& p) : previous_(setPrompts(&p)) {}
  ~ScopedPrompts() { setPrompts(previous_); }
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;

 private:
  Prompts* previous_;
};

}  // namespace zerin
