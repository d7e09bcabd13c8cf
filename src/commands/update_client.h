#pragma once

#include "commands/command.h"
#include "platform/result.h"
#include "updater/client_folder.h"
#include "updater/event_sink.h"
#include "updater/synchronisation.h"

namespace quorvane::commands {

// `update_client` (clientDir, repair): brings the folder to the current manifest under Busy, with progress
// events to the page.
Result<Work> update_client(App& app, const Arguments& arguments);

// The job: a client, the key, the manifest, then the synchronisation, which emits its progress to `page`.
Result<updater::UpdateSummary> run_client_update(updater::EventSink& page, const updater::LocalPath& client_dir,
                                                 bool repair);

}  // namespace quorvane::commands
