// typed_get.cpp - the typed reads with defaults: `GetInt64`, `GetDouble`,
// `GetString` and the others, by name on objects and by position on lists.
//
// Each read finds its node with the const searches (`FieldByName`,
// `ChildAt`), so it is as safe from many threads at once as they are, and
// tells a missing node (an empty optional) from one of another kind (an
// `EJSONAccessError`). The numbers are converted from the bits of the 80-bit
// value with integer arithmetic: exact for the integers, nearest, ties to
// even, for a double whatever the caller's rounding mode, and the encodings
// the FPU never makes (unnormals, pseudo-denormals) read as the value their
// bits stand for, as the generator writes them.
#include "uZuJSON/nodes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "name_units.h"
#include "node_class.h"
#include "shown_name.h"
#include "uZuJSON/utf8.h"
#include "zu/detail/extended_fields.h"
#include "zu/exceptions.h"
#include "zu/float_text.h"
#include "zu/text.h"

namespace zu {
namespace {

// Where a read looked: a member by name or an entry by position. Only an
// error reads it, to name the place in its message.
class Place {
 public:
  static Place Member(std::u16string_view name) noexcept { return {name, -1}; }
  static Place Entry(std::int32_t position) noexcept { return {{}, position}; }

  // "member \"port\"" or "entry 3".
  [[nodiscard]] std::string Text() const {
    if (FPosition < 0) return "member \"" + detail::ShownName(FName) + '"';
    return "entry " + IntToStr(FPosition);
  }

 private:
  Place(std::u16string_view name, std::int32_t position) noexcept
      : FName(name), FPosition(position) {}

