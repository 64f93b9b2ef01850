// The transfer buffer's edges are watched by AddressSanitizer (the asan
// preset): a byte just outside receive_mem is caught, so every test run
// under the preset fails on any access past the 40960 bytes.
#include <gtest/gtest.h>

#include "transport/packet_engine.h"

#if defined(__SANITIZE_ADDRESS__)
#define CDRW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CDRW_ASAN 1
#endif
#endif

namespace {

volatile uint32_t past_the_end = RECEIVE_MEM_SIZE;
volatile int32_t before_the_start = -1;

TEST(ReceiveMemGuard, AByteOutsideTheBufferIsCaught) {
#ifndef CDRW_ASAN
  GTEST_SKIP() << "the buffer's edges are watched in the asan preset's build";
#else
  // Through a pointer, as a copy loop reaches it (an index into the array
  // itself is caught even sooner, by the bounds check).
  uint8_t *volatile buffer = receive_mem;
  buffer[0] = 1;
  buffer[RECEIVE_MEM_SIZE - 1] = 1;
  EXPECT_DEATH(buffer[past_the_end] = 1, "global-buffer-overflow");
  EXPECT_DEATH(buffer[before_the_start] = 1, "global-buffer-overflow");
#endif
}

}  // namespace
