// read_back.h - the check that a parsed tree is another tree read back from
// the generator's text.
#ifndef UZUJSON_TESTS_SUPPORT_READ_BACK_H_
#define UZUJSON_TESTS_SUPPORT_READ_BACK_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "extended_bits.h"
#include "tree_dump.h"
#include "uZuJSON/nodes.h"
#include "zu/float_text.h"

namespace zu_test {

// Checks that `parsed` is `original` read back: same kinds, order, names and
// strings; numbers the value of their written text, as the C library reads
// that text; every object indexed, its index finding each name at its first
// member.
inline void ExpectReadBack(const zu::TzuJSONbase* original,
                           const zu::TzuJSONbase* parsed,
                           const std::string& path) {
  static const CLocaleOracle oracle;
  SCOPED_TRACE(path);
  ASSERT_NE(original, nullptr);
  ASSERT_NE(parsed, nullptr);
  ASSERT_EQ(parsed->Kind(), original->Kind());
  switch (original->Kind()) {
    case zu::TzuJSONkind::jsNumber: {
      const long double value =
          static_cast<const zu::TzuJSONnumber*>(original)->FNumber;
      EXPECT_EQ(Bits(static_cast<const zu::TzuJSONnumber*>(parsed)->FNumber),
                Bits(oracle.Convert(zu::FloatToStr(value))))
          << zu::FloatToStr(value);
      break;
    }
    case zu::TzuJSONkind::jsString:
      EXPECT_EQ(Quote(static_cast<const zu::TzuJSONstring*>(parsed)->FText),
                Quote(static_cast<const zu::TzuJSONstring*>(original)->FText));
      break;
    case zu::TzuJSONkind::jsBoolean:
      EXPECT_EQ(static_cast<const zu::TzuJSONboolean*>(parsed)->FFlag != 0,
                static_cast<const zu::TzuJSONboolean*>(original)->FFlag != 0);
      break;
    case zu::TzuJSONkind::jsList:
      ASSERT_EQ(parsed->ChildCount(), original->ChildCount());
      for (std::int32_t i = 0; i < original->ChildCount(); ++i) {
        ExpectReadBack(original->ChildAt(i), parsed->ChildAt(i),
                       path + "/" + std::to_string(i));
      }
      break;
    case zu::TzuJSONkind::jsObject: {
      ASSERT_EQ(parsed->ChildCount(), original->ChildCount());
      const zu::TzuJSONobject* object = AsObject(parsed);
      EXPECT_TRUE(object->FIndexed);
      for (std::int32_t i = 0; i < original->ChildCount(); ++i) {
        const auto* want =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(original->ChildAt(i));
        const auto* got =
            dynamic_cast<const zu::TzuJSONobjectmethod*>(parsed->ChildAt(i));
        ASSERT_NE(want, nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(Quote(got->FMemberName), Quote(want->FMemberName));
        const std::int32_t first = object->FNameIndex.Find(got->FMemberName);
        EXPECT_LE(first, i);
        ASSERT_GE(first, 0);
        const auto* first_member = dynamic_cast<const zu::TzuJSONobjectmethod*>(
            parsed->ChildAt(first));
        EXPECT_EQ(first_member->FMemberName, got->FMemberName);
        ExpectReadBack(want->FMemberValue.get(), got->FMemberValue.get(),
                       path + "/" + std::to_string(i));
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_READ_BACK_H_
