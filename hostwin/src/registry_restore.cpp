// replace_registry: the keys a restore names, as one tree for the store.
#include <hostwin/registry_restore.h>

#include "registry_store.h"

namespace hostwin {
namespace {

// The key `path` names, made with every key on its way that is not there.
LONG key_at(registry::key_tree& tree, const std::u16string& path, registry::key_id& out) {
  registry::key_id at = registry::root_id;
  // An empty path skips the loop and gives the root. `<=` lets a trailing backslash run one more
  // round, where its empty name is refused: "a\" has size 2 and comes back with start 2.
  for (std::size_t start = 0; !path.empty() && start <= path.size();) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    std::u16string name = path.substr(start, end - start);
    if (name.empty() || name.size() > registry::max_key_name) return ERROR_INVALID_PARAMETER;
    registry::key_node& parent = tree.keys.at(at);
    // Children are found by folded name, so spellings that fold alike share one key, which keeps
    // the spelling that came first.
    std::u16string folded = registry::fold(name);
    auto found = parent.children.find(folded);
    if (found != parent.children.end()) {
      at = found->second;
    } else {
      if (parent.depth + 1 > registry::max_depth) return ERROR_INVALID_PARAMETER;
      registry::key_id id = tree.next_id++;
      registry::key_node made;
      made.parent = at;
      made.depth = parent.depth + 1;
      made.name = name;
      parent.children.emplace(std::move(folded), id);
      tree.keys.emplace(id, std::move(made));
      at = id;
    }
    start = end + 1;
  }
  out = at;
  return ERROR_SUCCESS;
}

}  // namespace

LONG replace_registry(const std::vector<restored_key>& keys) {
  // Starts empty and is handed over only after every key and value has passed, so a bad entry
  // returns before replace_tree() is called.
  registry::key_tree tree;
  for (const restored_key& key : keys) {
    registry::key_id id = registry::root_id;
    LONG status = key_at(tree, key.path, id);
    if (status != ERROR_SUCCESS) return status;
    for (const restored_value& value : key.values) {
      if (value.name.size() > registry::max_value_name || value.data.size() > registry::max_value_size)
        return ERROR_INVALID_PARAMETER;
      // A key listed twice gathers the values of both entries; for value names that fold alike,
      // the last one wins, spelling included.
      tree.keys.at(id).values[registry::fold(value.name)] = {value.name, {value.type, value.data}};
    }
  }
  return registry::replace_tree(std::move(tree));
}

}  // namespace hostwin
