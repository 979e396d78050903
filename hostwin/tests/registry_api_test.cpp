// hostwin's registry functions: Windows's results for each operation (matched
// against Wine 8 by probes), handles that keep their access and all come
// back, names compared without case, and the sizes Windows allows.
#include "registry_test_support.h"

namespace hostwin_registry_tests {
namespace {

// One query of a stored value: what is stored, what the caller passes in, and what must come back.
// The rows pin down when a string read gains a two-byte terminator that was never stored. Six
// stored bytes need a capacity of 8 to get one; at 7 the bytes arrive bare and the call still
// succeeds. The reported size stays 6 in both cases, so a caller can't tell from it whether a
// terminator was added.
struct query_case {
  const char* name;
  DWORD type;
  std::string stored;
  // True passes a null data pointer, which turns the call into a question about size; capacity
  // then has no influence on the result, as the row with 0xFFFFFFFF shows.
  bool null_data;
  // Goes in through the size argument. It stays below the test's 24-byte buffer whenever a buffer
  // is passed, so a write past it lands in poison and is noticed.
  DWORD capacity;
  LONG status;
  // What the size argument holds after the call: the stored byte count, also on ERROR_MORE_DATA,
  // where it tells the caller how much room to bring.
  DWORD size;
  std::string buffer;  // the buffer's first bytes afterwards; the rest stays poisoned
};

// Each row as Wine 8 answers it.
const query_case query_cases[] = {
    {"sz_without_terminator_gets_one_in_a_roomy_buffer", REG_SZ, abc, false, 20, ERROR_SUCCESS, 6, abc + nul2},
    {"sz_terminator_fits_exactly", REG_SZ, abc, false, 8, ERROR_SUCCESS, 6, abc + nul2},
    {"sz_no_room_for_the_terminator", REG_SZ, abc, false, 7, ERROR_SUCCESS, 6, abc + p},
    {"sz_exact_size", REG_SZ, abc, false, 6, ERROR_SUCCESS, 6, abc + p},
    {"sz_terminated_gets_nothing_more", REG_SZ, abc + nul2, false, 10, ERROR_SUCCESS, 8, abc + nul2 + p},
    {"sz_odd_size", REG_SZ, "abcde", false, 7, ERROR_SUCCESS, 5, "abcde" + nul2},
    {"expand_sz_gets_a_terminator", REG_EXPAND_SZ, abc, false, 20, ERROR_SUCCESS, 6, abc + nul2},
    {"multi_sz_gets_a_terminator", REG_MULTI_SZ, abc, false, 20, ERROR_SUCCESS, 6, abc + nul2},
    {"binary_gets_none", REG_BINARY, abc, false, 20, ERROR_SUCCESS, 6, abc + p},
    {"empty_sz_gets_none", REG_SZ, "", false, 20, ERROR_SUCCESS, 0, p},
    {"buffer_too_small_is_left_alone", REG_SZ, abc + nul2, false, 6, ERROR_MORE_DATA, 8, p},
    {"dword_too_small", REG_DWORD, std::string("\x78\x56\x34\x12", 4), false, 3, ERROR_MORE_DATA, 4, p},
    {"size_only", REG_SZ, abc, true, 0, ERROR_SUCCESS, 6, p},
    {"size_only_ignores_the_size_given", REG_BINARY, abc, true, 0xFFFFFFFF, ERROR_SUCCESS, 6, p},
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name; without
// it the struct would be shown as raw bytes.
void PrintTo(const query_case& row, std::ostream* out) { *out << row.name; }
using registry_query = registry_table<query_case>;

TEST_P(registry_query, answers_as_windows) {
  const query_case& row = GetParam();
  key_holder key;
  create(orva, key);
  set(key.get(), u"Value", row.type, row.stored);
  // Larger than the biggest capacity used with a buffer (20), so at least four bytes behind the
  // allowed range are there to reveal an overrun.
  unsigned char buffer[24];
  std::memset(buffer, poison, sizeof buffer);
  // Type starts as poison so that a call which forgets to write it can't pass; size carries the
  // capacity in and the result out.
  DWORD type = poison_dword, size = row.capacity;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, &type, row.null_data ? nullptr : buffer, &size), row.status)
      << row.name;
  EXPECT_EQ(type, row.type) << row.name;
  EXPECT_EQ(size, row.size) << row.name;
  // Pads the row's bytes with poison to the full 24: abc plus a terminator is 8 bytes, followed by
  // 16 of poison. A row's buffer must not be longer than 24 bytes, or the unsigned subtraction
  // wraps.
  std::string expected = row.buffer + std::string(sizeof buffer - row.buffer.size(), static_cast<char>(poison));
  // Built with an explicit length because the data contains zero bytes, at which a plain C string
  // conversion would stop.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), sizeof buffer), expected) << row.name;
}

INSTANTIATE_TEST_SUITE_P(values, registry_query, testing::ValuesIn(query_cases), row_name());

// A missing value is reported the same way with or without a buffer, but the size differs: with a
// buffer it keeps what the caller put there, with a null data pointer it becomes 0.
TEST_F(registry, missing_value_leaves_type_and_size_and_zeroes_a_size_only_query) {
  key_holder key;
  create(orva, key);
  unsigned char buffer[4];
  DWORD type = poison_dword, size = 4;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Missing", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(type, poison_dword);
  EXPECT_EQ(size, 4u);
  // Poisoned again so that the 0 expected below can only have been written by the call.
  size = poison_dword;
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(size, 0u);
  // With every optional pointer null the call is a plain existence check, and absence is still
  // reported.
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(registry, bad_arguments_give_windows_errors) {
  key_holder key;
  create(orva, key);
  set(key.get(), u"Value", REG_SZ, abc);
  BYTE buffer[8];
  DWORD size = sizeof buffer, reserved = 0;
  // Starts as a non-null value so that the null check after the failed open proves that the call
  // cleared it.
  HKEY out = reinterpret_cast<HKEY>(0x1234);
  auto* bogus = reinterpret_cast<HKEY>(0x4321);
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", &reserved, nullptr, buffer, &size), ERROR_INVALID_PARAMETER);
  // A buffer without a size is refused because its capacity is unknown; the next call, with
  // neither, is valid and just confirms that the value exists.
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(bogus, u"Value", nullptr, nullptr, buffer, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExW(nullptr, u"Value", nullptr, nullptr, buffer, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExW(nullptr, u"Value", 0, REG_SZ, buffer, 2), ERROR_INVALID_HANDLE);
  // Null data is an error only when the size claims there are bytes to read; with size 0 the next
  // call stores an empty value.
  EXPECT_EQ(RegSetValueExW(key.get(), u"Null", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(RegSetValueExW(key.get(), u"Null", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  // Wine crashes here; a null out-pointer is refused instead.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKeyExW(bogus, u"SOFTWARE", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
  EXPECT_EQ(out, nullptr);
  // Another predefined root is refused like any unknown handle; the paths in these tests hang
  // below HKEY_LOCAL_MACHINE.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCreateKeyExW(bogus, u"X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_INVALID_HANDLE);
  // A leading backslash is an error of its own, for open and create alike, unlike the doubled or
  // trailing ones that path_forms_as_windows_reads_them accepts.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\ORVA", 0, KEY_READ, &out), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                            nullptr),
            ERROR_BAD_PATHNAME);
  // The last component is 256 units, one over the limit of 255, while the components before it are
  // valid, so the name's length alone causes the refusal.
  std::u16string long_name = u"SOFTWARE\\ORVA\\" + std::u16string(256, u'a');
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, long_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  // Closing a predefined root reports success, although nothing opened it; null and unknown
  // handles are errors.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegDeleteTreeW(bogus, nullptr), ERROR_INVALID_HANDLE);
}

// The rights asked for when a handle is opened or created decide what it may do later. Each block
// opens the same store with a different mask and tries an operation that the mask lacks, one that
// it grants, or both.
TEST_F(registry, handle_keeps_its_access) {
  key_holder made;
  create(orva, made);
  set(made.get(), u"Value", REG_SZ, abc);
  BYTE buffer[8];
  DWORD size = sizeof buffer;
  {
    key_holder reader;
    // The 64-bit view flag is combined with the access bits and must neither fail the open nor
    // widen the rights.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, reader.out()),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(reader.get(), u"Value", 0, REG_SZ, buffer, 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(reader.get(), nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExW(reader.get(), u"Value", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  }
  {
    key_holder writer;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_SET_VALUE, writer.out()), ERROR_SUCCESS);
    // The earlier successful query replaced size with the stored length, 6, so the full capacity
    // has to be restored before it is used again.
    size = sizeof buffer;
    // Setting does not imply reading: KEY_SET_VALUE alone can write a value but not query one.
    EXPECT_EQ(RegQueryValueExW(writer.get(), u"Value", nullptr, nullptr, buffer, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExW(writer.get(), u"Other", 0, REG_SZ, buffer, 2), ERROR_SUCCESS);
  }
  {
    key_holder read_all;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_READ, read_all.out()), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(read_all.get(), u"Value", 0, REG_SZ, buffer, 2), ERROR_ACCESS_DENIED);
  }
  {
    key_holder created;
    // Creating a key gives its maker no extra rights; the handle has just the access passed here,
    // so the write below is denied.
    create(u"SOFTWARE\\ORVA\\ReadOnly", created, KEY_QUERY_VALUE);
    EXPECT_EQ(RegSetValueExW(created.get(), u"Value", 0, REG_SZ, buffer, 2), ERROR_ACCESS_DENIED);
  }
  {
    key_holder generic;
    // A generic right has to be mapped to the registry's own rights when the key is opened,
    // otherwise this handle would lack KEY_SET_VALUE and the write would fail.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, GENERIC_WRITE, generic.out()), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(generic.get(), u"Value", 0, REG_SZ, buffer, 2), ERROR_SUCCESS);
  }
}

TEST_F(registry, paths_and_names_compare_without_case_and_keep_the_case_they_were_made_with) {
  key_holder key;
  create(u"SOFTWARE\\Orva\\MixedCase", key);
  set(key.get(), u"SerialNumber", REG_SZ, abc);
  key_holder again;
  // The first three components match keys that exist in another spelling, so they are reused and
  // only Child is new. The spelling used here must not overwrite the stored one.
  create(u"software\\ORVA\\mixedcase\\Child", again);
  set(again.get(), u"x", REG_DWORD, std::string(4, '\1'));
  set(key.get(), u"SERIALNUMBER", REG_SZ, abc + nul2);  // replaces, keeps the first name

  // Looks up by one spelling and expects the one each component was created with, which shows that
  // matching and storage use different forms of the name.
  EXPECT_EQ(hostwin::test::stored_key_path(u"SOFTWARE\\ORVA\\MIXEDCASE"), u"SOFTWARE\\Orva\\MixedCase");
  EXPECT_EQ(hostwin::test::stored_key_path(u"software\\orva\\mixedcase\\child"), u"SOFTWARE\\Orva\\MixedCase\\Child");
  EXPECT_EQ(hostwin::test::stored_value_name(u"software\\orva\\mixedcase", u"serialnumber"), u"SerialNumber");
  // Holds the data of the second write, so the differently spelled name replaced the value instead
  // of adding another beside it.
  EXPECT_EQ(get(u"SOFTWARE\\ORVA\\MIXEDCASE", u"serialNumber"), abc + nul2);
  // Letters beyond ASCII fold too.
  key_holder accented;
  // Created with a lower-case e acute and opened with the upper-case one; folding limited to ASCII
  // would make the open below fail with ERROR_FILE_NOT_FOUND.
  create(u"SOFTWARE\\ORVA\\Caf\u00e9", accented);
  key_holder upper;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVA\\CAF\u00c9", 0, KEY_READ, upper.out()), ERROR_SUCCESS);
}

TEST_F(registry, path_forms_as_windows_reads_them) {
  key_holder key;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVA\\A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  set(key.get(), u"Deep", REG_SZ, abc);
  // A trailing backslash and doubled inner ones are ignored, so all three spellings reach the same
  // key.
  for (const char16_t* path :
       {u"SOFTWARE\\ORVA\\A\\B\\C\\", u"SOFTWARE\\\\ORVA\\A\\\\B\\C", u"SOFTWARE\\ORVA\\A\\B\\C"}) {
    key_holder opened;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, opened.out()), ERROR_SUCCESS);
  }
  for (const char16_t* path : {u"SOFTWARE\\ORVA\\A", u"SOFTWARE\\ORVA\\A\\B"}) {  // made on the way
    key_holder opened;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, opened.out()), ERROR_SUCCESS);
  }
  key_holder existing;
  // A was made implicitly on the way to C, yet it counts as a full key: creating it again opens it
  // and says so in the disposition.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVA\\A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            existing.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  key_holder relative;
  // A path is resolved from the handle it is given with, so B\C below A is the key that was made
  // by its full path.
  ASSERT_EQ(RegOpenKeyExW(existing.get(), u"B\\C", 0, KEY_READ, relative.out()), ERROR_SUCCESS);
  EXPECT_EQ(get(u"SOFTWARE\\ORVA\\A\\B\\C", u"Deep"), abc);
  // An empty or null path on a root returns the root handle itself rather than a new one, which is
  // why a plain HKEY is enough here.
  HKEY root = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"", 0, KEY_READ, &root), ERROR_SUCCESS);
  EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &root), ERROR_SUCCESS);
  EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
  key_holder missing;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVA\\Missing", 0, KEY_READ, missing.out()),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.get(), nullptr);
  // A forward slash is not a separator, so this asks for a single key with that whole name, which
  // does not exist.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE/ORVA", 0, KEY_READ, missing.out()), ERROR_FILE_NOT_FOUND);
}

