// main.cpp - zujson-bench: builds, generates, parses and lists a large object,
// timing each phase on the console.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "uZuJSON/uZuJSON.h"
#include "zu/clock.h"
#include "zu/console.h"
#include "zu/exceptions.h"
#include "zu/random.h"
#include "zu/text.h"

namespace {

constexpr std::int32_t kIterations = 50001;
constexpr std::int32_t kRandomRange = 9999999;
constexpr std::int32_t kFirstListed = 1;
constexpr std::int32_t kLastListed = 10;

// The parse's bytes per millisecond (thousands of bytes per second). The tick
// counter has millisecond resolution; a parse shorter than one tick is
// measured with the finer clock instead of dividing by zero.
std::int32_t ParseSpeed(std::size_t length, std::int32_t parse_ms,
                        std::chrono::steady_clock::duration fine) {
  const auto bytes = static_cast<std::int64_t>(length);
  if (parse_ms > 0) return static_cast<std::int32_t>(bytes / parse_ms);
  const std::int64_t micros = std::max<std::int64_t>(
      1, std::chrono::duration_cast<std::chrono::microseconds>(fine).count());
  return static_cast<std::int32_t>(bytes * 1000 / micros);
}

int Run() {
  // Build: 50,001 iterations of two members each, a string member "param"N
  // and a number member "int"N holding the iteration counter.
  zu::Randomize();
  auto bench_object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  std::string bench_text;
  // Each name's units, converted into this one buffer and copied from it
  // into the member: no string of its own per name.
  std::u16string name_units;

  const std::uint32_t start_tick = zu::GetTickCount();
  for (std::int32_t i = 0; i < kIterations; ++i) {
    const std::int32_t random_number = zu::Random(kRandomRange);
    bench_text = "param" + zu::IntToStr(random_number);
    bench_object->AddField(zu::AnsiToWide(bench_text, name_units), bench_text);
    bench_text = "int" + zu::IntToStr(random_number);
    bench_object->AddField(zu::AnsiToWide(bench_text, name_units), i);
  }
  const std::int32_t insert_time =
      zu::TickDelta(start_tick, zu::GetTickCount());

  const std::int32_t count = bench_object->ChildCount();
  zu::WriteLn("records inserted:", count);
  zu::WriteLn("time for insert:", insert_time);
  zu::WriteLn("hash table counters:");
  zu::WriteLn(bench_object->NameIndex().Report());

  // Generate; the interval includes the "text length:" line.
  const std::uint32_t gen_start = zu::GetTickCount();
  bench_text = zu::TzuJSON::ToText(bench_object.get());
  zu::WriteLn("text length:", bench_text.size());
  const std::int32_t gen_time = zu::TickDelta(gen_start, zu::GetTickCount());
  zu::WriteLn("release memory...");
  bench_object.reset();
  zu::WriteLn("time for gentext:", gen_time);

  // Parse; the interval covers only the call and storing its result.
  const auto fine_start = std::chrono::steady_clock::now();
  const std::uint32_t parse_start = zu::GetTickCount();
  std::unique_ptr<zu::TzuJSONbase> parsed_object =
      zu::TzuJSON::FromText(bench_text);
  const std::uint32_t parse_end = zu::GetTickCount();
  const auto fine_time = std::chrono::steady_clock::now() - fine_start;
  const std::int32_t parse_time = zu::TickDelta(parse_start, parse_end);
  zu::WriteLn("time for parse:", parse_time);
  zu::WriteLn("approx speed of parse (th.bytes/sec):",
              ParseSpeed(bench_text.size(), parse_time, fine_time));
  zu::WriteLn("press enter...");
  zu::ReadConsoleLine();
  zu::WriteLn(bench_text);
  zu::WriteLn("press enter...");
  zu::ReadConsoleLine();

  auto* parsed = dynamic_cast<zu::TzuJSONobject*>(parsed_object.get());
  if (parsed == nullptr) {
    zu::WriteErrorLine("zujson-bench",
                       "the generated text did not parse back into an object");
    return 1;
  }
  zu::Variant value;
  for (std::int32_t i = kFirstListed; i <= kLastListed; ++i) {
    zu::WriteLn("field ", i, " is ", parsed->NameAt(i));
    const zu::TzuJSONbase* node = parsed->FieldAt(i);
    if (node == nullptr) {
      zu::WriteErrorLine("zujson-bench", "a listed member has no value");
      return 1;
    }
    zu::WriteLn("type of field ", i, " is ", node->KindName());
    parsed->FieldAt(i)->ReadValue(value);  // looked up anew, like the listing
    zu::WriteLn("value of field ", i, " is ", value);
    zu::WriteLn();
  }

  zu::WriteLn("release memory...");
  parsed_object.reset();
  zu::WriteLn("press enter...");
  bench_text.clear();
  zu::ReadConsoleLine();
  return 0;
}

}  // namespace

int main() {
  // A closed pipe on standard output must end the run as a failed write,
  // not by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Run();
  } catch (const zu::Exception& error) {
    zu::WriteErrorLine(error.ClassName(), error.what());
  } catch (const std::bad_alloc&) {
    zu::WriteErrorLine("EOutOfMemory", "Out of memory");
  } catch (const std::exception& error) {
    zu::WriteErrorLine("Exception", error.what());
  }
  return 1;
}
