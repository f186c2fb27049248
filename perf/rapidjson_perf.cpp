// rapidjson_perf.cpp - the workloads done through RapidJSON, with its default
// parse flags and its memory pool.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "heap_counter.h"
#include "large_object_perf.h"
#include "suite.h"

namespace {

// RapidJSON allocates with std::malloc, past the counting operator new; this
// base allocator makes the same calls through the counter. Its pool takes
// 64 KiB chunks from it, and the parser's stack grows by realloc as before.
class CountedAllocator {
 public:
  static const bool kNeedFree = true;
  void* Malloc(std::size_t size) {
    return size == 0 ? nullptr : zu::perf::CountedMalloc(size);
  }
  void* Realloc(void* block, std::size_t /*old_size*/, std::size_t new_size) {
    return zu::perf::CountedRealloc(block, new_size);
  }
  static void Free(void* block) { zu::perf::CountedFree(block); }
};

using Document =
    rapidjson::GenericDocument<rapidjson::UTF8<>,
                               rapidjson::MemoryPoolAllocator<CountedAllocator>,
                               CountedAllocator>;
using Value = Document::ValueType;

struct RapidJSONAdapter {
  static constexpr std::string_view kName = "RapidJSON";
  // Members are an array in the order added; repeated names stay.
  static constexpr zu::perf::MemberOrder kOrder =
      zu::perf::MemberOrder::kEveryMember;
  using Doc = std::unique_ptr<Document>;
  using Input = std::string_view;
  using Name = std::string;

  static Doc Build() {
    auto doc = std::make_unique<Document>();
    doc->SetObject();
    auto& allocator = doc->GetAllocator();
    const auto size = [](const std::string& text) {
      return static_cast<rapidjson::SizeType>(text.size());
    };
    zu::perf::RunBuildLoop(
        [&](const std::string& text) {
          doc->AddMember(Value(text.data(), size(text), allocator),
                         Value(text.data(), size(text), allocator), allocator);
        },
        [&](const std::string& text, std::int32_t i) {
          doc->AddMember(Value(text.data(), size(text), allocator), Value(i),
                         allocator);
        });
    return doc;
  }

  static rapidjson::StringBuffer Generate(const Doc& doc) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc->Accept(writer);
    return buffer;
  }
  static std::string_view View(const rapidjson::StringBuffer& buffer) {
    return {buffer.GetString(), buffer.GetSize()};
  }

  static Input PrepareInput(std::string_view text) { return text; }
  static Doc Parse(Input text) {
    auto doc = std::make_unique<Document>();
    doc->Parse(text.data(), text.size());
    if (doc->HasParseError()) doc.reset();
    return doc;
  }
  static bool IsParsed(const Doc& doc) { return doc != nullptr; }
  static std::size_t MemberCount(const Doc& doc) { return doc->MemberCount(); }

  static Name MakeName(std::string_view text) { return std::string(text); }
  // A scan of the members: RapidJSON keeps no index.
  static bool Find(const Doc& doc, const Name& name) {
    const Value key(rapidjson::StringRef(
        name.data(), static_cast<rapidjson::SizeType>(name.size())));
    const auto member = doc->FindMember(key);
    if (member == doc->MemberEnd()) return false;
    benchmark::DoNotOptimize(&member->value);
    return true;
  }
};

[[maybe_unused]] const bool kAdded =
    (zu::perf::AddLibrary<RapidJSONAdapter>(),
     zu::perf::AddLargeObjectParses<RapidJSONAdapter>(","),
     zu::perf::AddPeerVersion("RapidJSON", RAPIDJSON_VERSION_STRING), true);

}  // namespace
