// sample-product-pack: builds the full installer at build time, the installer program with the
// product's files appended (payload.h).
//   sample-product-pack --program STUB --output FILE --version V --date DD/MM/YYYY
//                       --file NAME=PATH[:MODE] ...
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sample-product/payload.h"
#include "tools/sample-product/product_layout.h"

int main(int argc, char** argv) {
  std::string program;
  std::string output;
  std::string version;
  std::string date;
  std::vector<sample_product::PayloadFile> files;
  // Options come in key and value pairs. A last key without a value is left out by the loop
  // condition.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--program") {
      program = value;
    } else if (key == "--output") {
      output = value;
    } else if (key == "--version") {
      version = value;
    } else if (key == "--date") {
      date = value;
    } else if (key == "--file") {
      const auto equals = value.find('=');
      if (equals == std::string::npos) {
        std::cerr << "sample-product-pack: --file NAME=PATH[:MODE]\n";
        return 2;
      }
      sample_product::PayloadFile file;
      file.name = value.substr(0, equals);
      std::string path = value.substr(equals + 1);
      // The last colon separates an octal mode. For example, x=bin/x:755 reads bin/x with mode
      // 0755. Without a colon the mode stays 0644.
      const auto colon = path.find_last_of(':');
      if (colon != std::string::npos) {
        file.mode = static_cast<std::uint32_t>(std::stoul(path.substr(colon + 1), nullptr, 8));
        path.resize(colon);
      }
      std::ifstream in(path, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      // in fails when the file could not be opened, and then nothing is packed.
      if (!in) {
        std::cerr << "sample-product-pack: cannot read " << path << "\n";
        return 1;
      }
      file.bytes = bytes.str();
      files.push_back(std::move(file));
    } else {
      std::cerr << "sample-product-pack: unknown option " << key << "\n";
      return 2;
    }
  }
  // The date is not required and may stay empty in the info entry.
  if (program.empty() || output.empty() || version.empty() || files.empty()) {
    std::cerr << "usage: sample-product-pack --program STUB --output FILE --version V [--date D] --file "
                 "NAME=PATH[:MODE] ...\n";
    return 2;
  }
  // The version entry goes first in the payload. Its name is checked like every other entry by
  // WriteProgramWithPayload.
  sample_product::PayloadFile info;
  info.name = sample_product::kProductInfoEntry;
  info.bytes = "version=" + version + "\ndate=" + date + "\n";
  files.insert(files.begin(), std::move(info));
  std::string error;
  if (!sample_product::WriteProgramWithPayload(program, files, output, &error)) {
    std::cerr << "sample-product-pack: " << error << "\n";
    return 1;
  }
  return 0;
}
