// hostile_main.cpp - zujson-hostile, the inputs an attacker would choose: the
// slowest texts per byte to parse and to write, the heap a parsed tree holds
// per byte of its text, and the deepest stack that parsing, writing and
// freeing touch.
//
// It prints figures and checks nothing. Every speed is a ratio to
// twitter.json's in the same run (without the shared data folder, to an
// ordinary document made here), so that runs on a noisy machine compare.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "heap_counter.h"
#include "large_object.h"
#include "uZuJSON/json.h"
#include "uZuJSON/nodes.h"

#ifndef UZUJSON_PERF_DATA_DIR
#error "the perf build defines UZUJSON_PERF_DATA_DIR (empty: no data folder)"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Tree = std::unique_ptr<zu::TzuJSONbase>;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr int kMaxDepth = zu::TzuJSON::kMaxDepth;

struct Options {
  std::size_t Bytes = kMiB;  // the length of each text made here
  int Runs = 5;
  std::string Only;  // when set, only the forms whose name holds it
};

// ------------------------------------------------------------------ texts

// `item` after `head` as often as fits in `bytes` (at least once), separated
// by `separator`, then `tail`.
std::string Repeat(std::string_view head, std::string_view item,
                   std::string_view separator, std::string_view tail,
                   std::size_t bytes) {
  std::string text(head);
  text.reserve(bytes + item.size() + tail.size());
  do {
    if (text.size() > head.size()) text += separator;
    text += item;
  } while (text.size() + separator.size() + item.size() + tail.size() <= bytes);
  text += tail;
  return text;
}

// As `Repeat`, with a new item from `make` each time.
std::string RepeatMade(std::string_view head,
                       const std::function<std::string()>& make,
                       std::string_view separator, std::string_view tail,
                       std::size_t bytes) {
  std::string text(head);
  text.reserve(bytes + 64);
  do {
    if (text.size() > head.size()) text += separator;
    text += make();
  } while (text.size() + tail.size() < bytes);
  text += tail;
  return text;
}

// A natural number in decimal limbs of nine digits, little end first: just
// what the exact decimal of a binary fraction needs.
class Decimal {
 public:
  explicit Decimal(std::uint64_t value) {
    do {
      FLimbs.push_back(static_cast<std::uint32_t>(value % kBase));
      value /= kBase;
    } while (value != 0);
  }

  // Adds `addend`, which is below 10^9.
  void Add(std::uint32_t addend) {
    for (std::size_t i = 0; addend != 0; ++i) {
      if (i == FLimbs.size()) FLimbs.push_back(0);
      const std::uint64_t sum = std::uint64_t{FLimbs[i]} + addend;
      FLimbs[i] = static_cast<std::uint32_t>(sum % kBase);
      addend = static_cast<std::uint32_t>(sum / kBase);
    }
  }

  // Multiplies by `factor`, which is below 2^32.
  void MultiplyBy(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : FLimbs) {
      const std::uint64_t product = limb * factor + carry;
      limb = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    for (; carry != 0; carry /= kBase) {
      FLimbs.push_back(static_cast<std::uint32_t>(carry % kBase));
    }
  }

  // Multiplies by `base` to the power `count`, `base` a power of 2 or 5.
  void MultiplyByPower(std::uint64_t base, int count) {
    const std::uint64_t step =
        base == 2 ? std::uint64_t{1} << 31 : std::uint64_t{1220703125};  // 5^13
    const int per_step = base == 2 ? 31 : 13;
    for (; count >= per_step; count -= per_step) MultiplyBy(step);
    std::uint64_t rest = 1;
    for (; count > 0; --count) rest *= base;
    MultiplyBy(rest);
  }

  [[nodiscard]] std::string Digits() const {
    std::string text = std::to_string(FLimbs.back());
    for (std::size_t i = FLimbs.size() - 1; i-- > 0;) {
      const std::string limb = std::to_string(FLimbs[i]);
      text.append(9 - limb.size(), '0');
      text += limb;
    }
    return text;
  }

 private:
  static constexpr std::uint64_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> FLimbs;
};