  std::u16string_view FName;
  std::int32_t FPosition;  // -1 for a member
};

// The kind of the library class that `node` is or derives from: a class of
// the caller's counts as the library class it extends, whatever its own
// `KindName` says; a member node, the base and any other class are jsBase.
// No read takes a member node, so a class of the caller's that is both a
// member node and an object is named for the object that `GetObject` reads.
std::string_view KindOfClass(const TzuJSONbase& node) {
  detail::NodeClass node_class = detail::ClassifyByCasts(node).Class;
  if (node_class == detail::NodeClass::kMember &&
      dynamic_cast<const TzuJSONobject*>(&node) != nullptr) {
    node_class = detail::NodeClass::kObject;
  }
  return detail::KindNameOf(node_class);
}

// Returns `node` as a `T`, or throws EJSONAccessError "member \"port\" is
// jsString, not jsNumber". The library's own class is told by its type_info
// alone; anything else takes the checked cast.
template <typename T>
T& Expect(TzuJSONbase& node, const Place& place) {
  static_assert(detail::kClassOf<T> != detail::NodeClass::kOther);
  if (detail::IsExactly<T>(node)) return static_cast<T&>(node);
  if (auto* typed = dynamic_cast<T*>(&node)) return *typed;
  std::string message = place.Text();
  message += " is ";
  message += KindOfClass(node);
  message += ", not ";
  message += detail::KindNameOf(detail::kClassOf<T>);
  throw EJSONAccessError(message);
}

// The value's text in a message: the shortest that reads back exactly, and
// NaN, Infinity and -Infinity by the bits, as the generator tells them.
std::string ValueText(long double value) {
  const detail::Extended x = detail::SplitExtended(value);
  if (x.BiasedExponent == detail::kMaxBiasedExponent) {
    if ((x.Mantissa << 1) != 0) return "NaN";
    return x.Negative ? "-Infinity" : "Infinity";
  }
  char text[kMaxShortestFloatText];
  return {text, WriteShortestFloat(text, value)};
}

[[noreturn]] void ThrowValue(const Place& place, long double value,
                             std::string_view what) {
  std::string message = place.Text();
  message += " holds ";
  message += ValueText(value);
  message += what;
  throw EJSONAccessError(message);
}

// The magnitude and sign of an integral value below 2^64 in magnitude.
struct Integer {
  std::uint64_t Magnitude;
  bool Negative;  // never for zero, -0 included
};

// Returns the integer that `value` is, or nothing for a fraction, a value of
// 2^64 or more in magnitude, a NaN or an infinity. From the bits: a
// conversion of a long double beyond the target's range is undefined.
std::optional<Integer> IntegerOf(long double value) noexcept {
  const detail::Extended x = detail::SplitExtended(value);
  if (x.BiasedExponent == detail::kMaxBiasedExponent) return std::nullopt;
  // A zero mantissa is zero whatever the exponent and the sign.
  if (x.Mantissa == 0) return Integer{0, false};
  // The value is Mantissa * 2^shift, an unnormal's and a pseudo-denormal's
  // as well (an exponent field of 0 weighs as 1 does).
  const int shift = std::max(x.BiasedExponent, 1) - detail::kExponentBias - 63;
  std::uint64_t magnitude = 0;
  if (shift >= 0) {
    if (shift > std::countl_zero(x.Mantissa)) return std::nullopt;
    magnitude = x.Mantissa << shift;
  } else {
    if (shift <= -64) return std::nullopt;  // below 1, not zero
    const std::uint64_t fraction = (std::uint64_t{1} << -shift) - 1;
    if ((x.Mantissa & fraction) != 0) return std::nullopt;
    magnitude = x.Mantissa >> -shift;
  }
  return Integer{magnitude, x.Negative};
}

// Rounds `value` to the nearest double, ties to the even one, from its bits:
// the caller's rounding mode does not matter, and nothing traps. Returns
// nothing for a finite value that rounds beyond the largest double. A NaN
// keeps its sign and the top of its payload, made quiet.
std::optional<double> NearestDouble(long double value) noexcept {
  constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;
  const detail::Extended x = detail::SplitExtended(value);
  const std::uint64_t sign = x.Negative ? std::uint64_t{1} << 63 : 0;
  std::uint64_t bits = 0;
  if (x.BiasedExponent == detail::kMaxBiasedExponent) {
    const std::uint64_t payload = (x.Mantissa << 1) >> 12;
    bits = std::uint64_t{0x7FF} << 52;
    if ((x.Mantissa << 1) != 0) bits |= payload | (std::uint64_t{1} << 51);
  } else if (x.Mantissa != 0) {
    // Normalised: the top bit set, the value in [2^e, 2^(e+1)).
    const int zeros = std::countl_zero(x.Mantissa);
    const std::uint64_t mantissa = x.Mantissa << zeros;
    int e = std::max(x.BiasedExponent, 1) - detail::kExponentBias - zeros;
    // The bits below the double's last place, and the half of that place.
    const int drop = e >= -1022 ? 11 : -1011 - e;
    std::uint64_t q = 0;
    std::uint64_t rest = 0;
    std::uint64_t half = 0;
    if (drop < 64) {
      q = mantissa >> drop;
      rest = mantissa & ((std::uint64_t{1} << drop) - 1);
      half = std::uint64_t{1} << (drop - 1);
    } else if (drop == 64) {
      rest = mantissa;
      half = std::uint64_t{1} << 63;
    }  // else below half the least subnormal: zero
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    if (e >= -1022) {
      if (q == std::uint64_t{1} << 53) {  // rounded up to the next binade
        q >>= 1;
        ++e;
      }
      if (e > 1023) return std::nullopt;
      bits = (static_cast<std::uint64_t>(e + 1023) << 52) | (q & kFractionMask);
    } else {
      // A subnormal's bits are its count of the least subnormal; rounding up
      // to 2^52 of them gives the least normal's bits.
      bits = q;
    }
  }
  return std::bit_cast<double>(bits | sign);
}

// The readers: each turns the node found into the result, or throws.

struct Int64Reader {
  using Result = std::int64_t;
  static Result Read(TzuJSONbase& node, const Place& place) {
    const long double value = Expect<TzuJSONnumber>(node, place).FNumber;
    const std::optional<Integer> integer = IntegerOf(value);
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    if (integer && integer->Magnitude < kLimit + (integer->Negative ? 1 : 0)) {
      // Negated unsigned, then read as signed (modular since C++20), so
      // that 2^63 gives the least int64 without a signed overflow.
      const std::uint64_t magnitude = integer->Magnitude;
      return static_cast<std::int64_t>(integer->Negative ? 0 - magnitude
                                                         : magnitude);
    }
    ThrowValue(place, value, ", not a 64-bit integer");
  }
};

struct UInt64Reader {
  using Result = std::uint64_t;
  static Result Read(TzuJSONbase& node, const Place& place) {
    const long double value = Expect<TzuJSONnumber>(node, place).FNumber;
    const std::optional<Integer> integer = IntegerOf(value);
    if (integer && !integer->Negative) return integer->Magnitude;
    ThrowValue(place, value, ", not an unsigned 64-bit integer");
  }
};

struct DoubleReader {
  using Result = double;
  static Result Read(TzuJSONbase& node, const Place& place) {
    const long double value = Expect<TzuJSONnumber>(node, place).FNumber;
    if (const std::optional<double> nearest = NearestDouble(value)) {
      return *nearest;
    }
    ThrowValue(place, value, ", beyond the range of double");
  }
};

struct NumberReader {
  using Result = long double;
  static Result Read(TzuJSONbase& node, const Place& place) {
    return Expect<TzuJSONnumber>(node, place).FNumber;
  }
};

struct BoolReader {
  using Result = bool;
  static Result Read(TzuJSONbase& node, const Place& place) {
    return Expect<TzuJSONboolean>(node, place).FFlag != 0;
  }
};

struct StringReader {
  using Result = std::string;
  static Result Read(TzuJSONbase& node, const Place& place) {
    return Utf16ToUtf8(Expect<TzuJSONstring>(node, place).FText);
  }
};

template <typename T>
struct ContainerReader {
  using Result = T*;
  static Result Read(TzuJSONbase& node, const Place& place) {
    return &Expect<T>(node, place);
  }
};

// A read by name: one search, no heap block for a name of up to 256 units.
// A name that is not well-formed UTF-8 names no member.
template <typename Reader>
std::optional<typename Reader::Result> ReadMember(const TzuJSONobject& object,
                                                  TzuJSONname name) {
  const detail::SearchName units(name);
  if (!units.Valid()) return std::nullopt;
  TzuJSONbase* value = object.FieldByName(units.Units());
  if (value == nullptr) return std::nullopt;  // no member, or no value
  return Reader::Read(*value, Place::Member(units.Units()));
}

template <typename Reader>
std::optional<typename Reader::Result> ReadEntry(const TzuJSONlist& list,
                                                 std::int32_t position) {
  TzuJSONbase* entry = list.ChildAt(position);
  if (entry == nullptr) return std::nullopt;  // out of range, or absent
  return Reader::Read(*entry, Place::Entry(position));
}

}  // namespace

// ---- objects, by name -----------------------------------------------------

std::optional<std::int64_t> TzuJSONobject::GetInt64(TzuJSONname name) const {
  return ReadMember<Int64Reader>(*this, name);
}
std::int64_t TzuJSONobject::GetInt64(TzuJSONname name,
                                     std::int64_t default_value) const {
  return ReadMember<Int64Reader>(*this, name).value_or(default_value);
}

std::optional<std::uint64_t> TzuJSONobject::GetUInt64(TzuJSONname name) const {
  return ReadMember<UInt64Reader>(*this, name);
}
std::uint64_t TzuJSONobject::GetUInt64(TzuJSONname name,
                                       std::uint64_t default_value) const {
  return ReadMember<UInt64Reader>(*this, name).value_or(default_value);
}

std::optional<double> TzuJSONobject::GetDouble(TzuJSONname name) const {
  return ReadMember<DoubleReader>(*this, name);
}
double TzuJSONobject::GetDouble(TzuJSONname name, double default_value) const {
  return ReadMember<DoubleReader>(*this, name).value_or(default_value);
}

std::optional<long double> TzuJSONobject::GetNumber(TzuJSONname name) const {
  return ReadMember<NumberReader>(*this, name);
}
long double TzuJSONobject::GetNumber(TzuJSONname name,
                                     long double default_value) const {
  return ReadMember<NumberReader>(*this, name).value_or(default_value);
}

std::optional<bool> TzuJSONobject::GetBool(TzuJSONname name) const {
  return ReadMember<BoolReader>(*this, name);
}
bool TzuJSONobject::GetBool(TzuJSONname name, bool default_value) const {
  return ReadMember<BoolReader>(*this, name).value_or(default_value);
}

std::optional<std::string> TzuJSONobject::GetString(TzuJSONname name) const {
  return ReadMember<StringReader>(*this, name);
}
std::string TzuJSONobject::GetString(TzuJSONname name,
                                     std::string_view default_value) const {
  std::optional<std::string> text = ReadMember<StringReader>(*this, name);
  return text ? std::move(*text) : std::string(default_value);
}

TzuJSONlist* TzuJSONobject::GetList(TzuJSONname name) const {
  return ReadMember<ContainerReader<TzuJSONlist>>(*this, name)
      .value_or(nullptr);
}
TzuJSONobject* TzuJSONobject::GetObject(TzuJSONname name) const {
  return ReadMember<ContainerReader<TzuJSONobject>>(*this, name)
      .value_or(nullptr);
}

// ---- lists, by position ---------------------------------------------------

std::optional<std::int64_t> TzuJSONlist::GetInt64(std::int32_t position) const {
  return ReadEntry<Int64Reader>(*this, position);
}
std::int64_t TzuJSONlist::GetInt64(std::int32_t position,
                                   std::int64_t default_value) const {
  return ReadEntry<Int64Reader>(*this, position).value_or(default_value);
}

std::optional<std::uint64_t> TzuJSONlist::GetUInt64(
    std::int32_t position) const {
  return ReadEntry<UInt64Reader>(*this, position);
}
std::uint64_t TzuJSONlist::GetUInt64(std::int32_t position,
                                     std::uint64_t default_value) const {
  return ReadEntry<UInt64Reader>(*this, position).value_or(default_value);
}

std::optional<double> TzuJSONlist::GetDouble(std::int32_t position) const {
  return ReadEntry<DoubleReader>(*this, position);
}
double TzuJSONlist::GetDouble(std::int32_t position,
                              double default_value) const {
  return ReadEntry<DoubleReader>(*this, position).value_or(default_value);
}

std::optional<long double> TzuJSONlist::GetNumber(std::int32_t position) const {
  return ReadEntry<NumberReader>(*this, position);
}
long double TzuJSONlist::GetNumber(std::int32_t position,
                                   long double default_value) const {
  return ReadEntry<NumberReader>(*this, position).value_or(default_value);
}

std::optional<bool> TzuJSONlist::GetBool(std::int32_t position) const {
  return ReadEntry<BoolReader>(*this, position);
}
bool TzuJSONlist::GetBool(std::int32_t position, bool default_value) const {
  return ReadEntry<BoolReader>(*this, position).value_or(default_value);
}

std::optional<std::string> TzuJSONlist::GetString(std::int32_t position) const {
  return ReadEntry<StringReader>(*this, position);
}
std::string TzuJSONlist::GetString(std::int32_t position,
                                   std::string_view default_value) const {
  std::optional<std::string> text = ReadEntry<StringReader>(*this, position);
  return text ? std::move(*text) : std::string(default_value);
}

TzuJSONlist* TzuJSONlist::GetList(std::int32_t position) const {
  return ReadEntry<ContainerReader<TzuJSONlist>>(*this, position)
      .value_or(nullptr);
}
TzuJSONobject* TzuJSONlist::GetObject(std::int32_t position) const {
  return ReadEntry<ContainerReader<TzuJSONobject>>(*this, position)
      .value_or(nullptr);
}

}  // namespace zu
