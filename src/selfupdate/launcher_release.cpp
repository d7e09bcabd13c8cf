/*
 * Reads a launcher release description in two passes over the same JSON. AnyValue accepts every
 * event, so only syntax errors surface, reported as http_client. ReleaseReader then walks the
 * events as a state machine and reports anything else wrong as invalid_release. It keeps its
 * position in Place, remembers in awaiting_ which member's value comes next, hands each platform
 * entry's events to a PlatformReader and sends the values of unknown members through a Skipper.
 * The checks that need the whole description wait for finish, and platform_entry then picks the
 * first listed key that the release has.
 */
#include "selfupdate/launcher_release.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <utility>

#include "json/event_parser.h"
#include "json/messages.h"
#include "selfupdate/rfc3339.h"
#include "url/url.h"

namespace quorvane::selfupdate {
namespace {

using json::Event;
using json::EventKind;

// Accepts every event: what is left is the parser's own check that the text is JSON.
class AnyValue final : public json::EventSink {
 public:
  Status accept(Event&) override { return {}; }
};

// Passes over a value that nobody reads, however deeply it nests.
class Skipper {
 public:
  void start() {
    active_ = true;
    depth_ = 0;
  }
  bool active() const { return active_; }
  // start is called at an unknown member's name, so the next event is its value. A scalar leaves
  // the depth at 0 and ends the skip at once. For [1,[2]] the depth climbs to 2 and falls back to
  // 0 at the last closing bracket. Member names inside do not change the depth.
  void accept(const Event& event) {
    if (event.kind == EventKind::begin_object || event.kind == EventKind::begin_array) ++depth_;
    if (event.kind == EventKind::end_object || event.kind == EventKind::end_array) --depth_;
    if (depth_ == 0) active_ = false;
  }

 private:
  bool active_ = false;
  std::size_t depth_ = 0;
};

// The enumerator values index canonical_names and seen_, so their order must match
// canonical_names.
enum class Member { version, notes, pub_date, platforms, url, signature };

struct MemberName {
  std::string_view name;
  Member member;
};

// Seven spellings map onto six members; "name" and "version" share one slot, so giving both is a
// duplicate.
constexpr std::array<MemberName, 7> root_members{{{"version", Member::version},
                                                  {"name", Member::version},
                                                  {"notes", Member::notes},
                                                  {"pub_date", Member::pub_date},
                                                  {"platforms", Member::platforms},
                                                  {"url", Member::url},
                                                  {"signature", Member::signature}}};

// The name a duplicate is reported under: `name` is another spelling of `version`.
constexpr std::array<std::string_view, 6> canonical_names{"version", "notes", "pub_date", "platforms", "url",
                                                          "signature"};

Result<std::string> read_string(Event& event) {
  if (event.kind != EventKind::string) return std::unexpected(json::invalid_type(event, "a string"));
  return std::string(event.text);
}

Result<std::optional<std::string>> read_optional_string(Event& event) {
  if (event.kind == EventKind::null_value) return std::nullopt;
  return read_string(event);
}

Result<std::string> read_absolute_url(Event& event) {
  auto text = read_string(event);
  if (!text) return text;
  const auto parsed = url::parse(*text);
  if (!parsed) return std::unexpected(fmt::format("invalid value for `url`: {}", parsed.error()));
  // The stored URL is the parser's own writing of it, not the input text.
  return url::href(*parsed);
}

Result<SemanticVersion> read_version(Event& event) {
  auto text = read_string(event);
  if (!text) return forward_failure(text);
  std::string_view version = *text;
  // Strips every leading 'v', so "vv1.2.0" becomes "1.2.0"; a text of only 'v's is cleared, since
  // npos is clamped to the size.
  version.remove_prefix(std::min(version.find_first_not_of('v'), version.size()));
  return parse_semantic_version(version);
}

// One entry of `platforms`.
class PlatformReader {
 public:
  // Gets each event after the entry's opening brace. Any event that is neither a member name nor
  // an expected value is the closing brace, where done is set for the caller.
  Status accept(Event& event, bool& done) {
    if (skipper_.active()) {
      skipper_.accept(event);
      return {};
    }
    if (awaiting_ != nullptr) {
      // awaiting_ points into entry_, so the reader must stay where it was emplaced while a value
      // is pending; it is cleared before the value is read.
      auto* target = std::exchange(awaiting_, nullptr);
      auto value = target == &entry_.url ? read_absolute_url(event) : read_string(event);
      if (!value) return forward_failure(value);
      *target = std::move(*value);
      return {};
    }
    if (event.kind == EventKind::member_name) {
      if (event.text == "url" || event.text == "signature") {
        const bool is_url = event.text == "url";
        bool& seen = is_url ? seen_url_ : seen_signature_;
        if (seen) return std::unexpected(json::duplicate_field(event.text));
        seen = true;
        awaiting_ = is_url ? &entry_.url : &entry_.signature;
      } else {
        skipper_.start();
      }
      return {};
    }
    // The entry's closing brace.
    if (!seen_url_) return std::unexpected(json::missing_field("url"));
    if (!seen_signature_) return std::unexpected(json::missing_field("signature"));
    done = true;
    return {};
  }

