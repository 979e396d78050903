// The keys' operations of registry_store.h, on the store as registry_commit.h
// keeps and changes it.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "registry_commit.h"
#include "registry_store.h"

namespace hostwin::registry {
namespace {

// Follows `parts` down from `base`: the key, ERROR_FILE_NOT_FOUND when one
// is missing, ERROR_KEY_DELETED when `base` itself is gone.
LONG walk(const key_tree& tree, key_id base, const key_parts& parts, key_id& last, std::size_t& walked) {
  last = base;
  walked = 0;
  auto key = tree.keys.find(base);
  if (key == tree.keys.end()) return ERROR_KEY_DELETED;
  for (const std::u16string& part : parts) {
    auto child = key->second.children.find(folded_name(part).view());
    if (child == key->second.children.end()) return ERROR_FILE_NOT_FOUND;
    last = child->second;
    key = tree.keys.find(last);
    ++walked;
  }
  return ERROR_SUCCESS;
}

// The key a reference names in `tree` (of `generation`): its id, or for a
// reference found in an older tree without a look at the file, the key now
// at its path (ERROR_FILE_NOT_FOUND when there is none, as the open would
// have said).
LONG key_of(const key_ref& ref, const key_tree& tree, std::uint64_t generation, key_id& out) {
  if (ref.path == nullptr || ref.generation == generation) {
    out = ref.id;
    return ERROR_SUCCESS;
  }
  std::size_t walked = 0;
  return walk(tree, root_id, *ref.path, out, walked);
}

// The store as it is now and the key `ref` names in it (ERROR_KEY_DELETED
// when it is gone); `tree` keeps the key alive.
LONG current_key(const key_ref& ref, std::shared_ptr<const key_tree>& tree, const key_node*& out,
                 key_id* found_id = nullptr) {
  std::uint64_t generation = 0;
  LONG status = current_tree(tree, generation);
  if (status != ERROR_SUCCESS) return status;
  key_id id = root_id;
  status = key_of(ref, *tree, generation, id);
  if (found_id != nullptr) *found_id = id;
  if (status != ERROR_SUCCESS) return status;
  auto found = tree->keys.find(id);
  if (found == tree->keys.end()) return ERROR_KEY_DELETED;
  out = &found->second;
  return ERROR_SUCCESS;
}

}  // namespace

LONG find_key(key_id base, const key_parts& parts, key_id& out) {
  std::shared_ptr<const key_tree> tree;
  std::uint64_t generation = 0;
  LONG status = current_tree(tree, generation);
  if (status != ERROR_SUCCESS) return status;
  std::size_t walked = 0;
  key_id last = base;
  status = walk(*tree, base, parts, last, walked);
  if (status == ERROR_SUCCESS) out = last;
  return status;
}

LONG open_key(key_parts parts, key_ref& out) {
  std::uint64_t generation = 0;
  std::shared_ptr<const key_tree> tree = kept_tree(generation);
  key_id id = root_id;
  std::size_t walked = 0;
  if (tree != nullptr && walk(*tree, root_id, parts, id, walked) == ERROR_SUCCESS) {
    out = {id, generation, std::make_shared<const key_parts>(std::move(parts))};
    return ERROR_SUCCESS;
  }
  // Not in the tree kept: the store as it is now says.
  LONG status = find_key(root_id, parts, id);
  if (status == ERROR_SUCCESS) out = {id, 0, nullptr};
  return status;
}

LONG settle(const key_ref& ref, key_id& out) {
  if (ref.path == nullptr) {
    out = ref.id;
    return ERROR_SUCCESS;
  }
  std::shared_ptr<const key_tree> tree;
  std::uint64_t generation = 0;
  LONG status = current_tree(tree, generation);
  return status != ERROR_SUCCESS ? status : key_of(ref, *tree, generation, out);
}

LONG create_key(key_id base, const key_parts& parts, key_id& out, bool& created) {
  created = false;
  key_id found = base;
  LONG status = find_key(base, parts, found);
  if (status != ERROR_FILE_NOT_FOUND) {
    if (status == ERROR_SUCCESS) out = found;
    return status;
  }
  return change_tree([&](key_tree& tree, bool& changed) -> LONG {
    key_id last = base;
    std::size_t walked = 0;
    LONG walked_status = walk(tree, base, parts, last, walked);  // again, under the lock
    if (walked_status == ERROR_KEY_DELETED) return walked_status;
    if (tree.keys.at(last).depth + (parts.size() - walked) > max_depth) return ERROR_INVALID_PARAMETER;
    // Each missing key under the one before it, with the case the caller gave.
    for (std::size_t i = walked; i < parts.size(); ++i) {
      LONG added = add_key(tree, last, parts[i], last);
      if (added != ERROR_SUCCESS) return added;
    }
    changed = walked < parts.size();
    created = changed;
    out = last;
    return ERROR_SUCCESS;
  });
}

LONG read_value(const key_ref& key, const std::u16string& name, value_view& out) {
  const key_node* node = nullptr;
  LONG status = current_key(key, out.tree, node);
  if (status != ERROR_SUCCESS) return status;
  auto found = node->values.find(folded_name(name).view());
  if (found == node->values.end()) return ERROR_FILE_NOT_FOUND;
  out.value = &found->second.value;
  return ERROR_SUCCESS;
}

LONG read_values(const key_ref& key, const std::vector<std::u16string>& names, std::shared_ptr<const key_tree>& tree,
                 std::vector<const stored_value*>& out) {
  const key_node* node = nullptr;
  LONG status = current_key(key, tree, node);
  if (status != ERROR_SUCCESS) return status;
  out.assign(names.size(), nullptr);
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto found = node->values.find(folded_name(names[i]).view());
    if (found != node->values.end()) out[i] = &found->second.value;
  }
  return ERROR_SUCCESS;
}

