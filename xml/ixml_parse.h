// IXMLParse: reading and writing an XML document through dotted paths.
//
// A path names elements from the root, separated by dots ("download.url.item_3.value"). Every
// typed read and write addresses an attribute: the last component is the attribute's name
// (the property tree keeps attributes under a child "<xmlattr>", so the path above means
// download.url.item_3.<xmlattr>.value). A path without a dot names no attribute and fails.
//
// Reads ask for the value with a sentinel default and fail when the sentinel comes back, so a
// stored value equal to the sentinel reads as missing (kReadIntFailed and its siblings). A
// value that does not convert fails as well. Results: 1 success, 0 failure, unless stated.
//
// Lists live at a node as child elements "item" with the value in the attribute "key"; tables
// as children carrying several attributes, "key" being the row key.
//
// Documents are handed around as shared pointers; one document belongs to one thread at a time.
// No operation throws.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/hresult.h"

namespace xml {

inline constexpr std::int32_t kReadIntFailed = -9999999;
inline constexpr std::uint32_t kReadUIntFailed = 999999;
inline constexpr std::uint64_t kReadUInt64Failed = 999999;
inline constexpr float kReadFloatDefault = -99999.9f;
inline constexpr char kReadStringFailed[] = "{__see_it_is_read_string_failed_}";

using Table = std::map<std::string, std::map<std::string, std::string>>;

class IXMLParse {
 public:
  virtual ~IXMLParse() = default;

  // A new document holding a copy of the tree, the path and the loaded flag.
  virtual std::shared_ptr<IXMLParse> Clone() = 0;

  // Lists: the "key" attribute of every child of the node at path (except "<xmlattr>").
  virtual int ReadFloatList(const std::string& path, std::vector<float>& out) = 0;
  virtual int ReadIntList(const std::string& path, std::vector<std::int32_t>& out) = 0;
  virtual int ReadStringList(const std::string& path, std::vector<std::string>& out) = 0;

  // Attribute reads (see the sentinels above). A float read never reports a missing value:
  // it gives kReadFloatDefault and 1; only a value that does not convert fails.
  virtual int ReadUInt64(const std::string& path, std::uint64_t& out) = 0;
  virtual int ReadUInt(const std::string& path, std::uint32_t& out) = 0;
  virtual int ReadFloat(const std::string& path, float& out) = 0;
  virtual int ReadInt(const std::string& path, std::int32_t& out) = 0;
  virtual int ReadString(const std::string& path, std::string& out) = 0;

  // Lists: every "item" child of the node is replaced by one "item" per value.
  virtual int WriteFloatList(const std::string& path, const std::vector<float>& values) = 0;
  virtual int WriteIntList(const std::string& path, const std::vector<std::int32_t>& values) = 0;
  virtual int WriteStringList(const std::string& path, const std::vector<std::string>& values) = 0;

  // Replace the value of an attribute that exists; a missing one fails.
  virtual int WriteUInt64(const std::string& path, std::uint64_t value) = 0;
  virtual int WriteUInt(const std::string& path, std::uint32_t value) = 0;
  virtual int WriteFloat(const std::string& path, float value) = 0;
  virtual int WriteInt(const std::string& path, std::int32_t value) = 0;
  virtual int WriteString(const std::string& path, const std::string& value) = 0;

  // Write the attribute when it exists, else create it.
  virtual int SetUInt64(const std::string& path, std::uint64_t value) = 0;
  virtual int SetUInt(const std::string& path, std::uint32_t value) = 0;
  virtual int SetFloatList(const std::string& path, const std::vector<float>& values) = 0;
  virtual int SetIntList(const std::string& path, const std::vector<std::int32_t>& values) = 0;  // does nothing
  virtual int SetStringList(const std::string& path, const std::vector<std::string>& values) = 0;
  virtual int SetFloat(const std::string& path, float value) = 0;
  virtual int SetInt(const std::string& path, std::int32_t value) = 0;
  virtual int SetString(const std::string& path, const std::string& value) = 0;

  // When the element at the plain path exists, write the attribute form of the path; else
  // create the element with the value as its text.
  virtual int SetElementFloat(const std::string& path, float value) = 0;
  virtual int SetElementInt(const std::string& path, std::int32_t value) = 0;
  virtual int SetElementString(const std::string& path, const std::string& value) = 0;

  // Make sure a node exists: an empty child named after the last component is added to the
  // node named by the rest, which must exist (else 0).
  virtual int EnsureAttribute(const std::string& path) = 0;
  virtual int EnsureNode(const std::string& path) = 0;

  // Parses zero-terminated text (at most length bytes are looked at), trimming whitespace; the
  // previous content is replaced on success and kept on failure.
  virtual int LoadFromText(const char* text, std::size_t length) = 0;
  // Reads a whole file and parses it; on success remembers the path and sets the loaded flag.
  virtual int LoadFromFile(const std::wstring& path) = 0;
  virtual int IsLoaded() = 0;

  // SaveAs with the remembered path.
  virtual int Save() = 0;
  // Writes the document (UTF-8 declaration, one TAB per level), creating missing folders.
  // 1 on success, E_FAIL when the file cannot be opened, 0 on a writer error.
  virtual int SaveAs(const std::wstring& path) = 0;

  virtual boost::property_tree::ptree* GetTree() = 0;

  // Tables: one row per child of the node (except "<xmlattr>"), keyed by its "key" attribute.
  virtual int ReadTable(const std::string& path, Table& out) = 0;
  // Every "item" child of the node is replaced by one "item" per row carrying its attributes.
  virtual int WriteTable(const std::string& path, const Table& table) = 0;
};

// Creates an empty document: S_OK, or E_FAIL when none could be made.
core::HRESULT CreateXMLParse(std::shared_ptr<IXMLParse>& out);

}  // namespace xml