  ReleasePlatform take() { return std::move(entry_); }

 private:
  ReleasePlatform entry_;
  std::string* awaiting_ = nullptr;
  bool seen_url_ = false;
  bool seen_signature_ = false;
  Skipper skipper_;
};

// The events of the whole description.
class ReleaseReader final : public json::EventSink {
 public:
  // The skipper goes first, so nothing inside a skipped value is taken as a member of the root.
  Status accept(Event& event) override {
    if (skipper_.active()) {
      skipper_.accept(event);
      return {};
    }
    switch (place_) {
      case Place::before_root:
        if (event.kind != EventKind::begin_object) {
          return std::unexpected(json::invalid_record_type(event, "LauncherRelease"));
        }
        place_ = Place::root;
        return {};
      case Place::root:
        return in_root(event);
      case Place::platforms:
        return in_platforms(event);
      case Place::platform_entry: {
        bool done = false;
        if (auto accepted = entry_->accept(event, done); !accepted) return accepted;
        if (done) {
          // The key was checked for duplicates when its name arrived, so emplace never meets an
          // existing one.
          platforms_->emplace(std::move(platform_key_), entry_->take());
          entry_.reset();
          place_ = Place::platforms;
        }
        return {};
      }
    }
    return {};
  }

  UpdaterResult<LauncherRelease> finish() && {
    const auto invalid = [](std::string text) {
      return std::unexpected(UpdaterFailure{UpdaterFailure::Kind::invalid_release, std::move(text)});
    };
    if (release_.pub_date) {
      if (auto date = check_rfc3339_date_time(*release_.pub_date); !date) {
        return invalid("invalid value for `pub_date`: " + date.error());
      }
    }
    // With a platforms object, top-level url and signature are ignored even when absent. A null
    // platforms leaves platforms_ empty and requires them, so a description with only version, url
    // and signature gives one entry for every platform.
    if (platforms_) {
      release_.installers = std::move(*platforms_);
    } else {
      if (!url_) return invalid("the `url` field was not set on the updater response");
      if (!signature_) return invalid("the `signature` field was not set on the updater response");
      release_.installers = ReleasePlatform{std::move(*url_), std::move(*signature_)};
    }
    return std::move(release_);
  }

 private:
  enum class Place { before_root, root, platforms, platform_entry };

  // At root depth the events are member names, values of known members and the closing brace.
  // Values of unknown members go to the skipper, and a platforms object moves on to
  // Place::platforms.
  Status in_root(Event& event) {
    if (awaiting_) return take_value(*std::exchange(awaiting_, std::nullopt), event);
    if (event.kind == EventKind::member_name) {
      for (const auto& [name, member] : root_members) {
        if (event.text != name) continue;
        const auto index = static_cast<std::size_t>(member);
        // A duplicate is reported under the canonical name, so {"name":"1.0.0","version":"1.1.0"}
        // fails as a duplicate `version`.
        if (seen_[index]) return std::unexpected(json::duplicate_field(canonical_names[index]));
        seen_[index] = true;
        awaiting_ = member;
        return {};
      }
      skipper_.start();
      return {};
    }
    // The root's closing brace: the parser stops after it.
    if (!seen_[static_cast<std::size_t>(Member::version)]) return std::unexpected(json::missing_field("version"));
    return {};
  }

