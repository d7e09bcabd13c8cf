// The input is a release description as the content server would serve it. An accepted one must hold a
// version that writes back to what reads again as itself, absolute addresses, and a date the date rule accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "selfupdate/launcher_release.h"
#include "selfupdate/rfc3339.h"
#include "url/url.h"

namespace {

using namespace quorvane::selfupdate;

void check_entry(const ReleasePlatform& entry) {
  const auto address = quorvane::url::parse(entry.url);
  if (!address || quorvane::url::href(*address) != entry.url) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto release = read_launcher_release(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!release) return 0;
  const auto written = parse_semantic_version(to_string(release->version));
  if (!written || *written != release->version) std::abort();
  if (release->pub_date && !check_rfc3339_date_time(*release->pub_date)) std::abort();
  if (const auto* everywhere = std::get_if<ReleasePlatform>(&release->installers)) {
    check_entry(*everywhere);
  } else {
    for (const auto& [key, entry] : std::get<PlatformTable>(release->installers)) check_entry(entry);
  }
  return 0;
}
