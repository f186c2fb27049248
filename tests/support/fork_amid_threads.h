// fork_amid_threads.h - forks children while other threads are busy, to show
// that no lock a busy thread held is left held in a child.
#ifndef UZUJSON_TESTS_SUPPORT_FORK_AMID_THREADS_H_
#define UZUJSON_TESTS_SUPPORT_FORK_AMID_THREADS_H_

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zu_test {

// Runs `busy` over and over on `threads` threads while it forks `forks`
// children, one after another. Each child runs `child` and exits with 0 when
// it returns true; a child that hangs is stopped by a 10-second alarm.
// Returns the number of children that failed, hung or could not be made.
template <typename Busy, typename Child>
int FailedChildrenAmidBusyThreads(int threads, int forks, const Busy& busy,
                                  const Child& child) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> running;
  running.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&] {
      while (!stop.load()) busy();
    });
  }
  int failed = 0;
  for (int i = 0; i < forks; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(10);
      _exit(child() ? 0 : 1);
    }
    int status = 0;
    if (pid == -1 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      ++failed;
    }
  }
  stop = true;
  for (std::thread& thread : running) thread.join();
  return failed;
}

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_FORK_AMID_THREADS_H_