  Status take_value(Member member, Event& event) {
    const auto store = [](auto& target, auto value) -> Status {
      if (!value) return forward_failure(value);
      target = std::move(*value);
      return {};
    };
    switch (member) {
      case Member::version:
        return store(release_.version, read_version(event));
      case Member::notes:
        return store(release_.notes, read_optional_string(event));
      case Member::pub_date:
        return store(release_.pub_date, read_optional_string(event));
      case Member::url:
        return store(url_, read_absolute_url(event));
      case Member::signature:
        return store(signature_, read_string(event));
      case Member::platforms:
        // A null platforms still marks the member as seen, so a later platforms object is a
        // duplicate.
        if (event.kind == EventKind::null_value) return {};
        if (event.kind != EventKind::begin_object) return std::unexpected(json::invalid_type(event, "a map"));
        // An empty object gives an empty table, so the release parses but platform_entry later
        // finds no key.
        platforms_.emplace();
        place_ = Place::platforms;
        return {};
    }
    return {};
  }

  Status in_platforms(Event& event) {
    if (event.kind == EventKind::end_object) {
      place_ = Place::root;
      return {};
    }
    if (event.kind == EventKind::member_name) {
      // The map's transparent comparator lets the view be looked up without building a string.
      if (platforms_->contains(event.text)) return std::unexpected(json::duplicate_field(event.text));
      platform_key_ = event.text;
      return {};
    }
    // Each value must be an object; a string or an array here fails as an invalid ReleasePlatform.
    if (event.kind != EventKind::begin_object) {
      return std::unexpected(json::invalid_record_type(event, "ReleasePlatform"));
    }
    entry_.emplace();
    place_ = Place::platform_entry;
    return {};
  }

  Place place_ = Place::before_root;
  Skipper skipper_;
  std::optional<Member> awaiting_;
  std::array<bool, canonical_names.size()> seen_{};
  LauncherRelease release_;
  std::optional<std::string> url_;
  std::optional<std::string> signature_;
  std::optional<PlatformTable> platforms_;
  std::string platform_key_;
  std::optional<PlatformReader> entry_;
};

}  // namespace

UpdaterResult<LauncherRelease> read_launcher_release(std::string_view json) {
  // Whether the body is JSON at all is the transfer's concern, and is told apart from a description that does not
  // read as one.
  AnyValue any_value;
  if (auto parsed = json::parse_events(json, any_value); !parsed) {
    return std::unexpected(UpdaterFailure{UpdaterFailure::Kind::http_client, std::move(parsed.error())});
  }
  ReleaseReader reader;
  if (auto parsed = json::parse_events(json, reader); !parsed) {
    return std::unexpected(UpdaterFailure{UpdaterFailure::Kind::invalid_release, std::move(parsed.error())});
  }
  return std::move(reader).finish();
}

UpdaterResult<ReleasePlatform> platform_entry(const LauncherRelease& release,
                                              std::span<const std::string_view> keys) {
  // A single top-level entry answers for any keys.
  if (const auto* everywhere = std::get_if<ReleasePlatform>(&release.installers)) return *everywhere;
  const auto& table = std::get<PlatformTable>(release.installers);
  // Keys are tried in order. With {"linux-x86_64-elf", "linux-x86_64"} and a table holding only
  // "linux-x86_64", the second one is returned.
  for (const std::string_view key : keys) {
    if (const auto entry = table.find(key); entry != table.end()) return entry->second;
  }
  std::string tried;
  // Builds the quoted list, so keys a and b give "a", "b"; no keys leave it empty, shown as [].
  for (const std::string_view key : keys) tried += fmt::format("{}\"{}\"", tried.empty() ? "" : ", ", key);
  return std::unexpected(UpdaterFailure{
      UpdaterFailure::Kind::no_platform_entry,
      fmt::format("None of the fallback platforms `[{}]` were found in the response `platforms` object", tried)});
}

}  // namespace quorvane::selfupdate