TEST_F(registry, delete_tree_removes_the_key_and_below_only) {
  key_holder key, child, sibling;
  create(orva, key);
  set(key.get(), u"Value", REG_SZ, abc);
  create(u"SOFTWARE\\ORVA\\Child\\Grandchild", child);
  set(child.get(), u"Value", REG_SZ, abc);
  create(u"SOFTWARE\\ORVAX", sibling);  // shares the prefix, not the path
  set(sibling.get(), u"Value", REG_SZ, abc);

  // Deletes through a lower-case spelling, so the subtree has to be found by the folded names; the
  // second call then finds nothing left.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"software\\orva"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, orva), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(get(orva, u"Value"), std::nullopt);
  EXPECT_EQ(get(u"SOFTWARE\\ORVA\\Child\\Grandchild", u"Value"), std::nullopt);
  EXPECT_EQ(get(u"SOFTWARE\\ORVAX", u"Value"), abc);
  // Handles to deleted keys stay handles, of a key that is gone.
  BYTE buffer[8];
  DWORD size = sizeof buffer;
  // The handle is still recognised, so the error is ERROR_KEY_DELETED and not
  // ERROR_INVALID_HANDLE; the same holds for a handle to a descendant, on the write path.
  EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, nullptr, buffer, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExW(child.get(), u"Value", 0, REG_SZ, buffer, 2), ERROR_KEY_DELETED);
}