// The exact decimal of (`twice_half` * 2 + 1) * 2^`exponent`, an odd
// mantissa of up to 65 bits, in scientific notation ("d.ddd...e-4951"): a
// point halfway between two 80-bit values. `zeros_and_one` puts that many
// zeros and a 1 after its last digit, just above the halfway point; with
// more than `max_digits` digits, the rest are cut, just below it. (The
// parser refuses a number of more than 4,933 digits.)
std::string ExactBinary(std::uint64_t twice_half, int exponent,
                        std::size_t zeros_and_one = 0,
                        std::size_t max_digits = 4932) {
  Decimal value(twice_half);
  value.MultiplyBy(2);
  value.Add(1);
  int power = 0;
  if (exponent >= 0) {
    value.MultiplyByPower(2, exponent);
  } else {
    // m * 2^-k = m * 5^k / 10^k
    value.MultiplyByPower(5, -exponent);
    power = exponent;
  }
  std::string digits = value.Digits();
  power += static_cast<int>(digits.size()) - 1;
  if (digits.size() > max_digits) digits.resize(max_digits);
  std::string text = digits.substr(0, 1) + "." + digits.substr(1);
  if (zeros_and_one != 0) text += std::string(zeros_and_one, '0') + "1";
  return text + "e" + std::to_string(power);
}

// The halfway point below the largest finite value: (2^65 - 3) * 2^16319,
// between (2^64 - 2) * 2^16320 and (2^64 - 1) * 2^16320; 4,933 digits.
std::string HalfwayNearMax() {
  return ExactBinary(~std::uint64_t{0} - 1, 16319);
}

// Just below the halfway point between the two smallest subnormals,
// 3 * 2^-16446: its first 4,932 digits (of some 11,500).
std::string HalfwayNearMin() { return ExactBinary(1, -16446); }

// 1 + 2^-64, halfway between 1 and the next value: 65 digits.
std::string HalfwayNearOne(std::size_t zeros_and_one = 0) {
  return ExactBinary(std::uint64_t{1} << 63, -64, zeros_and_one);
}

// Random digits from a fixed seed, so that every run reads the same texts.
class Digits {
 public:
  std::string Make(std::size_t count, bool leading_zero_allowed = false) {
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const int low = i == 0 && !leading_zero_allowed ? 1 : 0;
      text += static_cast<char>('0' + Pick(low, 9));
    }
    return text;
  }
  int Pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(FRandom);
  }

 private:
  std::mt19937_64 FRandom{20261222};
};

