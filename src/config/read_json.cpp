// ReadJson: one configuration file, read whole and parsed strictly.
#include "modelinfo.h"

#include <iostream>

#include "common/platform.h"
#include "common/unique_file.h"
#include "config/first_member_builder.h"

namespace modelinfo {
namespace {

// The file's content as the text-mode stream delivers it, in one string. The
// raw size is an upper bound (text mode only ever drops bytes), so one
// allocation usually suffices; a file that grows meanwhile is read to its end.
std::string read_whole(std::FILE* stream) {
  std::string text;
  long size = -1;
  if (std::fseek(stream, 0, SEEK_END) == 0) size = std::ftell(stream);
  std::rewind(stream);
  std::size_t capacity = size > 0 ? static_cast<std::size_t>(size) + 1 : 4096;
  std::size_t length = 0;
  for (;;) {
    text.resize(capacity);
    length += std::fread(&text[length], 1, capacity - length, stream);
    if (length < capacity) break;
    capacity *= 2;
  }
  text.resize(length);
  return text;
}

}  // namespace
}  // namespace modelinfo

nlohmann::json ReadJson(std::string path) {
  using nlohmann::json;
  // Text mode ("r"), and others may read and write the file while it is open.
  modelinfo::unique_file stream(_fsopen(path.c_str(), "r", _SH_DENYNO));
  if (!stream) {
    std::cout << "Error opening " << path << "!" << std::endl;
    return json(static_cast<json::number_integer_t>(-1));
  }
  std::string text = modelinfo::read_whole(stream.get());
  stream.reset();

  json document;
  modelinfo::first_member_builder builder(document);
  json::sax_parse(text, &builder);  // strict: only white space may follow the value
  return document;
}
