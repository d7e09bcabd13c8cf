/*
 * Builds a JSON text in a std::string through RapidJSON's writers. RapidJsonOutput turns each
 * JsonOutput call into one writer call, the writer appends bytes to text_ through StringStream,
 * and take moves the finished string out. The compact and pretty factories differ only in the
 * writer type.
 */
#include "json/json_output.h"

#include <type_traits>
#include <utility>

#include "json/rapidjson_includes.h"
#include "platform/utf8.h"

namespace quorvane::json {
namespace {

// RapidJSON's output stream concept over a std::string.
class StringStream {
 public:
  using Ch = char;
  explicit StringStream(std::string& text) : text_(text) {}
  void Put(Ch byte) { text_.push_back(byte); }
  void Flush() {}

 private:
  std::string& text_;
};

template <class Writer>
class RapidJsonOutput final : public JsonOutput {
 public:
  RapidJsonOutput() : stream_(text_), writer_(stream_) {
    // Only the pretty writer has an indent setting; two spaces per level is what pretty_output
    // promises.
    if constexpr (std::is_same_v<Writer, rapidjson::PrettyWriter<StringStream>>) writer_.SetIndent(' ', 2);
  }

  void null() override { writer_.Null(); }
  void boolean(bool value) override { writer_.Bool(value); }
  void number(std::uint64_t value) override { writer_.Uint64(value); }
  void string(std::string_view value) override {
    std::string storage;
    // storage is kept until String has written from valid, which may view it.
    const std::string_view valid = platform::valid_utf8(value, storage);
    writer_.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  }
  void begin_object() override { writer_.StartObject(); }
  void member(std::string_view name) override {
    writer_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  }
  void end_object() override { writer_.EndObject(); }
  void begin_array() override { writer_.StartArray(); }
  void end_array() override { writer_.EndArray(); }
  std::string take() override { return std::move(text_); }

 private:
  // Declared in this order so that text_ exists before stream_ refers to it, and stream_ before
  // writer_ is built on it.
  std::string text_;
  StringStream stream_;
  Writer writer_;
};

}  // namespace

std::unique_ptr<JsonOutput> compact_output() {
  return std::make_unique<RapidJsonOutput<rapidjson::Writer<StringStream>>>();
}

std::unique_ptr<JsonOutput> pretty_output() {
  return std::make_unique<RapidJsonOutput<rapidjson::PrettyWriter<StringStream>>>();
}

}  // namespace quorvane::json
