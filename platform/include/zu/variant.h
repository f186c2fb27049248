// variant.h - the tagged value through which node values go in and out.
#ifndef UZUJSON_ZU_VARIANT_H_
#define UZUJSON_ZU_VARIANT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zu {

/// The kind of value a `Variant` holds.
enum class VariantKind : std::uint8_t {
  Empty,     ///< never given a value
  Null,      ///< no value
  Smallint,  ///< signed 16-bit integer
  Integer,   ///< signed 32-bit integer
  Int64,     ///< signed 64-bit integer
  ShortInt,  ///< signed 8-bit integer
  Byte,      ///< unsigned 8-bit integer
  Word,      ///< unsigned 16-bit integer
  LongWord,  ///< unsigned 32-bit integer
  Single,    ///< IEEE 32-bit float
  Double,    ///< IEEE 64-bit float
  Currency,  ///< signed 64-bit count of ten-thousandths
  Date,      ///< 64-bit float count of days
  Boolean,   ///< 16 bits: true is -1 (all bits set), false is 0
  OleStr,    ///< wide string (UTF-16 code units)
  String,    ///< byte string
};

/// Returns the kind's name as the conversion errors spell it ("Empty",
/// "Smallint", "OleStr", ...).
[[nodiscard]] std::string_view VariantKindName(VariantKind kind) noexcept;

/// A tagged value: a kind plus its payload. The `Variant` owns its string
/// payload; it copies deeply and moves cheaply (a moved-from `Variant` is
/// `Empty`), and giving it a new value releases what it held.
///
/// The conversions never change the `Variant`; a conversion that fails
/// throws and leaves it as it was. Text conversions between wide and byte
/// strings go through the ANSI code page (Windows-1252), not UTF-8. Text is
/// read and written with the process-wide decimal separator
/// (`DefaultDecimalSeparator`).
///
/// ```cpp
/// zu::Variant v = zu::Variant::Double(2.5);
/// v.ToInteger();  // 2: ties go to the even neighbour
/// v = zu::Variant::OleStr(u"true");
/// v.ToBoolean();  // true
/// ```
class Variant {
 public:
  /// Makes an `Empty` value.
  Variant() noexcept = default;
  /// Copies the kind and the payload, a string payload deeply.
  Variant(const Variant&) = default;
  Variant& operator=(const Variant&) = default;
  /// Takes the kind and the payload over; `other` is `Empty` afterwards.
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;
  ~Variant() = default;

  /// Factories, one per kind: each returns a `Variant` of that kind holding
  /// `value` (`Null` and `Empty` hold nothing).
  [[nodiscard]] static Variant Empty() noexcept { return {}; }
  [[nodiscard]] static Variant Null() noexcept;
  [[nodiscard]] static Variant Smallint(std::int16_t value) noexcept;
  [[nodiscard]] static Variant Integer(std::int32_t value) noexcept;
  [[nodiscard]] static Variant Int64(std::int64_t value) noexcept;
  [[nodiscard]] static Variant ShortInt(std::int8_t value) noexcept;
  [[nodiscard]] static Variant Byte(std::uint8_t value) noexcept;
  [[nodiscard]] static Variant Word(std::uint16_t value) noexcept;
  [[nodiscard]] static Variant LongWord(std::uint32_t value) noexcept;
  [[nodiscard]] static Variant Single(float value) noexcept;
  [[nodiscard]] static Variant Double(double value) noexcept;
  /// Makes a `Currency` of `ten_thousandths` (12.5 is 125000).
  [[nodiscard]] static Variant Currency(std::int64_t ten_thousandths) noexcept;
  /// Makes a `Date` of a count of days.
  [[nodiscard]] static Variant Date(double days) noexcept;
  /// Makes a `Boolean`: -1 for true, 0 for false.
  [[nodiscard]] static Variant Boolean(bool value) noexcept;
  [[nodiscard]] static Variant OleStr(std::u16string text);
  [[nodiscard]] static Variant String(std::string bytes);

  /// Releases the payload and makes the value `Empty`.
  void Clear() noexcept;

  /// Returns the kind of value held.
  [[nodiscard]] VariantKind Kind() const noexcept { return FKind; }
  /// Returns `VariantKindName(Kind())`.
  [[nodiscard]] std::string_view KindName() const noexcept {
    return VariantKindName(FKind);
  }

  // Raw payloads. Each must only be asked of the kinds it names.

  /// Returns the integer of an integer kind, -1 or 0 of a `Boolean`, the
  /// count of ten-thousandths of a `Currency`.
  [[nodiscard]] std::int64_t IntPayload() const noexcept;
  /// Returns the float of a `Single`, `Double` or `Date` (a `Single` widened
  /// exactly).
  [[nodiscard]] double FloatPayload() const noexcept;
  /// Returns the text of an `OleStr`.
  [[nodiscard]] const std::u16string& OleStrPayload() const noexcept;
  /// Returns the bytes of a `String`.
  [[nodiscard]] const std::string& StringPayload() const noexcept;

