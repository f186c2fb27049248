// logged_node.h - node subclasses that log their own destruction.
#ifndef UZUJSON_TESTS_SUPPORT_LOGGED_NODE_H_
#define UZUJSON_TESTS_SUPPORT_LOGGED_NODE_H_

#include <vector>

#include "uZuJSON/nodes.h"

namespace zu_test {

// A node of class `Base` that writes its id into a shared log when it is
// freed, which makes the order of destruction visible.
template <typename Base>
class Logged : public Base {
 public:
  template <typename... Args>
  Logged(std::vector<int>& log, int id, Args&&... args)
      : Base(static_cast<Args&&>(args)...), FLog(log), FId(id) {}
  ~Logged() override { FLog.push_back(FId); }
  std::vector<int>& FLog;
  int FId;
};

// The logged node most tests need: a null, which holds nothing else.
using LoggedNull = Logged<zu::TzuJSONnull>;

}  // namespace zu_test

#endif  // UZUJSON_TESTS_SUPPORT_LOGGED_NODE_H_
