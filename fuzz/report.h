// report.h - how a fuzz target reports a broken property before it aborts.
#ifndef UZUJSON_FUZZ_REPORT_H_
#define UZUJSON_FUZZ_REPORT_H_

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zu_fuzz {

/// A labelled text shown with a failure, such as an input or a generated text.
struct Excerpt {
  std::string_view Label;
  std::string_view Text;
};

/// Writes "  label (N bytes): " and at most the first 400 bytes of the text
/// to standard error, control and non-ASCII bytes as \xNN, "..." when cut.
inline void PrintExcerpt(const Excerpt& excerpt) {
  constexpr std::size_t kMaxShown = 400;
  const std::string_view text = excerpt.Text;
  std::fprintf(stderr,
               "  %.*s (%zu bytes): ", static_cast<int>(excerpt.Label.size()),
               excerpt.Label.data(), text.size());
  const std::size_t shown = text.size() < kMaxShown ? text.size() : kMaxShown;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte >= 0x7F) {
      std::fprintf(stderr, "\\x%02X", byte);
    } else {
      std::fputc(byte, stderr);
    }
  }
  std::fputs(shown < text.size() ? "...\n" : "\n", stderr);
}

/// Writes "target: what" and the excerpts whose text is not empty to
/// standard error, and aborts, which the fuzzer and the replay program report
/// as a crash of this input.
[[noreturn]] inline void Fail(std::string_view target, std::string_view what,
                              const Excerpt& first = {},
                              const Excerpt& second = {}) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(target.size()),
               target.data(), static_cast<int>(what.size()), what.data());
  if (!first.Text.empty()) PrintExcerpt(first);
  if (!second.Text.empty()) PrintExcerpt(second);
  std::abort();
}

}  // namespace zu_fuzz

#endif  // UZUJSON_FUZZ_REPORT_H_
