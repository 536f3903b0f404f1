/*
 * XMLParse keeps a boost property tree, the path it was loaded from and a loaded flag, and
 * implements the dotted-path interface over them. Attribute access goes through AttributePath,
 * which inserts "<xmlattr>" before the last component. List and table helpers work on the plain
 * path and rebuild the "item" children. Writes need an existing node; sets first ask NodeExists
 * and otherwise create the node with put. Every tree operation runs inside try, so exceptions
 * become a 0 result. Loading parses into a fresh tree and swaps it in only on success.
 */
#include "xml/xml_parse.h"

#include <algorithm>
#include <boost/property_tree/xml_parser.hpp>
#include <optional>
#include <sstream>

#include "core/log.h"
#include "util/jfile.h"

namespace xml {
namespace {

namespace pt = boost::property_tree;

constexpr char kAttributes[] = "<xmlattr>";
constexpr char kItem[] = "item";

// "a.b.c" -> "a.b.<xmlattr>.c": the last component is an attribute of the element before it.
std::optional<std::string> AttributePath(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  // substr(dot) keeps the dot, so "x.y" becomes "x.<xmlattr>.y". A path without a dot gives
  // nothing, which every attribute operation turns into 0.
  return path.substr(0, dot) + "." + kAttributes + path.substr(dot);
}

}  // namespace

std::shared_ptr<IXMLParse> XMLParse::Clone() {
  try {
    // Copies the tree, the path and the flag. An allocation failure gives a null pointer instead
    // of an exception.
    return std::make_shared<XMLParse>(*this);
  } catch (...) {
    return nullptr;
  }
}

// Walks the path one component at a time with find, taking the first child of each name. It
// answers without the exceptions get_child raises. An empty path is never a node.
bool XMLParse::NodeExists(const std::string& path) const {
  if (path.empty()) return false;
  const pt::ptree* node = &tree_;
  std::size_t begin = 0;
  while (true) {
    const auto dot = path.find('.', begin);
    const std::string component = path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
    const auto it = node->find(component);
    if (it == node->not_found()) return false;
    node = &it->second;
    if (dot == std::string::npos) return true;
    begin = dot + 1;
  }
}

// ---- reads ----

template <typename T>
int XMLParse::ReadList(const std::string& path, std::vector<T>& out) {
  // out is cleared first. A missing node, or any child without a convertible key attribute, ends
  // the loop with 0, and out keeps the values read before it.
  out.clear();
  try {
    for (const auto& [name, child] : tree_.get_child(path)) {
      if (name == kAttributes) continue;
      out.push_back(child.template get<T>(std::string(kAttributes) + ".key"));
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

int XMLParse::ReadFloatList(const std::string& path, std::vector<float>& out) { return ReadList(path, out); }
int XMLParse::ReadIntList(const std::string& path, std::vector<std::int32_t>& out) { return ReadList(path, out); }
int XMLParse::ReadStringList(const std::string& path, std::vector<std::string>& out) { return ReadList(path, out); }

template <typename T>
int XMLParse::ReadValue(const std::string& path, T& out, const T& sentinel, const char* error_format) {
  const auto attribute = AttributePath(path);
  // A path without a dot returns 0 and leaves out untouched, unlike the other failures, which
  // store the sentinel.
  if (!attribute) return 0;
  try {
    const auto child = tree_.get_child_optional(*attribute);
    if (!child) {
      out = sentinel;
      return 0;
    }
    const auto value = child->get_value_optional<T>();
    if (!value) {
      // Only a conversion failure is logged, and only by reads given a format. A missing attribute
      // fails silently.
      if (error_format != nullptr) core::LogPrintf(error_format, path.c_str());
      out = sentinel;
      return 0;
    }
    out = *value;
    // A stored value equal to the sentinel is copied and still fails: an int attribute holding
    // -9999999 gives out -9999999 and 0.
    return out == sentinel ? 0 : 1;
  } catch (...) {
    return 0;
  }
}

int XMLParse::ReadUInt64(const std::string& path, std::uint64_t& out) {
  return ReadValue<std::uint64_t>(path, out, kReadUInt64Failed, "XMLParse: error read unsigned int from %s\n");
}

int XMLParse::ReadUInt(const std::string& path, std::uint32_t& out) {
  return ReadValue<std::uint32_t>(path, out, kReadUIntFailed, "XMLParse: error read unsigned int from %s\n");
}

int XMLParse::ReadFloat(const std::string& path, float& out) {
  const auto attribute = AttributePath(path);
  if (!attribute) return 0;
  try {
    const auto child = tree_.get_child_optional(*attribute);
    if (!child) {
      // A missing float reads as the default without failing.
      out = kReadFloatDefault;
      return 1;
    }
    const auto value = child->get_value_optional<float>();
    // A value that does not convert fails and leaves out as it was.
    if (!value) return 0;
    out = *value;
    return 1;
  } catch (...) {
    return 0;
  }
}

int XMLParse::ReadInt(const std::string& path, std::int32_t& out) {
  return ReadValue<std::int32_t>(path, out, kReadIntFailed, nullptr);
}

int XMLParse::ReadString(const std::string& path, std::string& out) {
  return ReadValue<std::string>(path, out, kReadStringFailed, nullptr);
}

// ---- writes ----

template <typename T>
int XMLParse::WriteList(const std::string& path, const std::vector<T>& values) {
  try {
    // get_child throws on a missing node, so a list is written only under an existing element.
    // erase removes every child named item and keeps other children and the attributes.
    auto& node = tree_.get_child(path);
    node.erase(kItem);
    for (const auto& value : values) {
      pt::ptree item;
      item.put(std::string(kAttributes) + ".key", value);
      // Items are appended after the remaining children, in the order of values.
      node.push_back(std::make_pair(kItem, item));
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

int XMLParse::WriteFloatList(const std::string& path, const std::vector<float>& values) {
  return WriteList(path, values);
}
int XMLParse::WriteIntList(const std::string& path, const std::vector<std::int32_t>& values) {
  return WriteList(path, values);
}
int XMLParse::WriteStringList(const std::string& path, const std::vector<std::string>& values) {
  return WriteList(path, values);
}

template <typename T>
int XMLParse::WriteValue(const std::string& path, const T& value, const char* error_format) {
  const auto attribute = AttributePath(path);
  try {
    if (attribute) {
      // get_child needs the attribute to exist already. A missing one, or a path without a dot,
      // falls through to the log line and 0.
      tree_.get_child(*attribute).put_value(value);
      return 1;
    }
  } catch (...) {
  }
  if (error_format != nullptr) core::LogPrintf(error_format, path.c_str());
  return 0;
}

int XMLParse::WriteUInt64(const std::string& path, std::uint64_t value) {
  return WriteValue(path, value, "XMLParse: error WriteXML uint64_t to %s\n");
}
int XMLParse::WriteUInt(const std::string& path, std::uint32_t value) {
  return WriteValue(path, value, "XMLParse: error WriteXML int to %s\n");
}
int XMLParse::WriteFloat(const std::string& path, float value) { return WriteValue(path, value, nullptr); }
int XMLParse::WriteInt(const std::string& path, std::int32_t value) { return WriteValue(path, value, nullptr); }
int XMLParse::WriteString(const std::string& path, const std::string& value) {
  return WriteValue(path, value, nullptr);
}

// ---- set: write when present, create when missing ----

template <typename T>
int XMLParse::SetValue(const std::string& path, const T& value) {
  const auto attribute = AttributePath(path);
  if (!attribute) return 0;
  // An existing attribute is overwritten in place. Otherwise put creates it together with any
  // missing elements on the way: "x.y" on an empty tree creates element x with attribute y.
  if (NodeExists(*attribute)) return WriteValue(path, value, nullptr);
  try {
    tree_.put(*attribute, value);
    return 1;
  } catch (...) {
    return 0;
  }
}

int XMLParse::SetUInt64(const std::string& path, std::uint64_t value) {
  const auto attribute = AttributePath(path);
  // The existing case goes through WriteUInt64, so a failed write is logged. A missing attribute
  // is created by SetValue, which checks again.
  if (attribute && NodeExists(*attribute)) return WriteUInt64(path, value);
  return SetValue(path, value);
}

int XMLParse::SetUInt(const std::string& path, std::uint32_t value) {
  const auto attribute = AttributePath(path);
  if (attribute && NodeExists(*attribute)) return WriteUInt(path, value);
  return SetValue(path, value);
}

int XMLParse::SetFloatList(const std::string& path, const std::vector<float>& values) {
  if (!SetString(path, "")) return 0;
  return WriteFloatList(path, values);
}

int XMLParse::SetIntList(const std::string&, const std::vector<std::int32_t>&) { return 1; }

int XMLParse::SetStringList(const std::string& path, const std::vector<std::string>& values) {
  // SetElementString gives a missing element empty text, so WriteStringList finds a node to fill.
  if (!SetElementString(path, "")) return 0;
  return WriteStringList(path, values);
}

int XMLParse::SetFloat(const std::string& path, float value) { return SetValue(path, value); }
int XMLParse::SetInt(const std::string& path, std::int32_t value) { return SetValue(path, value); }
int XMLParse::SetString(const std::string& path, const std::string& value) { return SetValue(path, value); }

template <typename T>
int XMLParse::SetElement(const std::string& path, const T& value) {
  // Existence is checked on the plain path, but the write goes to the attribute form. So an
  // element that exists without that attribute gives 0, while a missing element gets the value as
  // its text through put.
  if (NodeExists(path)) return WriteValue(path, value, nullptr);
  try {
    tree_.put(path, value);
    return 1;
  } catch (...) {
    return 0;
  }
}

int XMLParse::SetElementFloat(const std::string& path, float value) { return SetElement(path, value); }
int XMLParse::SetElementInt(const std::string& path, std::int32_t value) { return SetElement(path, value); }
int XMLParse::SetElementString(const std::string& path, const std::string& value) { return SetElement(path, value); }

int XMLParse::EnsureAttribute(const std::string& path) {
  const auto attribute = AttributePath(path);
  // EnsureAttribute("x.y") ensures x.<xmlattr>.y, whose parent x.<xmlattr> must already exist. On
  // an element with no attributes yet, it returns 0.
  return attribute ? EnsureNode(*attribute) : 0;
}

int XMLParse::EnsureNode(const std::string& path) {
  if (NodeExists(path)) return 1;
  if (path.empty()) return 0;
  const auto dot = path.rfind('.');
  try {
    // Only the last component is added; intermediate elements are never created.
    pt::ptree& parent = dot == std::string::npos ? tree_ : tree_.get_child(path.substr(0, dot));
    parent.push_back(std::make_pair(dot == std::string::npos ? path : path.substr(dot + 1), pt::ptree()));
    return 1;
  } catch (...) {
    // A missing parent is a caller's mistake; it is reported, never thrown across the interface.
    return 0;
  }
}

// ---- load and save ----

int XMLParse::LoadFromText(const char* text, std::size_t length) {
  if (text == nullptr) return 0;
  // Parsing stops at the first zero within length, so bytes after an embedded zero are ignored.
  const char* end = std::find(text, text + length, '\0');
  try {
    std::istringstream stream(std::string(text, end));
    pt::ptree parsed;
    // Text without a root element (empty, white space, a declaration or a comment alone)
    // reads as an empty document: whoever reads it finds none of its values.
    pt::read_xml(stream, parsed, pt::xml_parser::trim_whitespace);
    // The new tree replaces the old one only after parsing succeeds. path_ and the loaded flag are
    // not touched here.
    tree_.swap(parsed);
    return 1;
  } catch (...) {
    return 0;
  }
}

int XMLParse::LoadFromFile(const std::wstring& path) {
  util::JFile file;
  if (!file.Open(path, util::JFile::kRead | util::JFile::kBinary)) return 0;
  const std::int64_t size = file.Size();
  // A negative size means the size could not be determined. resize may throw for a huge file,
  // which becomes 0.
  if (size < 0) return 0;
  std::string buffer;
  try {
    buffer.resize(static_cast<std::size_t>(size));
  } catch (...) {
    return 0;
  }
  // A short read fails the load without touching the current tree.
  if (file.Read(buffer.data(), buffer.size()) != buffer.size()) return 0;
  file.Close();
  if (!LoadFromText(buffer.c_str(), buffer.size())) return 0;
  // path_ and loaded_ change only after the text has parsed, so Save after a failed load writes to
  // the earlier path.
  path_ = path;
  loaded_ = 1;
  return 1;
}

int XMLParse::SaveAs(const std::wstring& path) {
  std::ostringstream stream;
  try {
    // The whole document is formatted in memory first, so a writer error returns 0 before any file
    // is opened.
    pt::write_xml(stream, tree_, pt::xml_writer_make_settings<std::string>('\t', 1, "utf-8"));
  } catch (...) {
    return 0;
  }
  const std::string text = stream.str();
  util::JFile file;
  if (!file.Open(path, util::JFile::kWrite | util::JFile::kBinary)) return core::E_FAIL;
  // E_FAIL comes only from a failed open. A short write gives 0, like a writer error.
  return file.Write(text.data(), text.size()) == text.size() ? 1 : 0;
}

// ---- tables ----

int XMLParse::ReadTable(const std::string& path, Table& out) {
  out.clear();
  try {
    // Every child except the attribute node becomes a row. A child without attributes or without
    // key makes get_child or get throw, ending with 0 and the rows read so far.
    for (const auto& [name, child] : tree_.get_child(path)) {
      if (name == kAttributes) continue;
      std::map<std::string, std::string> row;
      for (const auto& [attribute, value] : child.get_child(kAttributes)) row[attribute] = value.data();
      // The row keeps key among its columns. A repeated key replaces the earlier row.
      out[child.get<std::string>(std::string(kAttributes) + ".key")] = std::move(row);
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

int XMLParse::WriteTable(const std::string& path, const Table& table) {
  try {
    auto& node = tree_.get_child(path);
    node.erase(kItem);
    // Rows follow the map's key order. key is pushed first and a row's own key column is skipped,
    // so the map key always wins: {"x": {"key": "y", "v": "1"}} writes key="x" v="1".
    for (const auto& [key, row] : table) {
      pt::ptree attributes;
      attributes.push_back(std::make_pair("key", pt::ptree(key)));
      for (const auto& [name, value] : row) {
        if (name != "key") attributes.push_back(std::make_pair(name, pt::ptree(value)));
      }
      pt::ptree item;
      item.push_back(std::make_pair(kAttributes, attributes));
      node.push_back(std::make_pair(kItem, item));
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

core::HRESULT CreateXMLParse(std::shared_ptr<IXMLParse>& out) {
  try {
    out = std::make_shared<XMLParse>();
  } catch (...) {
    out.reset();
  }
  // out is null after a failure, so its state alone decides between S_OK and E_FAIL.
  return out ? core::S_OK : core::E_FAIL;
}

}  // namespace xml