// With a null subkey the values and subkeys go but the key itself stays, in contrast to deletion
// by path. The final write shows that the handle still works afterwards.
TEST_F(registry, delete_tree_of_a_handle_empties_the_key_and_keeps_it) {
  key_holder key, child;
  create(orva, key);
  set(key.get(), u"Value", REG_SZ, abc);
  create(u"SOFTWARE\\ORVA\\Child", child);
  EXPECT_EQ(RegDeleteTreeW(key.get(), nullptr), ERROR_SUCCESS);
  EXPECT_EQ(get(orva, u"Value"), std::nullopt);
  EXPECT_EQ(hostwin::test::stored_key_path(u"SOFTWARE\\ORVA\\Child"), std::nullopt);
  EXPECT_EQ(hostwin::test::stored_key_path(orva), u"SOFTWARE\\ORVA");
  set(key.get(), u"Again", REG_SZ, abc);
}

// Every operation, on its success and failure paths, gives back what it
// took: the count of live handles is only what the test itself holds.
TEST_F(registry, every_call_gives_its_handles_back) {
  BYTE buffer[8];
  DWORD size = sizeof buffer;
  // A bare handle instead of a key_holder, because the test has to close it at a chosen point and
  // then close it a second time.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, orva, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(live_key_handles(), 1u);
  // Results are ignored here and below, since other tests check them; what matters is that neither
  // success nor failure leaves a handle behind.
  RegSetValueExW(key, u"Value", 0, REG_SZ, buffer, 2);
  RegQueryValueExW(key, u"Value", nullptr, nullptr, buffer, &size);
  RegQueryValueExW(key, u"Missing", nullptr, nullptr, buffer, &size);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ORVA\\Missing");
  EXPECT_EQ(live_key_handles(), 1u);
  HKEY failed = nullptr;
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", 0, KEY_READ, &failed);
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\bad", 0, KEY_READ, &failed);
  // Makes the store refuse writes so that create and a full-access open run under that condition
  // too; the count after the block must still be 1.
  hostwin::test::refuse_registry_writes(true);
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &failed, nullptr);
  RegOpenKeyExW(HKEY_LOCAL_MACHINE, orva, 0, KEY_ALL_ACCESS, &failed);
  hostwin::test::refuse_registry_writes(false);
  EXPECT_EQ(live_key_handles(), 1u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(live_key_handles(), 0u);
  // A closed handle must be forgotten at once, so closing it again is an error and not a second
  // release.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

// The sizes Windows allows: a key name of 255 units, 512 levels below the
// root, a value name of 16,383 units. A key path costs what its length
// does: the store grows with the path, not with its square.
struct key_limit_case {
  const char* name;
  std::size_t levels;
  // Length of each component in UTF-16 units, the same at every level.
  std::size_t name_length;
  LONG status;
};

// The limits are tested one at a time, each at its last allowed and first refused value, and then
// together: 512 names of 255 units with 511 separators make a path of 131,071 units.
const key_limit_case key_limit_cases[] = {
    {"name_of_255_units", 2, 255, ERROR_SUCCESS},
    {"name_of_256_units", 2, 256, ERROR_INVALID_PARAMETER},
    {"512_levels", 512, 1, ERROR_SUCCESS},
    {"513_levels", 513, 1, ERROR_INVALID_PARAMETER},
    {"512_levels_of_255_units", 512, 255, ERROR_SUCCESS},
};

void PrintTo(const key_limit_case& row, std::ostream* out) { *out << row.name; }
using registry_key_limits = registry_table<key_limit_case>;

// Adds up the database file and the -wal and -shm files that SQLite keeps beside it, since recent
// writes may still be in the log. The caller's bound is 1 MiB plus 32 bytes per path unit, about
// 5.2 million bytes for the longest path. Storing the full path with each of its 512 keys would
// take about 67 million.
std::uintmax_t store_bytes(const fs::path& store) {
  std::uintmax_t bytes = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    // A side file may not exist. file_size then sets the error and returns the largest possible
    // value, which would wrap the sum if it were added.
    std::error_code missing;
    std::uintmax_t size = fs::file_size(store.string() + suffix, missing);
    if (!missing) bytes += size;
  }
  return bytes;
}

