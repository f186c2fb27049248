// variant.cpp - the Variant's kinds and conversions, and the process-wide
// decimal separator.
#include "zu/variant.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>

#if __has_include(<langinfo.h>)
#include <langinfo.h>
#include <clocale>
#define UZUJSON_HAVE_LANGINFO 1
#endif

#include "zu/detail/int64_range.h"
#include "zu/exceptions.h"
#include "zu/float_text.h"
#include "zu/text.h"

namespace zu {
namespace {

constexpr std::string_view kKindNames[] = {
    "Empty", "Null",    "Smallint", "Integer", "Int64",  "ShortInt",
    "Byte",  "Word",    "LongWord", "Single",  "Double", "Currency",
    "Date",  "Boolean", "OleStr",   "String",
};
static_assert(std::size(kKindNames) ==
              static_cast<std::size_t>(VariantKind::String) + 1);

using detail::kTwoTo63;

// What a kind's payload is. The 16 kinds hold one of these few, and each
// conversion is one switch over them. Kinds of one payload differ only in
// their names (the errors spell them), in the range of values their factories
// let in, and in one place where a Date is no number (IsNumeric).
enum class Payload : std::uint8_t {
  kEmpty,
  kNull,
  kInteger,   // FInt: Smallint, Integer, Int64, ShortInt, Byte, Word, LongWord
  kFloat,     // FFloat: Single, Double, Date
  kCurrency,  // FInt, a count of ten-thousandths
  kBoolean,   // FInt, -1 or 0
  kWideText,  // FWide: OleStr
  kByteText,  // FBytes: String
};

constexpr Payload PayloadOf(VariantKind kind) noexcept {
  switch (kind) {
    case VariantKind::Empty:
      return Payload::kEmpty;
    case VariantKind::Null:
      return Payload::kNull;
    case VariantKind::Smallint:
    case VariantKind::Integer:
    case VariantKind::Int64:
    case VariantKind::ShortInt:
    case VariantKind::Byte:
    case VariantKind::Word:
    case VariantKind::LongWord:
      return Payload::kInteger;
    case VariantKind::Single:
    case VariantKind::Double:
    case VariantKind::Date:
      return Payload::kFloat;
    case VariantKind::Currency:
      return Payload::kCurrency;
    case VariantKind::Boolean:
      return Payload::kBoolean;
    case VariantKind::OleStr:
      return Payload::kWideText;
    case VariantKind::String:
      return Payload::kByteText;
  }
  return Payload::kEmpty;  // no other kind exists
}

enum class NumberRead { kNotNumber, kValue, kOverflow };

struct TextNumber {
  NumberRead Result;
  double Value;
};

// Returns `unit` as an ASCII byte, or 0 when it is none (0 itself included,
// which no number contains).
char ASCIIOf(char unit) {
  return static_cast<unsigned char>(unit) < 0x80 ? unit : '\0';
}
char ASCIIOf(char16_t unit) {
  return unit < 0x80 ? static_cast<char>(unit) : '\0';
}

// Reads the whole of `text` as a decimal number: an optional sign, digits,
// optionally `separator` and more digits (at least one digit in all), then
// optionally "e" or "E", an optional sign and at least one digit. Nothing
// else is allowed, blanks included.
template <typename Char>
TextNumber ReadNumber(std::basic_string_view<Char> text, Char separator) {
  const TextNumber no_number{NumberRead::kNotNumber, 0.0};
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == Char('+') || text[i] == Char('-'))) {
    negative = text[i] == Char('-');
    ++i;
  }
  const std::size_t int_begin = i;
  while (i < n && text[i] >= Char('0') && text[i] <= Char('9')) ++i;
  const std::size_t int_end = i;
  std::size_t frac_begin = i;
  std::size_t frac_end = i;
  if (i < n && text[i] == separator) {
    frac_begin = ++i;
    while (i < n && text[i] >= Char('0') && text[i] <= Char('9')) ++i;
    frac_end = i;
  }
  if (int_end == int_begin && frac_end == frac_begin) return no_number;
  // The exponent saturates: far beyond any double either way, and still far
  // from overflowing when the digit counts are added to it below.
  constexpr std::int64_t kExponentCap = 1'000'000'000'000LL;
  std::int64_t exponent = 0;
  if (i < n && (text[i] == Char('e') || text[i] == Char('E'))) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == Char('+') || text[i] == Char('-'))) {
      exponent_negative = text[i] == Char('-');
      ++i;
    }
    const std::size_t exp_begin = i;
    while (i < n && text[i] >= Char('0') && text[i] <= Char('9')) {
      exponent = std::min<std::int64_t>(
          exponent * 10 + static_cast<std::int64_t>(text[i] - Char('0')),
          kExponentCap);
      ++i;
    }
    if (i == exp_begin) return no_number;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != n) return no_number;

  // from_chars reads the number exactly rounded and never looks at a locale;
  // it gets the digits with "." as the separator.
  std::string buffer;
  buffer.reserve(n + 24);
  if (negative) buffer.push_back('-');
  for (std::size_t k = int_begin; k < int_end; ++k) {
    buffer.push_back(static_cast<char>(text[k]));
  }
  if (int_end == int_begin) buffer.push_back('0');
  buffer.push_back('.');
  for (std::size_t k = frac_begin; k < frac_end; ++k) {
    buffer.push_back(static_cast<char>(text[k]));
  }
  if (frac_end == frac_begin) buffer.push_back('0');
  buffer.push_back('e');
  AppendInt(buffer, exponent);

  double value = 0.0;
  const auto [end, error] =
      std::from_chars(buffer.data(), buffer.data() + buffer.size(), value,
                      std::chars_format::general);
  assert(end == buffer.data() + buffer.size());
  (void)end;
  if (error == std::errc{}) return {NumberRead::kValue, value};
  assert(error == std::errc::result_out_of_range);
  // Out of range either way: the decimal position of the first non-zero
  // digit tells an overflow (10^0 and up) from an underflow (below 10^-300).
  std::int64_t lead = 0;
  bool found = false;
  for (std::size_t k = int_begin; k < int_end && !found; ++k) {
    if (text[k] != Char('0')) {
      lead = static_cast<std::int64_t>(int_end - k - 1);
      found = true;
    }
  }
  for (std::size_t k = frac_begin; k < frac_end && !found; ++k) {
    if (text[k] != Char('0')) {
      lead = -static_cast<std::int64_t>(k - frac_begin + 1);
      found = true;
    }
  }
  if (found && lead + exponent >= 0) return {NumberRead::kOverflow, 0.0};
  return {NumberRead::kValue, negative ? -0.0 : 0.0};
}

