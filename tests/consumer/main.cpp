// main.cpp - builds a small indexed object through the installed headers and
// checks what it reads back; exits with 1 and a message when anything differs.
// It does not compile when the package lets it include a platform tool.
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include <uZuJSON/uZuJSON.h>

// The platform tools stay in uZuJSON's own tree: the package installs none of
// their headers, and the library's include folders do not reach them.
#if __has_include(<zu/console.h>) || __has_include(<zu/clock.h>) || \
    __has_include(<zu/random.h>)
#error "the uZuJSON package gives access to a platform tools header"
#endif

namespace {

int failures = 0;

void Expect(bool ok, std::string_view what) {
  if (!ok) {
    std::cerr << "zujson-consumer: " << what << '\n';
    ++failures;
  }
}

}  // namespace

int main() {
  zu::TzuJSONobject object(/*indexed=*/true);

  // Seven names in ascending order: an AA tree over them has three levels
  // (worked by hand: "d" at level 3, "b" and "f" at 2, the rest at 1).
  constexpr std::u16string_view kNames[] = {u"a", u"b", u"c", u"d",
                                            u"e", u"f", u"g"};
  std::int32_t expected_position = 0;
  for (std::u16string_view name : kNames) {
    Expect(object.AddField(name, expected_position) == expected_position,
           "AddField returned another position");
    ++expected_position;
  }
  // A repeated name is a new member but leaves the index as it was.
  Expect(object.AddField(u"a", "again") == 7,
         "AddField of a repeated name did not append at 7");
  // "n" joins the index below "g"; the root keeps its level.
  Expect(object.AddField(u"n", std::make_unique<zu::TzuJSONnull>()) == 8,
         "AddField of a null node did not append at 8");
  Expect(object.AddField(u"x", std::unique_ptr<zu::TzuJSONbase>()) == -1,
         "AddField of no node was not refused");

  Expect(object.ChildCount() == 9, "ChildCount is not 9");
  const std::string report = object.NameIndex().Report();
  Expect(report == "Balanced tree root node level is 3",
         "NameIndex().Report() gave \"" + report + "\"");

  if (failures != 0) return 1;
  std::cout << "zujson-consumer: 9 members, " << report << '\n';
  return 0;
}
