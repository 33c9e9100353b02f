#include "instruments/usbopm_products.h"

namespace zerin::opm {

namespace {

// clang-format off
constexpr ProductRule kRules[] = {
  // id    asks  from  names  remote calibrated ch0
  {420,  true,  0,    false, false, true,      false},  // Elmar
  {445,  true,  104,  true,  true,  true,      true},   // Lorvo
  {1260, true,  0,    false, false, false,     false},  // Gorsk
};
constexpr ProductRule kOther{};

constexpr DefaultCalVariant kVariantA{3, {{850, 3850}, {1300, 6200}, {1550, 6350}}};
constexpr DefaultCalVariant kVariantB{6, {{850, 3850}, {980, 4220}, {1300, 6200},
                                          {1310, 6300}, {1480, 6250}, {1550, 6550}}};
constexpr DefaultCalVariant kVariantC{3, {{650, 3850}, {850, 6200}, {980, 6350}}};
constexpr DefaultCalVariant kVariantD{3, {{650, 3850}, {850, 6200}, {980, 6350}}};
constexpr DefaultCalVariant kVariantE{5, {{480, 2850}, {650, 3850}, {850, 6200},
                                          {980, 6350}, {1080, 6450}}};
// clang-format on

}  // namespace

const ProductRule& productRule(int productId) {
  for (const ProductRule& r : kRules)
    if (r.productId == productId) return r;
  return kOther;
}

const DefaultCalVariant& defaultCalVariant(int index) {
  static constexpr const DefaultCalVariant* kByIndex[] = {&kVariantA, &kVariantB, &kVariantB,
                                                          &kVariantC, &kVariantD, &kVariantE};
  return index >= 0 && index < 6 ? *kByIndex[index] : kVariantA;
}

}  // namespace zerin::opm
