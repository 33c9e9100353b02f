#include "seams/prompts.h"

#include <cstdio>

namespace zerin {

MsgResult firstButton(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::YesNo:
      return MsgResult::Yes;
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
    case MsgButtons::OkAbort:
      break;
  }
  return MsgResult::Ok;
}

MsgResult ConsolePrompts::message(MsgKind kind, MsgButtons buttons, const std::string& text) {
  static const char* const kNames[] = {"warning", "error", "information", "confirmation"};
  std::fprintf(stderr, "%s: %s\n", kNames[static_cast<int>(kind)], text.c_str());
  return firstButton(buttons);
}

MsgResult ScriptedPrompts::message(MsgKind kind, MsgButtons buttons, const std::string& text) {
  asked.push_back({kind, buttons, text});
  if (answers.empty()) return firstButton(buttons);
  const MsgResult r = answers.front();
  answers.pop_front();
  return r;
}

std::string ScriptedPrompts::saveFile(const FileDialog& dialog) {
  dialogs.push_back(dialog);
  if (files.empty()) return {};
  std::string f = files.front();
  files.pop_front();
  return f;
}

std::string ScriptedPrompts::openFile(const FileDialog& dialog) { return saveFile(dialog); }

bool ScriptedPrompts::chooseColor(uint32_t& rgb) {
  if (colors.empty()) return false;
  rgb = colors.front();
  colors.pop_front();
  return true;
}

namespace {
ConsolePrompts& consolePrompts() {
  static ConsolePrompts p;
  return p;
}
Prompts* current = nullptr;
}  // namespace

Prompts& prompts() { return current ? *current : consolePrompts(); }

Prompts* setPrompts(Prompts* p) {
  Prompts* previous = current;
  current = p;
  return previous;
}

}  // namespace zerin