// Calls `visit` with the text of an OleStr or a String, as a view of its
// code units (char16_t or char), and returns what it returns.
template <typename Visit>
decltype(auto) VisitText(const Variant& value, Visit&& visit) {
  if (value.Kind() == VariantKind::OleStr) {
    return std::forward<Visit>(visit)(
        std::u16string_view(value.OleStrPayload()));
  }
  return std::forward<Visit>(visit)(std::string_view(value.StringPayload()));
}

// Reads the text of an OleStr or a String as a decimal number with the
// process-wide separator, taken once; an OleStr compares with the
// separator's wide form, through the ANSI code page.
TextNumber ReadTextNumber(const Variant& value) {
  const char separator = DefaultDecimalSeparator();
  return VisitText(
      value, [separator]<typename Char>(std::basic_string_view<Char> text) {
        if constexpr (std::is_same_v<Char, char>) {
          return ReadNumber<char>(text, separator);
        } else {
          return ReadNumber<char16_t>(
              text, AnsiToWide(std::string_view(&separator, 1))[0]);
        }
      });
}

// Returns the number that the text of an OleStr or a String reads as; throws
// EVariantTypeCastError when it is no number and EVariantOverflowError when
// it lies beyond the double range, both naming `target`.
double TextToDouble(const Variant& value, std::string_view target) {
  const TextNumber number = ReadTextNumber(value);
  if (number.Result == NumberRead::kNotNumber) {
    throw EVariantTypeCastError(value.KindName(), target);
  }
  if (number.Result == NumberRead::kOverflow) {
    throw EVariantOverflowError(value.KindName(), target);
  }
  return number.Value;
}

