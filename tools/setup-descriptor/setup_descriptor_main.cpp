// setup-descriptor: makes the download descriptor of a release and checks files against one.
// See descriptor_tool.h and the README section "The descriptor tool".
#include <iostream>
#include <string>
#include <vector>

#include "tools/setup-descriptor/descriptor_tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tools::RunDescriptorTool(args, std::cin, std::cout, std::cerr);
}