// `depth` nested arrays around nothing: "[[...]]".
std::string Nested(int depth, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// An ordinary document, for a run without the shared data folder: an array
// of records with strings, numbers, booleans, a nested object and a list.
std::string BuiltInDocument(std::size_t bytes) {
  Digits random;
  int id = 0;
  return RepeatMade(
      "[",
      [&] {
        ++id;
        return "{\"id\":" + std::to_string(100000 + id * 7) +
               ",\"text\":\"An ordinary message, number " + std::to_string(id) +
               ", with a few words more than a short one, as people write "
               "them to one another every day of the week\",\"user\":{"
               "\"name\":\"user" +
               std::to_string(id % 97) + "\",\"followers\":" + random.Make(4) +
               ",\"verified\":" + (id % 3 == 0 ? "true" : "false") +
               "},\"score\":" + random.Make(2) + "." + random.Make(2) +
               ",\"tags\":[\"one\",\"two\"],\"reply\":null}";
      },
      ",", "]", bytes);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Form {
  std::string Name;
  std::function<std::string(std::size_t bytes)> Make;
};

// The forms of the slow-input table.
std::vector<Form> SlowForms() {
  const auto numbers = [](std::string item) {
    return [item = std::move(item)](std::size_t bytes) {
      return Repeat("[", item, ",", "]", bytes);
    };
  };
  const auto random_numbers = [](std::function<std::string(Digits&)> make) {
    return [make = std::move(make)](std::size_t bytes) {
      Digits random;
      return RepeatMade(
          "[", [&] { return make(random); }, ",", "]", bytes);
    };
  };
  const auto strings = [](std::string piece) {
    return [piece = std::move(piece)](std::size_t bytes) {
      std::string item = "\"";
      while (item.size() + piece.size() < 65536) item += piece;
      item += '"';
      return Repeat("[", item, ",", "]", bytes);
    };
  };
  return {
      {"[0,0,...]", numbers("0")},
      {"[1e4932,...]", numbers("1e4932")},
      {"[-1.18973149535723176e4932,...] (near the largest)",
       numbers("-1.18973149535723176e4932")},
      {"[1e-4951,...]", numbers("1e-4951")},
      {"[1e4000,...]", numbers("1e4000")},
      {"[1e1000,...]", numbers("1e1000")},
      {"[1e-1000,...]", numbers("1e-1000")},
      {"[1e500,...]", numbers("1e500")},
      {"[1e-500,...]", numbers("1e-500")},
      {"subnormals, 18 digits, e-4933 to e-4950",
       random_numbers([](Digits& random) {
         return random.Make(1) + "." + random.Make(17, true) + "e-" +
                std::to_string(random.Pick(4933, 4950));
       })},
      {"below 0.01, 17 digits, e-3 to e-30", random_numbers([](Digits& random) {
         return random.Make(1) + "." + random.Make(16, true) + "e-" +
                std::to_string(random.Pick(3, 30));
       })},
      {"from 2^64 up, 17 digits, e20 to e40",
       random_numbers([](Digits& random) {
         return random.Make(1) + "." + random.Make(16, true) + "e" +
                std::to_string(random.Pick(20, 40));
       })},
      {"19 digits, e4800 to e4931", random_numbers([](Digits& random) {
         return random.Make(1) + "." + random.Make(18, true) + "e" +
                std::to_string(random.Pick(4800, 4931));
       })},
      {"25 digits, e-4900 to e-4950", random_numbers([](Digits& random) {
         return random.Make(1) + "." + random.Make(24, true) + "e-" +
                std::to_string(random.Pick(4900, 4950));
       })},
      {"10^4932 written out, 4,933 digits",
       numbers("1" + std::string(4932, '0'))},
      {"20-25 digit integers", random_numbers([](Digits& random) {
         return random.Make(static_cast<std::size_t>(random.Pick(20, 25)));
       })},
      {"20-25 digits with a point", random_numbers([](Digits& random) {
         const int digits = random.Pick(20, 25);
         const int point = random.Pick(1, digits - 1);
         return random.Make(static_cast<std::size_t>(point)) + "." +
                random.Make(static_cast<std::size_t>(digits - point), true);
       })},
      {"halfway near 1: 1+2^-64, 65 digits", numbers(HalfwayNearOne())},
      {"halfway near 1, then 4,800 zeros and a 1",
       numbers(HalfwayNearOne(4800))},
      {"halfway below the largest, 4,933 digits", numbers(HalfwayNearMax())},
      {"below halfway above the smallest subnormal, 4,932 d.",
       numbers(HalfwayNearMin())},
      {"exponents with 1,000 leading zeros: 1e000...4932",
       numbers("1e" + std::string(1000, '0') + "4932")},
      {"fraction with 1,000 leading zeros: 0.000...1",
       numbers("0." + std::string(1000, '0') + "1")},
      {"4,932 random digits, 0.ddd...",
       random_numbers([](Digits& random) { return "0." + random.Make(4932); })},
      {"4,932 random digits, d.ddd...e-4951",
       random_numbers([](Digits& random) {
         return random.Make(1) + "." + random.Make(4931, true) + "e-4951";
       })},
      {"[[[...]]] at the depth limit, repeated",
       [](std::size_t bytes) {
         return Repeat("[", Nested(kMaxDepth - 1, "[", "", "]"), ",", "]",
                       bytes);
       }},
      {"{\"\":{\"\":...}} at the depth limit, repeated",
       [](std::size_t bytes) {
         return Repeat("[", Nested(kMaxDepth - 1, "{\"\":", "0", "}"), ",", "]",
                       bytes);
       }},
      {"long strings of escapes \\n\\t\\\"\\\\\\/", strings(R"(\n\t\"\\\/)")},
      {"surrogate pairs \\uD83D\\uDE00", strings(R"(\uD83D\uDE00)")},
      {"lone surrogates \\uD800", strings(R"(\uD800)")},
      {"non-ASCII UTF-8 \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
       strings("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80")},
      // The large-object rows of zujson-perf parse the same text:
      // --bytes 67108864 gives their largest, 2^23 members.
      {"one object of short names {\"oVx9\":0\"1TbR\":0...}",
       [](std::size_t bytes) {
         return zu::perf::ShortNamesText(zu::perf::ShortMembersIn(bytes), "");
       }},
      {"repeated names {\"a\":0,\"a\":0,...}",
       [](std::size_t bytes) {
         return Repeat("{", "\"a\":0", ",", "}", bytes);
       }},
      {"names with a 200-byte shared prefix",
       [](std::size_t bytes) {
         std::uint32_t count = 0;
         return RepeatMade(
             "{",
             [&] {
               return "\"" + std::string(200, 'x') + std::to_string(count++) +
                      "\":0";
             },
             ",", "}", bytes);
       }},
      {"[{},{},...]",
       [](std::size_t bytes) { return Repeat("[", "{}", ",", "]", bytes); }},
      {"[{\"\":0}...]",
       [](std::size_t bytes) {
         return Repeat("[", "{\"\":0}", "", "]", bytes);
       }},
      {"blanks",
       [](std::size_t bytes) {
         return "[" + std::string(bytes > 3 ? bytes - 3 : 0, ' ') + "0]";
       }},
  };
}

// The forms of the memory table.
std::vector<Form> MemoryForms() {
  const auto repeated = [](std::string item, std::string separator) {
    return [item = std::move(item),
            separator = std::move(separator)](std::size_t bytes) {
      return Repeat("[", item, separator, "]", bytes);
    };
  };
  return {
      {"[{}{}...]", repeated("{}", "")},
      {"[{},{},...]", repeated("{}", ",")},
      {"[{\"\":0}...]", repeated("{\"\":0}", "")},
      {"[{\"\":{}}...]", repeated("{\"\":{}}", "")},
      {"[[0][0]...]", repeated("[0]", "")},
      {"[[][]...]", repeated("[]", "")},
      {"[0,0,...]", repeated("0", ",")},
      {"[\"\"\"\"...]", repeated("\"\"", "")},
      {"[nullnull...]", repeated("null", "")},
      // Small objects of one-letter names without commas: each member a
      // member node, a number and an index entry for five bytes of text.
      {"[{\"\":0\"b\":0\"c\":0}...]", repeated("{\"\":0\"b\":0\"c\":0}", "")},
      {"[{\"\":0\"a\":0...\"i\":0}...] (ten names)",
       repeated("{\"\":0\"a\":0\"b\":0\"c\":0\"d\":0\"e\":0\"f\":0\"g\":0\"h\":"
                "0\"i\":0}",
                "")},
      {"{\"oVx9\":0\"1TbR\":0...} (one object of short names)",
       [](std::size_t bytes) {
         return zu::perf::ShortNamesText(zu::perf::ShortMembersIn(bytes), "");
       }},
      {"[[[...]]] at the depth limit, repeated",
       [](std::size_t bytes) {
         return Repeat("[", Nested(kMaxDepth - 1, "[", "", "]"), "", "]",
                       bytes);
       }},
      {"{\"\":{\"\":...}} at the depth limit, repeated",
       [](std::size_t bytes) {
         return Repeat("[", Nested(kMaxDepth - 2, "{\"\":", "{}", "}"), "", "]",
                       bytes);
       }},
  };
}

// ---------------------------------------------------------------- figures

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle]
                                : (values[middle - 1] + values[middle]) / 2;
}

double Seconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

// The document every speed is compared with, and its tree for writing.
struct Reference {
  std::string Text;
  Tree Parsed;
  std::size_t Written = 0;  // the length of its written text
};

// Seconds `work` takes, once.
template <typename Work>
double TimeOnce(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return Seconds(Clock::now() - start);
}

// The fastest of three runs of `work`, in seconds: for the reference, which
// takes milliseconds, so that one interruption does not count. `drop` frees
// what a run made, before each run and after the last, outside the timing:
// the form's runs do not time the freeing of their results either.
template <typename Work, typename Drop>
double FastestOfThree(Work&& work, Drop&& drop) {
  double fastest = 1e300;
  for (int i = 0; i < 3; ++i) {
    drop();
    fastest = std::min(fastest, TimeOnce(work));
  }
  drop();
  return fastest;
}

// A form's speed in MB/s and as ratios to the reference's: each run of the
// form is paired with runs of the reference just before it, and the ratio
// shown is the median of the runs' ratios, so that a change of the
// machine's load between runs shifts both sides of a ratio alike.
struct Speed {
  bool Parsed = false;
  double ParseMBps = 0;
  double WriteMBps = 0;
  double ParseRatio = 0;
  double WriteRatio = 0;
  std::size_t Written = 0;
  std::vector<double> ReferenceParseMBps;
  std::vector<double> ReferenceWriteMBps;
};