LONG write_value(key_id key, const std::u16string& name, DWORD type, const BYTE* data, DWORD size) {
  // A value larger than the store holds is refused, never cut.
  if (size > max_value_size) return store_writable() == ERROR_SUCCESS ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED;
  return change_tree([&](key_tree& tree, bool& changed) -> LONG {
    auto found = tree.keys.find(key);
    if (found == tree.keys.end()) return ERROR_KEY_DELETED;
    std::u16string folded = fold(name);
    auto value = found->second.values.find(folded);
    // The value replaces the old one whole and keeps the case its name was
    // created with.
    if (value == found->second.values.end()) value = found->second.values.emplace(folded, named_value{name, {}}).first;
    value->second.value.type = type;
    value->second.value.bytes.assign(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG delete_value(key_id key, const std::u16string& name) {
  std::shared_ptr<const key_tree> tree;
  const key_node* node = nullptr;
  LONG status = current_key(key_ref{key, 0, nullptr}, tree, node);
  if (status != ERROR_SUCCESS) return status;
  status = store_writable();
  if (status != ERROR_SUCCESS) return status;
  return change_tree([&](key_tree& now, bool& changed) -> LONG {
    auto found = now.keys.find(key);
    if (found == now.keys.end()) return ERROR_KEY_DELETED;
    changed = found->second.values.erase(fold(name)) != 0;
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG delete_tree(key_id key, bool keep_key) {
  return change_tree([&](key_tree& tree, bool& changed) -> LONG {
    auto found = tree.keys.find(key);
    if (found == tree.keys.end()) return ERROR_KEY_DELETED;
    bool remove_key = !keep_key && key != root_id;
    // The key's values, every key below it, then the key itself unless it is
    // kept (the root always is).
    std::vector<key_id> below;
    for (const auto& [folded, child] : found->second.children) below.push_back(child);
    changed = !found->second.values.empty() || !below.empty() || remove_key;
    found->second.values.clear();
    found->second.children.clear();
    while (!below.empty()) {
      key_id id = below.back();
      below.pop_back();
      auto node = tree.keys.find(id);
      for (const auto& [folded, child] : node->second.children) below.push_back(child);
      tree.keys.erase(node);
    }
    if (remove_key) {
      key_node& parent = tree.keys.at(found->second.parent);
      parent.children.erase(fold(found->second.name));
      tree.keys.erase(found);
    }
    return ERROR_SUCCESS;
  });
}

namespace {

// `from` as a tree to replace `now`: a key at a path `now` has too keeps its
// id there, so that a handle open across the restore still names it (as one
// open across Windows' reg import does); every other key is numbered after
// `now`'s ids, so that no handle on a key gone names a new one. Each name and
// value is checked as the store's reader checks them; the keys the root does
// not reach are left out.
LONG renumbered(const key_tree& from, const key_tree& now, key_tree& out) {
  key_tree tree;
  tree.next_id = now.next_id;
  struct pending {
    key_id from;
    key_id to;
    key_id was;
  };
  std::vector<pending> todo{{root_id, root_id, root_id}};
  std::unordered_set<key_id> met{root_id};
  while (!todo.empty()) {
    pending next = todo.back();
    todo.pop_back();
    auto source = from.keys.find(next.from);
    if (source == from.keys.end()) return ERROR_INVALID_PARAMETER;
    key_node& key = tree.keys.at(next.to);
    for (const auto& [folded, value] : source->second.values) {
      if (value.name.size() > max_value_name || value.value.bytes.size() > max_value_size ||
          !key.values.emplace(fold(value.name), value).second)
        return ERROR_INVALID_PARAMETER;
    }
    for (const auto& [folded, child] : source->second.children) {
      auto found = from.keys.find(child);
      if (found == from.keys.end() || !met.insert(child).second) return ERROR_INVALID_PARAMETER;
      const std::u16string& name = found->second.name;
      if (name.empty() || name.size() > max_key_name || name.find(u'\\') != std::u16string::npos ||
          tree.keys.at(next.to).children.count(fold(name)) != 0)
        return ERROR_INVALID_PARAMETER;
      key_id was = -1;
      if (next.was >= 0) {
        const key_node& old = now.keys.at(next.was);
        auto same = old.children.find(fold(name));
        if (same != old.children.end()) was = same->second;
      }
      key_id id = root_id;
      if (was >= 0) {
        key_node& above = tree.keys.at(next.to);
        if (above.depth + 1 > max_depth) return ERROR_INVALID_PARAMETER;
        above.children.emplace(fold(name), was);
        key_node made;
        made.parent = next.to;
        made.depth = above.depth + 1;
        made.name = name;
        tree.keys.emplace(was, std::move(made));
        id = was;
      } else {
        LONG added = add_key(tree, next.to, name, id);
        if (added != ERROR_SUCCESS) return added;
      }
      todo.push_back({child, id, was});
    }
  }
  out = std::move(tree);
  return ERROR_SUCCESS;
}

}  // namespace

LONG replace_tree(key_tree tree) {
  return change_tree([&](key_tree& now, bool& changed) -> LONG {
    key_tree made;
    LONG status = renumbered(tree, now, made);
    if (status != ERROR_SUCCESS) return status;
    now = std::move(made);
    changed = true;
    return ERROR_SUCCESS;
  });
}

namespace {

// The listings made of the tree read last, by key: an enumeration asks for
// one entry at a time, and takes the listing once per key and tree.
class listing_cache {
 public:
  std::shared_ptr<const key_listing> find(const std::shared_ptr<const key_tree>& tree, key_id key) {
    std::lock_guard<std::mutex> guard(lock_);
    if (tree != tree_) return nullptr;
    auto found = listings_.find(key);
    return found == listings_.end() ? nullptr : found->second;
  }
  void keep(const std::shared_ptr<const key_tree>& tree, key_id key, std::shared_ptr<const key_listing> listing) {
    std::lock_guard<std::mutex> guard(lock_);
    // A few keys at once are enumerated; the listings of an older tree go.
    if (tree != tree_ || listings_.size() >= kept_listings) {
      listings_.clear();
      tree_ = tree;
    }
    listings_[key] = std::move(listing);
  }

 private:
  static constexpr std::size_t kept_listings = 16;
  std::mutex lock_;
  std::shared_ptr<const key_tree> tree_;
  std::unordered_map<key_id, std::shared_ptr<const key_listing>> listings_;
};

listing_cache& listings() {
  static auto* cache = new listing_cache;
  return *cache;
}

std::atomic<std::size_t> listings_count{0};

}  // namespace

std::size_t listings_made() { return listings_count.load(); }

LONG list_key(const key_ref& key, std::shared_ptr<const key_listing>& out) {
  std::shared_ptr<const key_tree> tree;
  const key_node* node = nullptr;
  key_id id = root_id;
  LONG status = current_key(key, tree, node, &id);
  if (status != ERROR_SUCCESS) return status;
  out = listings().find(tree, id);
  if (out != nullptr) return ERROR_SUCCESS;
  auto listing = std::make_shared<key_listing>();
  for (const auto& [folded, child] : node->children) listing->subkeys.push_back(tree->keys.at(child).name);
  for (const auto& [folded, value] : node->values) listing->values.push_back(value);
  listings().keep(tree, id, listing);
  ++listings_count;
  out = std::move(listing);
  return ERROR_SUCCESS;
}

LONG check_writable() { return store_writable(); }

std::optional<std::u16string> stored_key_path(const key_parts& parts) {
  std::shared_ptr<const key_tree> tree;
  std::uint64_t generation = 0;
  key_id key = root_id;
  std::size_t walked = 0;
  if (current_tree(tree, generation) != ERROR_SUCCESS || walk(*tree, root_id, parts, key, walked) != ERROR_SUCCESS)
    return std::nullopt;
  std::u16string path;
  for (; key != root_id; key = tree->keys.at(key).parent) {
    const std::u16string& name = tree->keys.at(key).name;
    path = path.empty() ? name : name + u'\\' + path;
  }
  return path;
}

std::optional<std::u16string> stored_value_name(const key_parts& parts, const std::u16string& name) {
  std::shared_ptr<const key_tree> tree;
  std::uint64_t generation = 0;
  key_id key = root_id;
  std::size_t walked = 0;
  if (current_tree(tree, generation) != ERROR_SUCCESS || walk(*tree, root_id, parts, key, walked) != ERROR_SUCCESS)
    return std::nullopt;
  const key_node& node = tree->keys.at(key);
  auto found = node.values.find(fold(name));
  if (found == node.values.end()) return std::nullopt;
  return found->second.name;
}

}  // namespace hostwin::registry
