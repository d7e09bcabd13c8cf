#pragma once

// The client carries the DXVK runtime as d3d9.dll, which needs a working Vulkan driver. Before each launch it is
// put in its active place or parked as d3d9.dll.dxvk; only the manifest's own runtime is ever moved or removed.

#include "platform/result.h"
#include "updater/client_folder.h"
#include "updater/manifest.h"

namespace quorvane::updater {

// Makes the runtime active when wanted (Vulkan works) and parked otherwise. Any d3d9.dll other than the
// manifest's, or a runtime missing from both places, stops the launch with both files left as they were.
Status select_dxvk(const LocalPath& client_dir_text, const VerifiedManifest& manifest, bool wanted);

}  // namespace quorvane::updater
