// The store as this process knows it: the tree read from the file the path
// names now, kept while that file stays as it was, and each change made in
// the writers' turn on the file as it is then and committed as a new file
// renamed over the store (registry_store.cpp). The keys' operations
// (registry_keys.cpp) are written on these.
#pragma once

#include <cstdint>
#include <memory>

#include <hostwin/registry.h>

#include "registry_format.h"

namespace hostwin::registry {

// The store as the file the path names holds it now, and its generation
// (another number whenever the tree is another).
LONG current_tree(std::shared_ptr<const key_tree>& out, std::uint64_t& generation);

// The tree this process read last and its generation, without a look at the
// file; null when there is none.
std::shared_ptr<const key_tree> kept_tree(std::uint64_t& generation);

// What a change does to a copy of the store: an error, or success with
// `changed` telling whether there is anything to write.
class change_function {
 public:
  template <class Change>
  explicit change_function(Change& change)
      : context_(&change), call_([](void* context, key_tree& tree, bool& changed) {
          return (*static_cast<Change*>(context))(tree, changed);
        }) {}
  LONG operator()(key_tree& tree, bool& changed) const { return call_(context_, tree, changed); }

 private:
  void* context_;
  LONG (*call_)(void*, key_tree&, bool&);
};

// One change, read, made and written in the writers' turn.
LONG apply_change(const change_function& apply);
template <class Change>
LONG change_tree(Change&& apply) {
  return apply_change(change_function(apply));
}

// Whether this process may write the store.
LONG store_writable();

}  // namespace hostwin::registry
