#pragma once

// The only way into RapidJSON for this folder's sources.
//
// RapidJSON 1.1 adds an offset to a null pointer the first time one of its internal stacks grows
// (internal/stack.h, Stack::Reserve). It does no harm, but it is undefined, and the sanitizer builds stop on it.
// That one check is lifted for RapidJSON's own functions, and only there.

#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/writer.h>

#if defined(__clang__)
#pragma clang attribute pop
#endif
