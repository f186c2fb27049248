// config.h - the build's choices that the library's sources and its tests
// share: where nodes come from, and which sanitizer watches the program.
#ifndef UZUJSON_SRC_CONFIG_H_
#define UZUJSON_SRC_CONFIG_H_

// UZUJSON_NODE_POOL is 1 when nodes come from the node pool, 0 when each
// comes from the global operator new. The build sets it from the CMake option
// of the same name; a compile that does not gets the pool.
#if !defined(UZUJSON_NODE_POOL)
#define UZUJSON_NODE_POOL 1
#endif

// UZUJSON_ASAN and UZUJSON_TSAN are 1 in a build with AddressSanitizer or
// ThreadSanitizer (GCC names them with a macro, Clang with __has_feature),
// 0 otherwise.
#if defined(__SANITIZE_ADDRESS__)
#define UZUJSON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UZUJSON_ASAN 1
#endif
#endif
#if !defined(UZUJSON_ASAN)
#define UZUJSON_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define UZUJSON_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UZUJSON_TSAN 1
#endif
#endif
#if !defined(UZUJSON_TSAN)
#define UZUJSON_TSAN 0
#endif

// UZUJSON_FOREIGN_NODE_CHECK is 1 when the node pool checks that each block
// given back to it is one it handed out, before it touches anything: in a
// debug build (NDEBUG undefined) and under either sanitizer, with the pool
// on. A release build checks nothing and pays nothing.
#if !defined(UZUJSON_FOREIGN_NODE_CHECK)
#if UZUJSON_NODE_POOL && (!defined(NDEBUG) || UZUJSON_ASAN || UZUJSON_TSAN)
#define UZUJSON_FOREIGN_NODE_CHECK 1
#else
#define UZUJSON_FOREIGN_NODE_CHECK 0
#endif
#endif

#endif  // UZUJSON_SRC_CONFIG_H_