// Compares ASCII letters without regard to case.
template <typename Char>
bool EqualsWord(std::basic_string_view<Char> text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = ASCIIOf(text[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char w = word[i];
    if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
    if (c != w) return false;
  }
  return true;
}

// Rounds to the nearest integer, ties to the even neighbour, whatever the
// floating-point rounding mode is. Infinities and NaNs pass through.
double RoundHalfEven(double value) {
  double rounded = std::floor(value);
  // Exact: `value` and its floor are close enough for the difference to be
  // representable.
  const double fraction = value - rounded;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) {
    rounded += 1.0;
  }
  return rounded;
}

std::int32_t FloatToInteger(double value, VariantKind kind) {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= -kTwoTo63 && rounded < kTwoTo63)) throw EInvalidOp();
  if (rounded < std::numeric_limits<std::int32_t>::min() ||
      rounded > std::numeric_limits<std::int32_t>::max()) {
    throw EVariantOverflowError(VariantKindName(kind), "Integer");
  }
  return static_cast<std::int32_t>(rounded);
}

std::int32_t CurrencyToInteger(std::int64_t count) {
  std::int64_t units = count / 10000;
  const std::int64_t rest = count % 10000;  // has the sign of `count`
  const bool odd = (units % 2) != 0;
  if (rest > 5000 || (rest == 5000 && odd)) ++units;
  if (rest < -5000 || (rest == -5000 && odd)) --units;
  if (units < std::numeric_limits<std::int32_t>::min() ||
      units > std::numeric_limits<std::int32_t>::max()) {
    throw EVariantOverflowError("Currency", "Integer");
  }
  return static_cast<std::int32_t>(units);
}

std::string CurrencyText(std::int64_t count) {
  std::string out;
  // Through unsigned: the most negative count has no positive counterpart.
  auto magnitude = static_cast<std::uint64_t>(count);
  if (count < 0) {
    out.push_back('-');
    magnitude = 0 - magnitude;
  }
  char digits[24];
  const auto units =
      std::to_chars(digits, digits + sizeof digits, magnitude / 10000);
  out.append(digits, units.ptr);
  auto fraction = static_cast<unsigned>(magnitude % 10000);
  if (fraction != 0) {
    out.push_back(DefaultDecimalSeparator());
    char frac[4];
    for (int k = 3; k >= 0; --k) {
      frac[k] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    int length = 4;
    while (frac[length - 1] == '0') --length;
    out.append(frac, static_cast<std::size_t>(length));
  }
  return out;
}

// An atomic, so that a thread may read the separator while another sets it.
// Relaxed order is enough: the separator is a value of its own and publishes
// nothing else. The first call takes it from the locale, once, even when two
// threads make that call together.
std::atomic<char>& SeparatorSlot() noexcept {
  static std::atomic<char> separator{UserLocaleDecimalSeparator()};
  return separator;
}

}  // namespace

std::string_view VariantKindName(VariantKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(kKindNames) ? kKindNames[index] : "Unknown";
}

// ---- construction -----------------------------------------------------------

Variant::Variant(Variant&& other) noexcept
    : FKind(other.FKind),
      FInt(other.FInt),
      FFloat(other.FFloat),
      FWide(std::move(other.FWide)),
      FBytes(std::move(other.FBytes)) {
  other.Clear();
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    FKind = other.FKind;
    FInt = other.FInt;
    FFloat = other.FFloat;
    FWide = std::move(other.FWide);
    FBytes = std::move(other.FBytes);
    other.Clear();
  }
  return *this;
}

