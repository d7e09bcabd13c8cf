// The capped reader's memory, measured on the heap: this program counts every allocation of the process.

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include <gtest/gtest.h>

#include "http/capped_body.h"
#include "support/content_server.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void count_allocation(std::size_t size) {
  const std::size_t now = live_bytes.fetch_add(size) + size;
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  count_allocation(malloc_usable_size(block));
  return block;
}

// GCC takes the free() below for a release of memory from operator new; here operator new is malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  live_bytes.fetch_sub(malloc_usable_size(pointer));
  std::free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace quorvane::http {
namespace {

TEST(CappedBodyHeap, AnEndlessBodyCostsTheCapAndNoMore) {
  testing::ContentServer server;
  server.script("/endless", {testing::endless_reply(std::string(64 * 1024, 'x'))});
  auto client = testing::test_http_client(server, {});
  ASSERT_TRUE(client.has_value()) << client.error();
  constexpr std::size_t cap = 16 * 1024 * 1024;

  const std::size_t before = live_bytes.load();
  peak_bytes.store(before);
  const CappedBody body = read_capped_body(*client, Request{testing::ContentServer::url("/endless"), {}, {}, {}}, cap);
  const std::size_t growth = peak_bytes.load() - before;

  ASSERT_EQ(body.kind, CappedBody::Kind::received);
  EXPECT_EQ(body.body.size(), cap + 1);
  EXPECT_EQ(body.body.capacity(), cap + 1);
  // The body's one buffer, and room for the network library's receive buffer and the server's own chunks.
  EXPECT_LT(growth, cap + 1 + 3 * 1024 * 1024) << growth;
}

}  // namespace
}  // namespace quorvane::http
