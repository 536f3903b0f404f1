// XMLParse: IXMLParse on a Boost property tree with the property tree's XML reader and writer.
//
// Holds the tree, the path it was loaded from and the loaded flag. The download engine makes
// one per download to read the descriptor; any thread may own a document, one at a time.
#pragma once

#include <boost/property_tree/ptree.hpp>

#include "xml/ixml_parse.h"

namespace xml {

// Each reader and writer returns 1 on success and 0 on failure. A path is dot-separated from the
// root element, with an attribute as its last component, as in download.url.size, and a path with
// no dot fails.
class XMLParse : public IXMLParse {
 public:
  XMLParse() = default;
  ~XMLParse() override = default;

  std::shared_ptr<IXMLParse> Clone() override;

  // ReadInt and ReadString report a stored value equal to their sentinel as missing, and a failed
  // ReadInt leaves kReadIntFailed in out. ReadFloat on a missing path succeeds and yields
  // kReadFloatDefault.
  int ReadFloatList(const std::string& path, std::vector<float>& out) override;
  int ReadIntList(const std::string& path, std::vector<std::int32_t>& out) override;
  int ReadStringList(const std::string& path, std::vector<std::string>& out) override;
  int ReadUInt64(const std::string& path, std::uint64_t& out) override;
  int ReadUInt(const std::string& path, std::uint32_t& out) override;
  int ReadFloat(const std::string& path, float& out) override;
  int ReadInt(const std::string& path, std::int32_t& out) override;
  int ReadString(const std::string& path, std::string& out) override;

  // These only replace an attribute that already exists and fail otherwise. Call EnsureAttribute
  // or a Set* method first to create one.
  int WriteFloatList(const std::string& path, const std::vector<float>& values) override;
  int WriteIntList(const std::string& path, const std::vector<std::int32_t>& values) override;
  int WriteStringList(const std::string& path, const std::vector<std::string>& values) override;
  int WriteUInt64(const std::string& path, std::uint64_t value) override;
  int WriteUInt(const std::string& path, std::uint32_t value) override;
  int WriteFloat(const std::string& path, float value) override;
  int WriteInt(const std::string& path, std::int32_t value) override;
  int WriteString(const std::string& path, const std::string& value) override;

  // These create a missing attribute, and SetElement* create a missing element with the value as
  // its text.
  int SetUInt64(const std::string& path, std::uint64_t value) override;
  int SetUInt(const std::string& path, std::uint32_t value) override;
  int SetFloatList(const std::string& path, const std::vector<float>& values) override;
  int SetIntList(const std::string& path, const std::vector<std::int32_t>& values) override;
  int SetStringList(const std::string& path, const std::vector<std::string>& values) override;
  int SetFloat(const std::string& path, float value) override;
  int SetInt(const std::string& path, std::int32_t value) override;
  int SetString(const std::string& path, const std::string& value) override;
  int SetElementFloat(const std::string& path, float value) override;
  int SetElementInt(const std::string& path, std::int32_t value) override;
  int SetElementString(const std::string& path, const std::string& value) override;
  // EnsureAttribute fails on an element that has no attributes yet. EnsureNode adds a child only
  // under an existing parent and never adds a second one with the same name.
  int EnsureAttribute(const std::string& path) override;
  int EnsureNode(const std::string& path) override;

  // Unparsable or null text keeps the previous tree. Text with no root element succeeds and
  // empties the tree. Only a successful LoadFromFile sets IsLoaded to 1.
  int LoadFromText(const char* text, std::size_t length) override;
  int LoadFromFile(const std::wstring& path) override;
  int IsLoaded() override { return loaded_; }
  // Writes back to the file named by the last successful LoadFromFile.
  int Save() override { return SaveAs(path_); }
  int SaveAs(const std::wstring& path) override;
  // Returns the live tree, so edits through the pointer change this document, and the pointer is
  // valid only while this object lives.
  boost::property_tree::ptree* GetTree() override { return &tree_; }

  // Rows come back keyed by row name, each with an added key column holding that name.
  int ReadTable(const std::string& path, Table& out) override;
  int WriteTable(const std::string& path, const Table& table) override;

 private:
  // Whether every dot-separated component of path exists, walking from the root.
  bool NodeExists(const std::string& path) const;

  template <typename T>
  int ReadList(const std::string& path, std::vector<T>& out);
  template <typename T>
  int WriteList(const std::string& path, const std::vector<T>& values);
  template <typename T>
  int ReadValue(const std::string& path, T& out, const T& sentinel, const char* error_format);
  template <typename T>
  int WriteValue(const std::string& path, const T& value, const char* error_format);
  template <typename T>
  int SetValue(const std::string& path, const T& value);
  template <typename T>
  int SetElement(const std::string& path, const T& value);

  boost::property_tree::ptree tree_;
  // Destination used by Save.
  std::wstring path_;
  int loaded_ = 0;
};

}  // namespace xml
