// thread_stack.h - runs work on a thread with a stack of a chosen size, and
// the size of the smallest stack a thread can have.
//
// Includes the library's build configuration (config.h): a test that uses it
// links the build-only target uZuJSON_config.
#ifndef UZUJSON_TESTS_SUPPORT_THREAD_STACK_H_
#define UZUJSON_TESTS_SUPPORT_THREAD_STACK_H_

#include <pthread.h>

#include <cstddef>
#include <functional>

#include "config.h"

namespace zu_test {

// PTHREAD_STACK_MIN on x86-64 with glibc. The thread's own descriptor and
// its thread-local data take some 4 KiB of it, so about 12 KiB is left.
constexpr std::size_t kMinThreadStack = std::size_t{16} << 10;

// The stack a test gives a thread that must run in kMinThreadStack. The
// sanitizers and unoptimised code make every frame several times larger
// than in the release build: there the thread gets room for that, and only
// the release build checks the 16 KiB.
#if UZUJSON_ASAN || UZUJSON_TSAN || !defined(__OPTIMIZE__)
constexpr std::size_t kSmallThreadStack = std::size_t{256} << 10;
#else
constexpr std::size_t kSmallThreadStack = kMinThreadStack;
#endif

// Runs `work` on a new thread with a stack of `stack_size` bytes and waits
// for it; false when no such thread can be made. A stack too small crashes
// the test. `work` should make no assertion on a small stack: a failing one
// needs more stack than most code it checks.
inline bool RunOnStack(std::size_t stack_size, std::function<void()> work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool made = pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
                    pthread_create(
                        &thread, &attributes,
                        [](void* p) -> void* {
                          (*static_cast<std::function<void()>*>(p))();
                          return nullptr;
                        },
                        &work) == 0;
  pthread_attr_destroy(&attributes);
  return made && pthread_join(thread, nullptr) == 0;
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_THREAD_STACK_H_