Variant Variant::Null() noexcept { return Variant(VariantKind::Null); }
Variant Variant::OfInt(VariantKind kind, std::int64_t value) noexcept {
  Variant v(kind);
  v.FInt = value;
  return v;
}
Variant Variant::OfFloat(VariantKind kind, double value) noexcept {
  Variant v(kind);
  v.FFloat = value;
  return v;
}
Variant Variant::Smallint(std::int16_t value) noexcept {
  return OfInt(VariantKind::Smallint, value);
}
Variant Variant::Integer(std::int32_t value) noexcept {
  return OfInt(VariantKind::Integer, value);
}
Variant Variant::Int64(std::int64_t value) noexcept {
  return OfInt(VariantKind::Int64, value);
}
Variant Variant::ShortInt(std::int8_t value) noexcept {
  // A ShortInt is a signed 8-bit number: widening keeps its sign on purpose.
  return OfInt(VariantKind::ShortInt,
               value);  // NOLINT(bugprone-signed-char-misuse)
}
Variant Variant::Byte(std::uint8_t value) noexcept {
  return OfInt(VariantKind::Byte, value);
}
Variant Variant::Word(std::uint16_t value) noexcept {
  return OfInt(VariantKind::Word, value);
}
Variant Variant::LongWord(std::uint32_t value) noexcept {
  return OfInt(VariantKind::LongWord, value);
}
Variant Variant::Single(float value) noexcept {
  return OfFloat(VariantKind::Single, value);  // exact
}
Variant Variant::Double(double value) noexcept {
  return OfFloat(VariantKind::Double, value);
}
Variant Variant::Currency(std::int64_t ten_thousandths) noexcept {
  return OfInt(VariantKind::Currency, ten_thousandths);
}
Variant Variant::Date(double days) noexcept {
  return OfFloat(VariantKind::Date, days);
}
Variant Variant::Boolean(bool value) noexcept {
  return OfInt(VariantKind::Boolean, value ? -1 : 0);
}
Variant Variant::OleStr(std::u16string text) {
  Variant v(VariantKind::OleStr);
  v.FWide = std::move(text);
  return v;
}
Variant Variant::String(std::string bytes) {
  Variant v(VariantKind::String);
  v.FBytes = std::move(bytes);
  return v;
}

void Variant::Clear() noexcept {
  FKind = VariantKind::Empty;
  FInt = 0;
  FFloat = 0.0;
  // Assigning fresh strings frees the storage; clear() would keep it.
  FWide = std::u16string();
  FBytes = std::string();
}

// ---- payloads and classes ---------------------------------------------------

std::int64_t Variant::IntPayload() const noexcept {
  assert(PayloadOf(FKind) != Payload::kFloat && !IsText());
  return FInt;
}

double Variant::FloatPayload() const noexcept {
  assert(PayloadOf(FKind) == Payload::kFloat);
  return FFloat;
}

const std::u16string& Variant::OleStrPayload() const noexcept {
  assert(FKind == VariantKind::OleStr);
  return FWide;
}

const std::string& Variant::StringPayload() const noexcept {
  assert(FKind == VariantKind::String);
  return FBytes;
}

bool Variant::IsNumeric() const noexcept {
  switch (PayloadOf(FKind)) {
    case Payload::kInteger:
    case Payload::kCurrency:
    case Payload::kBoolean:
      return true;
    case Payload::kFloat:
      // A date holds a float but is no number.
      return FKind != VariantKind::Date;
    case Payload::kEmpty:
    case Payload::kNull:
    case Payload::kWideText:
    case Payload::kByteText:
      return false;
  }
  return false;
}

bool Variant::IsText() const noexcept {
  const Payload payload = PayloadOf(FKind);
  return payload == Payload::kWideText || payload == Payload::kByteText;
}

// ---- conversions ------------------------------------------------------------