double MBps(std::size_t bytes, double seconds) {
  return static_cast<double>(bytes) / 1e6 / seconds;
}

// `runs` runs, or 3 once they have taken more than 3 seconds.
Speed MeasureSpeed(const std::string& text, const Reference& reference,
                   int runs) {
  Speed speed;
  Tree tree;
  std::vector<double> speeds;
  std::vector<double> ratios;
  double total = 0;
  for (int i = 0; i < runs && !(i >= 3 && total > 3.0); ++i) {
    Tree parsed;
    const double base = MBps(
        reference.Text.size(),
        FastestOfThree([&] { parsed = zu::TzuJSON::FromText(reference.Text); },
                       [&] { parsed.reset(); }));
    tree.reset();
    const double seconds =
        TimeOnce([&] { tree = zu::TzuJSON::FromText(text); });
    total += seconds;
    speed.ReferenceParseMBps.push_back(base);
    speeds.push_back(MBps(text.size(), seconds));
    ratios.push_back(speeds.back() / base);
  }
  speed.ParseMBps = Median(speeds);
  speed.ParseRatio = Median(ratios);
  speed.Parsed = tree != nullptr;
  if (!speed.Parsed) return speed;

  // Writing is measured by the bytes it writes, which for numbers may be
  // fewer than were read ("1e000...4932" writes "1E4932"). A short text is
  // written over and over, up to about as many bytes as the reference
  // writes, so that the cost of one call does not pass for the cost of its
  // bytes.
  speeds.clear();
  ratios.clear();
  total = 0;
  const std::size_t once = zu::TzuJSON::ToText(tree.get()).size();
  const std::size_t repeats =
      once == 0 ? 1 : std::max<std::size_t>(1, reference.Written / once);
  for (int i = 0; i < runs && !(i >= 3 && total > 3.0); ++i) {
    std::string reference_text;
    const double base =
        MBps(reference.Written,
             FastestOfThree(
                 [&] {
                   reference_text = zu::TzuJSON::ToText(reference.Parsed.get());
                 },
                 [&] { reference_text = std::string(); }));
    // Each repeat but the first frees the text of the one before, a cost
    // small beside writing it.
    std::string written;
    const double seconds = TimeOnce([&] {
      for (std::size_t r = 0; r < repeats; ++r) {
        written = zu::TzuJSON::ToText(tree.get());
      }
    });
    total += seconds;
    speed.Written = written.size();
    speed.ReferenceWriteMBps.push_back(base);
    speeds.push_back(MBps(written.size() * repeats, seconds));
    ratios.push_back(speeds.back() / base);
  }
  speed.WriteMBps = Median(speeds);
  speed.WriteRatio = Median(ratios);
  return speed;
}

// "0.93", or "1/1,550" for a ratio below one half.
std::string Ratio(double ratio) {
  char text[32];
  if (ratio >= 0.5 || ratio <= 0) {
    std::snprintf(text, sizeof text, "%.2f", ratio);
  } else {
    const double inverse = 1 / ratio;
    if (inverse < 10) {
      std::snprintf(text, sizeof text, "1/%.1f", inverse);
    } else if (inverse < 1000) {
      std::snprintf(text, sizeof text, "1/%.0f", inverse);
    } else {
      const long long whole = std::llround(inverse);
      std::snprintf(text, sizeof text, "1/%lld,%03lld", whole / 1000,
                    whole % 1000);
    }
  }
  return text;
}

// The heap the tree parsed from `text` holds, the parse's own temporary
// storage already given back. Counted: every block taken from the global
// operator new or malloc during the parse and not freed by its end, at the
// size the allocator hands out (malloc_usable_size): the node pool's 64 KiB
// slabs whole (their unused rest included), child arrays, name indexes,
// string storage. Not counted: the allocator's own headers between blocks,
// and the text itself. The pool's cached blocks and kept slabs are given
// back first, so the tree's nodes take fresh slabs, all counted.
zu::perf::HeapFigure MeasureHeap(const std::string& text, bool& parsed) {
  zu::TrimNodeCache();
  Tree tree;
  const zu::perf::HeapFigure held = zu::perf::MeasureHeld([&] {
    tree = zu::TzuJSON::FromText(text);
    return 0;
  });
  parsed = tree != nullptr;
  tree.reset();
  zu::TrimNodeCache();
  return held;
}

