// Fuzzes the XML document access (xml/xml_parse.h) as the system uses it on a descriptor or a
// settings document: load from text, then every dotted-path read (typed attributes, lists,
// tables) on the paths the document holds and on the descriptor's own paths, writes and
// creations on them, and a save and reload. Property: a document that loaded and was changed
// through the interface saves to a file that loads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "fuzz/xml_parse_walk.h"
#include "platform/codepage.h"
#include "xml/ixml_parse.h"

namespace {

void ReadEverything(xml::IXMLParse& document, const std::string& path) {
  std::uint64_t u64 = 0;
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  float f = 0;
  std::string s;
  (void)document.ReadUInt64(path, u64);
  (void)document.ReadUInt(path, u32);
  (void)document.ReadInt(path, i32);
  (void)document.ReadFloat(path, f);
  (void)document.ReadString(path, s);
  std::vector<float> floats;
  std::vector<std::int32_t> ints;
  std::vector<std::string> strings;
  (void)document.ReadFloatList(path, floats);
  (void)document.ReadIntList(path, ints);
  (void)document.ReadStringList(path, strings);
  xml::Table table;
  (void)document.ReadTable(path, table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::shared_ptr<xml::IXMLParse> document;
  if (xml::CreateXMLParse(document) != 0 || !document) std::abort();
  if (!document->LoadFromText(reinterpret_cast<const char*>(data), size)) return 0;

  fuzz::DocumentPaths paths;
  fuzz::CollectPaths(*document->GetTree(), "", paths, 64);
  for (const char* fixed : {"download.version", "download.size", "download.name", "download.url.size",
                            "download.url.item_0.value", "download.hash.size", "download.hash.item_1.value"}) {
    paths.attributes.push_back(fixed);
  }
  for (const std::string& path : paths.attributes) ReadEverything(*document, path);
  for (const std::string& path : paths.elements) ReadEverything(*document, path);

  const std::shared_ptr<xml::IXMLParse> copy = document->Clone();
  if (!copy) std::abort();
  for (const std::string& path : paths.attributes) {
    (void)copy->WriteString(path, "written <&\"'>");
    (void)copy->SetUInt64(path + "_u64", 18446744073709551615ull);
    (void)copy->SetFloat(path, -1.5f);
  }
  for (const std::string& path : paths.elements) {
    xml::Table table;
    if (copy->ReadTable(path, table)) (void)copy->WriteTable(path, table);
    std::vector<std::string> strings;
    if (copy->ReadStringList(path, strings)) (void)copy->WriteStringList(path, strings);
    (void)copy->SetElementString(path + ".added", "text & more");
    (void)copy->EnsureNode(path + ".node");
    (void)copy->EnsureAttribute(path + ".attribute");
  }

  static const std::wstring saved =
      platform::NarrowToWide(fuzz::ScratchFolder() + "/document.xml", platform::CodePage::kAnsi);
  if (copy->SaveAs(saved) == 1) {
    std::shared_ptr<xml::IXMLParse> reloaded;
    if (xml::CreateXMLParse(reloaded) != 0 || !reloaded->LoadFromFile(saved)) std::abort();
  }
  return 0;
}
