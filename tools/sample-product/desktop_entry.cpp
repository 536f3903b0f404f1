/*
 * Builds the text of a freedesktop desktop entry for an installed copy of the product, and
 * recognises such an entry again by its location line. DesktopEntryText escapes every value with
 * EscapeDesktopValue; for Exec it first quotes the path with QuoteExecArgument and then escapes
 * the result. IsDesktopEntryFor rebuilds the exact location line that DesktopEntryText writes, so
 * the two must format that line the same way.
 */
#include "tools/sample-product/desktop_entry.h"

#include "core/product_config_helpers.h"
#include "tools/sample-product/product_layout.h"

namespace sample_product {

std::string EscapeDesktopValue(const std::string& value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string QuoteExecArgument(const std::string& argument) {
  // Inside double quotes, '"', '`', '$' and '\' take a backslash; '%' is doubled because the
  // launcher expands field codes.
  std::string out = "\"";
  for (const char c : argument) {
    // Example: the argument a$b%c becomes "a\$b%%c", with the surrounding double quotes included.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string DesktopEntryText(const std::string& install_folder, const std::string& version) {
  const std::string name = core::GetDisplayName();
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=" + EscapeDesktopValue(name) + "\n";
  text += "Comment=" + EscapeDesktopValue(name + " " + version + " (" + core::GetPublisher() + ")") + "\n";
  // Quoting comes before escaping, so a backslash that quoting added is doubled again: a '$' in
  // the path is stored as \\$ in the file.
  text += "Exec=" + EscapeDesktopValue(QuoteExecArgument(install_folder + "/" + ApplicationFileName())) + "\n";
  text += "Path=" + EscapeDesktopValue(install_folder) + "\n";
  text += "Icon=" + EscapeDesktopValue(install_folder + "/" + kIconFileName) + "\n";
  text += "Terminal=false\n";
  text += "Categories=Office;\n";
  text += std::string(kDesktopEntryLocationKey) + "=" + EscapeDesktopValue(install_folder) + "\n";
  return text;
}

bool IsDesktopEntryFor(const std::string& text, const std::string& install_folder) {
  const std::string line = std::string(kDesktopEntryLocationKey) + "=" + EscapeDesktopValue(install_folder) + "\n";
  // The header must start at offset 0, and the location line must follow a newline. A key that
  // merely ends in the location key's name therefore does not match, and neither does a line for a
  // longer folder path that starts with this one.
  return text.rfind("[Desktop Entry]\n", 0) == 0 && text.find("\n" + line) != std::string::npos;
}

}  // namespace sample_product
