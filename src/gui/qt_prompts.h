// The program's prompts: standard message boxes, file dialogs and the colour dialog.
#pragma once

#include <QString>

#include "seams/prompts.h"

namespace zerin {

class QtPrompts final : public Prompts {
 public:
  MsgResult message(MsgKind kind, MsgButtons buttons, const std::string& text) override;
  // A box that does not stop the run: shown, and closed by the operator whenever.
  void notice(MsgKind kind, const std::string& text) override;
  std::string saveFile(const FileDialog& dialog) override;
  std::string openFile(const FileDialog& dialog) override;
  bool chooseColor(uint32_t& rgb) override;
};

// "Excel Files (*.XLS)|*.xls|CSV File (*.CSV)|*.csv" -> "Excel Files (*.xls);;CSV File (*.csv)":
// pairs of description and pattern, the pattern in force.
QString QtFileFilter(const std::string& filter);

}  // namespace zerin
