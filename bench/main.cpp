// main.cpp - zujson-bench: builds, generates, parses and lists a large object,
// timing each phase on the console.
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

// The build phase: 50,001 iterations of two members each, a string member
// "param"N and a number member "int"N holding the iteration counter.
int Run() {
  zu::Randomize();
  auto bench_object = std::make_unique<zu::TzuJSONobject>(/*indexed=*/true);
  std::string bench_text;

  const std::uint32_t start_tick = zu::GetTickCount();
  for (std::int32_t i = 0; i < kIterations; ++i) {
    const std::int32_t random_number = zu::Random(kRandomRange);
    bench_text = "param" + zu::IntToStr(random_number);
    bench_object->AddField(zu::AnsiToWide(bench_text), bench_text);
    bench_text = "int" + zu::IntToStr(random_number);
    bench_object->AddField(zu::AnsiToWide(bench_text), i);
  }
  const std::int32_t insert_time =
      zu::TickDelta(start_tick, zu::GetTickCount());

  const std::int32_t count = bench_object->ChildCount();
  zu::WriteLn("records inserted:", count);
  zu::WriteLn("time for insert:", insert_time);
  zu::WriteLn("hash table counters:");
  zu::WriteLn(bench_object->NameIndex().Report());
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
