#include "gui/dialogs/usb_models.h"

#include <string_view>

namespace zerin {
namespace {

struct Model {
  std::string_view description;
  int moduleType;
};

constexpr Model kModels[] = {
    {"Amrel", 10}, {"Borin", 23},   {"Cavix", 11},     {"Davor", 11},
    {"Elmar", 12}, {"ElmarVX", 12}, {"Fenwa", 13},     {"Gorsk", 17},
    {"Hyrel", 14}, {"Isvetra", 14}, {"KolbaBiDi", 26}, {"KolbaFTTX", 27},
};

}  // namespace

int ModuleTypeOf(const std::string& description) {
  for (const Model& m : kModels)
    if (m.description == description) return m.moduleType;
  return 0;
}

}  // namespace zerin