// The deepest stack `work` touches, in bytes: it runs on a thread whose
// stack is painted with a pattern beforehand, and the lowest word that no
// longer holds the pattern, measured from the frame `work` is called from,
// is the depth.
std::size_t StackDepth(const std::function<void()>& work) {
  constexpr std::size_t kStackSize = 4 * kMiB;
  constexpr std::uint64_t kPaint = 0x5A17'C0DE'5A17'C0DEULL;
  struct Run {
    const std::function<void()>* Work;
    const std::byte* Entry;
  };
  void* stack = std::aligned_alloc(4096, kStackSize);
  if (stack == nullptr) return 0;
  auto* words = static_cast<std::uint64_t*>(stack);
  std::fill(words, words + kStackSize / sizeof(std::uint64_t), kPaint);
  Run run{&work, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack, kStackSize);
  pthread_t thread;
  const int made = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        auto* run = static_cast<Run*>(argument);
        run->Entry = static_cast<const std::byte*>(__builtin_frame_address(0));
        (*run->Work)();
        return nullptr;
      },
      &run);
  pthread_attr_destroy(&attributes);
  std::size_t depth = 0;
  if (made == 0) {
    pthread_join(thread, nullptr);
    std::size_t lowest = 0;
    while (words[lowest] == kPaint) ++lowest;
    const auto* touched = reinterpret_cast<const std::byte*>(words + lowest);
    depth =
        run.Entry > touched ? static_cast<std::size_t>(run.Entry - touched) : 0;
  }
  std::free(stack);
  return depth;
}

// Whether `work` runs to its end on a thread made with a stack of
// `stack_size` bytes, the thread's own needs and thread-local storage
// included, as for any thread. It runs in a child process, which a stack
// overflow kills (without a core file).
bool RunsOnStack(const std::function<void()>& work, std::size_t stack_size) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (pthread_attr_setstacksize(&attributes, stack_size) != 0) _exit(2);
    pthread_t thread;
    auto* argument =
        const_cast<void*>(static_cast<const void*>(&work));  // read only
    const int made = pthread_create(
        &thread, &attributes,
        [](void* run) -> void* {
          (*static_cast<const std::function<void()>*>(run))();
          return nullptr;
        },
        argument);
    if (made != 0) _exit(2);
    pthread_join(thread, nullptr);
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The smallest thread stack, in steps of 4 KiB from the least a thread may
// have (PTHREAD_STACK_MIN) up to 1 MiB, that `work` runs on; 0 when even
// 1 MiB is not enough.
std::size_t SmallestStack(const std::function<void()>& work) {
  constexpr std::size_t kStep = 4096;
  std::size_t low =
      (static_cast<std::size_t>(PTHREAD_STACK_MIN) + kStep - 1) / kStep * kStep;
  if (RunsOnStack(work, low)) return low;
  std::size_t high = kMiB;
  if (!RunsOnStack(work, high)) return 0;
  while (high - low > kStep) {
    const std::size_t middle = (low + high) / 2 / kStep * kStep;
    (RunsOnStack(work, middle) ? high : low) = middle;
  }
  return high;
}

// For each of parsing, writing and freeing: the deepest stack written, and
// the smallest thread stack it runs on.
struct StackFigure {
  std::size_t Depth[3] = {};
  std::size_t Needs[3] = {};
  bool Parsed = false;
};

StackFigure MeasureStack(const std::string& text) {
  StackFigure figure;
  Tree tree;
  const std::function<void()> parse = [&] {
    tree = zu::TzuJSON::FromText(text);
  };
  figure.Depth[0] = StackDepth(parse);
  figure.Parsed = tree != nullptr;
  if (!figure.Parsed) return figure;
  // The child processes of SmallestStack work on their own copies of the
  // tree.
  figure.Needs[0] = SmallestStack([&] {
    const Tree other = zu::TzuJSON::FromText(text);
    static_cast<void>(other);
  });
  const std::function<void()> write = [&] {
    const std::string written = zu::TzuJSON::ToText(tree.get());
    static_cast<void>(written);
  };
  figure.Depth[1] = StackDepth(write);
  figure.Needs[1] = SmallestStack(write);
  const std::function<void()> free = [&] { tree.reset(); };
  figure.Needs[2] = SmallestStack(free);
  figure.Depth[2] = StackDepth(free);
  return figure;
}