double Variant::ToDouble() const {
  switch (PayloadOf(FKind)) {
    case Payload::kEmpty:
      return 0.0;
    case Payload::kNull:
      break;
    case Payload::kInteger:
    case Payload::kBoolean:
      return static_cast<double>(FInt);
    case Payload::kFloat:
      return FFloat;
    case Payload::kCurrency:
      // The count is exact in 80 bits; only the division rounds.
      return static_cast<double>(static_cast<long double>(FInt) / 10000.0L);
    case Payload::kWideText:
    case Payload::kByteText:
      return TextToDouble(*this, "Double");
  }
  throw EVariantTypeCastError(KindName(), "Double");
}

std::int32_t Variant::ToInteger() const {
  switch (PayloadOf(FKind)) {
    case Payload::kEmpty:
      return 0;
    case Payload::kNull:
      break;
    case Payload::kInteger:
      // Only a LongWord or an Int64 can lie outside; the narrower kinds
      // always fit.
      if (FInt < std::numeric_limits<std::int32_t>::min() ||
          FInt > std::numeric_limits<std::int32_t>::max()) {
        throw EVariantOverflowError(KindName(), "Integer");
      }
      return static_cast<std::int32_t>(FInt);
    case Payload::kBoolean:
      return static_cast<std::int32_t>(FInt);
    case Payload::kFloat:
      return FloatToInteger(FFloat, FKind);
    case Payload::kCurrency:
      return CurrencyToInteger(FInt);
    case Payload::kWideText:
    case Payload::kByteText:
      return FloatToInteger(TextToDouble(*this, "Integer"), FKind);
  }
  throw EVariantTypeCastError(KindName(), "Integer");
}

bool Variant::ToBoolean() const {
  switch (PayloadOf(FKind)) {
    case Payload::kEmpty:
      return false;
    case Payload::kNull:
      break;
    case Payload::kInteger:
    case Payload::kCurrency:
    case Payload::kBoolean:
      return FInt != 0;
    case Payload::kFloat:
      return FFloat != 0.0;  // a NaN is non-zero
    case Payload::kWideText:
    case Payload::kByteText: {
      const auto is_word = [](std::string_view word) {
        return [word](auto text) { return EqualsWord(text, word); };
      };
      if (VisitText(*this, is_word("true"))) return true;
      if (VisitText(*this, is_word("false"))) return false;
      // Any magnitude counts: text beyond the double range is non-zero.
      const TextNumber number = ReadTextNumber(*this);
      if (number.Result == NumberRead::kOverflow) return true;
      if (number.Result == NumberRead::kValue) return number.Value != 0.0;
      break;
    }
  }
  throw EVariantTypeCastError(KindName(), "Boolean");
}

std::u16string Variant::ToOleStr() const {
  if (FKind == VariantKind::OleStr) return FWide;
  return AnsiToWide(ToString());
}

std::string Variant::ToString() const {
  switch (PayloadOf(FKind)) {
    case Payload::kEmpty:
    case Payload::kNull:
      return {};
    case Payload::kInteger:
      return IntToStr(FInt);
    case Payload::kFloat:
      return FloatToStr(FFloat, DefaultDecimalSeparator());
    case Payload::kCurrency:
      return CurrencyText(FInt);
    case Payload::kBoolean:
      return FInt != 0 ? "True" : "False";
    case Payload::kWideText:
      return WideToAnsi(FWide);
    case Payload::kByteText:
      return FBytes;
  }
  return {};
}

// ---- decimal separator ------------------------------------------------------

char DefaultDecimalSeparator() noexcept {
  return SeparatorSlot().load(std::memory_order_relaxed);
}

void SetDefaultDecimalSeparator(char separator) noexcept {
  SeparatorSlot().store(separator, std::memory_order_relaxed);
}

char UserLocaleDecimalSeparator() noexcept {
#ifdef UZUJSON_HAVE_LANGINFO
  // A locale object of its own: the process's C locale stays as it is.
  const locale_t locale = newlocale(LC_NUMERIC_MASK, "", locale_t{});
  if (locale == locale_t{}) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, locale);
  char separator = '.';
  if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') {
    separator = radix[0];
  }
  freelocale(locale);
  return separator;
#else
  return '.';
#endif
}

}  // namespace zu