TEST_P(registry_key_limits, as_windows_allows) {
  const key_limit_case& row = GetParam();
  std::u16string path;
  for (std::size_t level = 0; level < row.levels; ++level) {
    // The letter changes with the level, cycling through a to z, so neighbouring long names
    // differ; names of one unit are all just K.
    std::u16string name(row.name_length, static_cast<char16_t>(u'a' + level % 26));
    // An upper-case first letter lets the later comparison with the stored path show that case
    // survived at every level.
    name[0] = u'K';
    path += (level == 0 ? u"" : u"\\") + name;
  }
  key_holder key;
  // A single call has to create the whole chain, up to 512 keys.
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(),
                            nullptr),
            row.status)
      << row.name;
  std::u16string first = path.substr(0, path.find(u'\\'));
  if (row.status != ERROR_SUCCESS) {
    // A refused path must leave nothing behind: even its first component, valid in itself in the
    // 513-level row, may not exist.
    EXPECT_EQ(hostwin::test::stored_key_path(first), std::nullopt) << row.name << ": made on the way";
    return;
  }
  set(key.get(), u"Deep", REG_SZ, abc);
  EXPECT_EQ(get(path.c_str(), u"Deep"), abc) << row.name;
  EXPECT_EQ(hostwin::test::stored_key_path(path), path) << row.name;
  // Below the deepest key there is no room for another.
  key_holder deeper;
  // The depth limit counts from the root and not from the handle: One below level 512 would be
  // level 513, while below level 2 it is fine.
  EXPECT_EQ(RegCreateKeyExW(key.get(), u"One", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, deeper.out(), nullptr),
            row.levels == 512 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS)
      << row.name;
  // Each key holds its own name (twice: as given and folded), not its path.
  EXPECT_LT(store_bytes(store_), 1048576u + 16 * 2 * path.size()) << row.name;
  // Deleting the first component has to take the whole chain with it, also at the full depth of
  // 512.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, first.c_str()), ERROR_SUCCESS) << row.name;
  EXPECT_EQ(hostwin::test::stored_key_path(first), std::nullopt) << row.name;
}