  /// Returns true for `Smallint`, `Integer`, `Int64`, `ShortInt`, `Byte`,
  /// `Word`, `LongWord`, `Single`, `Double`, `Currency` and `Boolean`;
  /// false for `Empty`, `Null`, `Date`, `OleStr` and `String`.
  [[nodiscard]] bool IsNumeric() const noexcept;
  /// Returns true for `OleStr` and `String` only.
  [[nodiscard]] bool IsText() const noexcept;

  /// Returns the value as a double: 0 for `Empty`, the value of a number
  /// kind (an `Int64` rounded to the nearest double), the amount of a
  /// `Currency`, the days of a `Date`, -1 or 0 for a `Boolean`, and text read
  /// as a decimal number: optional sign, digits, the decimal separator,
  /// digits, optional exponent ("-12.5", "1e3", ".5", "5."), nothing else,
  /// no blanks. Throws `EVariantTypeCastError` for `Null` and for text that is
  /// no number (the empty text included); `EVariantOverflowError` for text
  /// beyond the double range (text too small for a double gives 0).
  [[nodiscard]] double ToDouble() const;

  /// Returns the value as a signed 32-bit integer.
  ///
  /// Integer kinds give their value; a `LongWord` or `Int64` outside the
  /// 32-bit range throws `EVariantOverflowError`. `Single`, `Double`,
  /// `Currency` and `Date` round to the nearest integer, ties to the even
  /// neighbour (2.5 gives 2, -2.5 gives -2); a rounded value outside the
  /// 32-bit range throws `EVariantOverflowError`, one outside the 64-bit
  /// range, an infinity or a NaN `EInvalidOp`. A `Boolean` gives -1 or 0,
  /// `Empty` 0; `Null` throws `EVariantTypeCastError`. Text is read as by
  /// `ToDouble` and then rounded like a `Double`; text that is no number
  /// throws `EVariantTypeCastError`.
  [[nodiscard]] std::int32_t ToInteger() const;

  /// Returns the value as a boolean: false for `Empty`, the value of a
  /// `Boolean`, true for a non-zero number, `Currency` or `Date`. Text gives
  /// true or false for the words "True" and "False" in any letter case, else
  /// true when it reads as a non-zero number (as by `ToDouble`, any
  /// magnitude). Throws `EVariantTypeCastError` for `Null` and for any other
  /// text.
  [[nodiscard]] bool ToBoolean() const;

  /// Returns the value as wide text; see `ToString`. An `OleStr` gives its
  /// text, a `String` its bytes through the ANSI code page.
  [[nodiscard]] std::u16string ToOleStr() const;

  /// Returns the value as byte text, which never fails: empty for `Empty` and
  /// `Null`, the decimal text of an integer kind ("-7"), the general format
  /// with at most 15 significant digits of a `Single` or `Double` ("0.5",
  /// "1E21"), "True" or "False" for a `Boolean`. A `Currency` gives its
  /// amount in plain decimal with at most four fraction digits and no
  /// trailing zeros ("12.5", "-0.0001", "3"); a `Date` gives its count of
  /// days like a `Double` ("45000.25"). An `OleStr` gives its text through
  /// the ANSI code page ("?" for a unit it cannot represent), a `String` its
  /// bytes.
  [[nodiscard]] std::string ToString() const;

 private:
  // Makes a Variant of `kind` whose payload is the integer or float `value`.
  static Variant OfInt(VariantKind kind, std::int64_t value) noexcept;
  static Variant OfFloat(VariantKind kind, double value) noexcept;

  explicit Variant(VariantKind kind) noexcept : FKind(kind) {}

  // Only the field of the current kind holds anything; the others keep their
  // initial value, so a copy or a move never carries a stale text along.
  VariantKind FKind = VariantKind::Empty;
  std::int64_t FInt = 0;  // integer kinds, Boolean, Currency
  double FFloat = 0.0;    // Single, Double, Date
  std::u16string FWide;   // OleStr
  std::string FBytes;     // String
};

/// Returns the process-wide decimal separator that `Variant` text uses. It
/// is taken once, on the first call, from the user's locale
/// (`UserLocaleDecimalSeparator`). JSON text never uses it.
[[nodiscard]] char DefaultDecimalSeparator() noexcept;

/// Replaces the process-wide decimal separator, for the rest of the process
/// or until the next call (tests use it to run under a given separator).
void SetDefaultDecimalSeparator(char separator) noexcept;

/// Returns the decimal separator of the user's locale as the environment
/// names it (`LC_ALL`, `LC_NUMERIC`, `LANG`), read now, without touching the
/// process's C locale. Falls back to '.' when the locale is not installed or
/// its separator is not a single byte.
[[nodiscard]] char UserLocaleDecimalSeparator() noexcept;

}  // namespace zu

#endif  // UZUJSON_ZU_VARIANT_H_
