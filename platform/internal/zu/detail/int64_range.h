// int64_range.h - the edge of the signed 64-bit range as a double.
//
// Internal: not installed, reached only by the platform's and the library's
// sources (the Variant's conversions and the nodes' number accessors).
#ifndef UZUJSON_ZU_DETAIL_INT64_RANGE_H_
#define UZUJSON_ZU_DETAIL_INT64_RANGE_H_

namespace zu::detail {

// 2 to the 63rd, the first double beyond the signed 64-bit range: a float
// that rounds or truncates to it or beyond (or below its negative) has no
// 64-bit integer, and converting it throws `EInvalidOp`.
inline constexpr double kTwoTo63 = 0x1p63;

}  // namespace zu::detail

#endif  // UZUJSON_ZU_DETAIL_INT64_RANGE_H_
