#pragma once

// Reading a small document whole into memory, for the signed documents the engine fetches (manifest, news):
// memory stays bounded whatever the server announces or sends.

#include <cstddef>
#include <string>

#include "http/client.h"

namespace quorvane::http {

struct CappedBody {
  enum class Kind {
    received,         // status 200 to 299 and the body read to its end or to the cap; see `body`
    no_response,      // no response head: `error` holds the client's text
    refused_status,   // status outside 200 to 299: `status` holds it; the body was not read
    announced_too_large,  // Content-Length above max_size: the body was not read
    read_failed,      // reading the body failed: `error` holds the client's text
  };
  Kind kind;
  int status = 0;
  std::string error;
  // At most max_size + 1 bytes: one byte more than the largest accepted size tells an oversize body
  // without reading it whole.
  std::string body;
};

CappedBody read_capped_body(HttpClient& client, const Request& request, std::size_t max_size);

}  // namespace quorvane::http