INSTANTIATE_TEST_SUITE_P(paths, registry_key_limits, testing::ValuesIn(key_limit_cases), row_name());

struct value_name_case {
  const char* name;
  std::size_t length;
  // Status expected from the write; it differs from the query's for the same name once the name is
  // too long.
  LONG set;
  LONG query;  // as Wine 8: a name too long to set is simply not there
};

// 16,383 is the last length allowed and 16,384 the first refused; 32,767 shows that far longer
// names get the same answers.
const value_name_case value_name_cases[] = {
    {"16383_units", 16383, ERROR_SUCCESS, ERROR_SUCCESS},
    {"16384_units", 16384, ERROR_INVALID_PARAMETER, ERROR_FILE_NOT_FOUND},
    {"32767_units", 32767, ERROR_INVALID_PARAMETER, ERROR_FILE_NOT_FOUND},
};

void PrintTo(const value_name_case& row, std::ostream* out) { *out << row.name; }
using registry_value_names = registry_table<value_name_case>;

TEST_P(registry_value_names, as_windows_allows) {
  const value_name_case& row = GetParam();
  std::u16string name(row.length, u'n');
  key_holder key;
  create(orva, key);
  // Calls the API directly because some rows expect the write to fail; 6 is the byte length of
  // abc.
  EXPECT_EQ(RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(abc.data()), 6), row.set)
      << row.name;
  BYTE buffer[8];
  DWORD size = sizeof buffer;
  // Uses the same overlong name as the write, so a refused write must also have stored nothing
  // that this name could find.
  EXPECT_EQ(RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, buffer, &size), row.query) << row.name;
}

INSTANTIATE_TEST_SUITE_P(values, registry_value_names, testing::ValuesIn(value_name_cases), row_name());

}  // namespace
}  // namespace hostwin_registry_tests
