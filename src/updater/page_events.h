#pragma once

// Every event the page listens to, named once with the record it carries; an event without a record carries
// null. Emitters name their event from here and hand it its record, so that no event goes out with another's
// payload. The engine emits launcher-progress, the commands the others.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/record.h"
#include "json/writer.h"
#include "updater/event_sink.h"

namespace quorvane::updater {

// How far a synchronisation has come.
struct LauncherProgress {
  std::string message;
  std::uint64_t items_done{};
  std::uint64_t items_total{};
  std::uint64_t bytes_done{};
  std::uint64_t bytes_total{};
  friend bool operator==(const LauncherProgress&, const LauncherProgress&) = default;
};

constexpr auto json_record(std::type_identity<LauncherProgress>) {
  return json::record<LauncherProgress>(
      "LauncherProgress", json::field("message", &LauncherProgress::message),
      json::field("items_done", &LauncherProgress::items_done),
      json::field("items_total", &LauncherProgress::items_total),
      json::field("bytes_done", &LauncherProgress::bytes_done),
      json::field("bytes_total", &LauncherProgress::bytes_total));
}

// How much of the launcher's installer has arrived, and the length its download announced, if it read as one.
struct SelfUpdateProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
};

constexpr auto json_record(std::type_identity<SelfUpdateProgress>) {
  return json::record<SelfUpdateProgress>("SelfUpdateProgress",
                                          json::field("downloaded", &SelfUpdateProgress::downloaded),
                                          json::field("total", &SelfUpdateProgress::total));
}

// An event of the page and the record it carries (void: null).
template <class Payload = void>
struct PageEvent {
  std::string_view name;
};

inline constexpr PageEvent<LauncherProgress> launcher_progress_event{"launcher-progress"};
inline constexpr PageEvent<SelfUpdateProgress> self_update_progress_event{"launcher-self-update-progress"};
inline constexpr PageEvent<> self_update_downloaded_event{"launcher-self-update-downloaded"};
inline constexpr PageEvent<> game_started_event{"game-started"};
inline constexpr PageEvent<> game_exited_event{"game-exited"};

template <class Payload>
void emit(EventSink& page, PageEvent<Payload> event, const Payload& payload) {
  page.emit(event.name, json::write_compact(payload));
}

inline void emit(EventSink& page, PageEvent<> event) { page.emit(event.name, "null"); }

}  // namespace quorvane::updater