// ------------------------------------------------------------------- main

bool Wanted(const Options& options, const std::string& name) {
  return options.Only.empty() || name.find(options.Only) != std::string::npos;
}

bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (option == "--bytes") {
      options.Bytes = std::strtoull(value, nullptr, 10);
    } else if (option == "--runs") {
      options.Runs = std::atoi(value);
    } else if (option == "--only") {
      options.Only = value;
    } else {
      return false;
    }
  }
  return options.Bytes >= 16 && options.Runs >= 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fputs(
        "usage: zujson-hostile [--bytes N] [--runs N] [--only TEXT]\n"
        "  --bytes  length of each text made here (default 1048576)\n"
        "  --runs   runs per figure, the median is shown (default 5; 3 once "
        "they take 3 s)\n"
        "  --only   only the forms whose name holds TEXT\n"
        "Pin it to one core for steadier figures: taskset -c 3 "
        "zujson-hostile\n",
        stderr);
    return 2;
  }

  const std::string data_dir = UZUJSON_PERF_DATA_DIR;
  std::string reference_name = "twitter.json";
  std::string reference =
      data_dir.empty() ? std::string() : ReadFile(data_dir + "/twitter.json");
  if (reference.empty()) {
    std::printf(
        "No shared data folder (UZUJSON_DATA_DIR) or no twitter.json in it: "
        "the reference is an ordinary document made here.\n");
    reference_name = "built-in document";
    reference = BuiltInDocument(options.Bytes);
  }
  std::printf(
      "zujson-hostile: texts of %zu bytes, median of %d runs; "
      "ratios to %s in this run\n\n",
      options.Bytes, options.Runs, reference_name.c_str());

  Reference ref;
  ref.Text = reference;
  ref.Parsed = zu::TzuJSON::FromText(ref.Text);
  ref.Written = zu::TzuJSON::ToText(ref.Parsed.get()).size();
  std::vector<double> base_parse;
  std::vector<double> base_write;
  std::printf(
      "1. Slow inputs: MB/s, and the ratio to %s's (the median of the "
      "ratios of runs paired with its runs)\n",
      reference_name.c_str());
  std::printf("%-54s %9s %9s %9s %9s %9s\n", "form", "text MB", "parse",
              "ratio", "write", "ratio");
  double worst_parse = 1e300;
  double worst_write = 1e300;
  std::string worst_parse_name;
  std::string worst_write_name;
  for (const Form& form : SlowForms()) {
    if (!Wanted(options, form.Name)) continue;
    const std::string text = form.Make(options.Bytes);
    const Speed speed = MeasureSpeed(text, ref, options.Runs);
    base_parse.insert(base_parse.end(), speed.ReferenceParseMBps.begin(),
                      speed.ReferenceParseMBps.end());
    base_write.insert(base_write.end(), speed.ReferenceWriteMBps.begin(),
                      speed.ReferenceWriteMBps.end());
    std::printf("%-54s %9.2f %9.2f %9s", form.Name.c_str(),
                static_cast<double>(text.size()) / 1e6, speed.ParseMBps,
                Ratio(speed.ParseRatio).c_str());
    if (speed.Parsed && speed.Written < 256) {
      // A text that writes back to a few bytes ("blanks") says nothing
      // about writing.
      std::printf(" %19s\n", "(writes little)");
    } else if (speed.Parsed) {
      std::printf(" %9.2f %9s\n", speed.WriteMBps,
                  Ratio(speed.WriteRatio).c_str());
      if (speed.WriteRatio < worst_write) {
        worst_write = speed.WriteRatio;
        worst_write_name = form.Name;
      }
    } else {
      std::printf(" %19s\n", "(no tree)");
    }
    if (speed.ParseRatio < worst_parse) {
      worst_parse = speed.ParseRatio;
      worst_parse_name = form.Name;
    }
    std::fflush(stdout);
  }
  if (!base_parse.empty()) {
    std::printf("%s: median %.1f MB/s parse, %.1f MB/s write\n",
                reference_name.c_str(), Median(base_parse), Median(base_write));
  }
  if (!worst_parse_name.empty()) {
    std::printf("worst parse: %s, %s of %s's MB/s\n", worst_parse_name.c_str(),
                Ratio(worst_parse).c_str(), reference_name.c_str());
  }
  if (!worst_write_name.empty()) {
    std::printf("worst write: %s, %s of %s's MB/s\n", worst_write_name.c_str(),
                Ratio(worst_write).c_str(), reference_name.c_str());
  }

  // Freed first: a live tree's partly used slabs would take some of the
  // next tree's nodes, and those would not be counted.
  ref.Parsed.reset();

  std::printf("\n2. Memory: heap held by the parsed tree per byte of text\n");
  std::printf("%-54s %11s %13s %11s %9s %9s\n", "form", "text bytes",
              "heap bytes", "blocks", "per byte", "ratio");
  bool parsed = false;
  const zu::perf::HeapFigure base_heap = MeasureHeap(reference, parsed);
  const double base_per_byte = static_cast<double>(base_heap.Bytes) /
                               static_cast<double>(reference.size());
  std::printf("%-54s %11zu %13lld %11lld %9.2f %9.2f\n", reference_name.c_str(),
              reference.size(), static_cast<long long>(base_heap.Bytes),
              static_cast<long long>(base_heap.Blocks), base_per_byte, 1.0);
  double worst_memory = 0;
  std::string worst_memory_name;
  for (const Form& form : MemoryForms()) {
    if (!Wanted(options, form.Name)) continue;
    const std::string text = form.Make(options.Bytes);
    const zu::perf::HeapFigure held = MeasureHeap(text, parsed);
    const double per_byte =
        static_cast<double>(held.Bytes) / static_cast<double>(text.size());
    std::printf("%-54s %11zu %13lld %11lld %9.2f %9.2f%s\n", form.Name.c_str(),
                text.size(), static_cast<long long>(held.Bytes),
                static_cast<long long>(held.Blocks), per_byte,
                per_byte / base_per_byte, parsed ? "" : " (no tree)");
    if (per_byte > worst_memory) {
      worst_memory = per_byte;
      worst_memory_name = form.Name;
    }
  }
  if (!worst_memory_name.empty()) {
    std::printf("worst memory: %s, %.1f bytes per byte (%.1f x %s's)\n",
                worst_memory_name.c_str(), worst_memory,
                worst_memory / base_per_byte, reference_name.c_str());
  }

  std::printf(
      "\n3. Stack, in KiB (texts of up to 64 KiB): the deepest byte written "
      "below the caller's frame, and the smallest thread stack it runs on "
      "(4 KiB steps from %zu KiB, the least a thread may have: that figure "
      "means as much or less)\n",
      static_cast<std::size_t>(PTHREAD_STACK_MIN) / 1024);
  std::printf("%-46s %9s %6s %9s %6s %9s %6s\n", "form", "FromText", "needs",
              "ToText", "needs", "free", "needs");
  struct StackForm {
    std::string Name;
    std::string Text;
  };
  const std::size_t small = std::min<std::size_t>(options.Bytes, 65536);
  std::vector<StackForm> stack_forms = {
      {"1", "1"},
      {reference_name, reference},
      {"[0,0,...]", Repeat("[", "0", ",", "]", small)},
      {"[[[...]]] at the depth limit", Nested(kMaxDepth, "[", "", "]")},
      {"{\"\":{\"\":...}} at the depth limit",
       Nested(kMaxDepth, "{\"\":", "0", "}")},
      {"[1e4932,...]", Repeat("[", "1e4932", ",", "]", small)},
      {"halfway below the largest, 4,933 digits", "[" + HalfwayNearMax() + "]"},
      {"halfway above the smallest subnormal", "[" + HalfwayNearMin() + "]"},
      {"long strings of escapes",
       Repeat("[\"", R"(\n\t\"\\\/\uD83D\uDE00)", "", "\"]", small)},
      {"{\"oVx9\":0\"1TbR\":0...} (one object)",
       zu::perf::ShortNamesText(zu::perf::ShortMembersIn(small), "")},
  };
  for (const StackForm& form : stack_forms) {
    if (!Wanted(options, form.Name)) continue;
    const StackFigure figure = MeasureStack(form.Text);
    std::printf("%-46s", form.Name.c_str());
    for (int i = 0; i < 3; ++i) {
      std::printf(" %9.1f %6zu", static_cast<double>(figure.Depth[i]) / 1024,
                  figure.Needs[i] / 1024);
    }
    std::printf("%s\n", figure.Parsed ? "" : " (no tree)");
  }
  return 0;
}
