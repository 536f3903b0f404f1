/*
 * Exercises XMLParse through the IXMLParse interface that CreateXMLParse returns. Each test builds
 * its own document, either from text through the Parse helper or from a file in a temporary
 * directory. It then checks the 1/0 results and output values of the readers, writers, setters,
 * list and table calls, loading, saving and cloning. Tests share no state, and nothing is written
 * outside the temporary directory.
 */
#include "xml/xml_parse.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/sandbox.h"
#include "util/os_queries.h"

namespace xml {
namespace {

// Uses EXPECT_* rather than ASSERT_* because gtest's fatal assertions only compile in functions
// returning void. Streaming the text into the message shows which document failed to load.
std::shared_ptr<IXMLParse> Parse(const std::string& text) {
  std::shared_ptr<IXMLParse> doc;
  EXPECT_EQ(CreateXMLParse(doc), core::S_OK);
  EXPECT_EQ(doc->LoadFromText(text.c_str(), text.size()), 1) << text;
  return doc;
}

// The url element declares size 2 but only item_0 exists, so reading item_1 returns 0. A missing
// attribute on the root element fails the same way.
TEST(XMLParse, ReadsIntegerAttributesThroughDottedPaths) {
  auto doc = Parse(R"(<?xml version="1.0" encoding="utf-8"?>
<download version="1" size="587405464">
	<url size="2">
		<item_0 value="https://a/download/d/f" />
	</url>
</download>)");
  std::int32_t value = 0;
  EXPECT_EQ(doc->ReadInt("download.size", value), 1);
  EXPECT_EQ(value, 587405464);
  EXPECT_EQ(doc->ReadInt("download.url.size", value), 1);
  EXPECT_EQ(value, 2);
  std::string text;
  EXPECT_EQ(doc->ReadString("download.url.item_0.value", text), 1);
  EXPECT_EQ(text, "https://a/download/d/f");
  EXPECT_EQ(doc->ReadString("download.url.item_1.value", text), 0);
  EXPECT_EQ(doc->ReadInt("download.missing", value), 0);
}

// Each case starts value at 7, so an expected kReadIntFailed proves that a failed read overwrites
// out rather than leaving it alone. 2147483647 is INT32_MAX and reads back, while one past it
// fails. Trailing letters, a decimal point and the empty string also fail.
TEST(XMLParse, IntegerReadsFailOnTextSentinelsAndRange) {
  struct Case {
    const char* attribute;
    int expected_result;
    std::int32_t expected_value;
  } cases[] = {
      {"42", 1, 42},
      {"0", 1, 0},
      {"-3", 1, -3},
      {"2147483647", 1, 2147483647},
      {"-9999999", 0, kReadIntFailed},  // the sentinel itself reads as missing
      {"12abc", 0, kReadIntFailed},
      {"abc", 0, kReadIntFailed},
      {"", 0, kReadIntFailed},
      {"2147483648", 0, kReadIntFailed},  // beyond 32 bits
      {"1.5", 0, kReadIntFailed},
  };
  for (const auto& c : cases) {
    auto doc = Parse(std::string("<download size=\"") + c.attribute + "\"/>");
    std::int32_t value = 7;
    EXPECT_EQ(doc->ReadInt("download.size", value), c.expected_result) << c.attribute;
    EXPECT_EQ(value, c.expected_value) << c.attribute;
  }
}

// A stored name equal to kReadStringFailed reads as missing. A path that is only an element name,
// with no attribute component, returns 0 for reads, WriteInt and SetString alike.
TEST(XMLParse, StringSentinelAndDotlessPathsFail) {
  auto doc = Parse(std::string("<download version=\"1\" name=\"") + kReadStringFailed + "\"/>");
  std::string text;
  EXPECT_EQ(doc->ReadString("download.name", text), 0);
  std::int32_t value = 0;
  EXPECT_EQ(doc->ReadInt("version", value), 0);
  EXPECT_EQ(doc->ReadString("download", text), 0);
  EXPECT_EQ(doc->WriteInt("download", 3), 0);
  EXPECT_EQ(doc->SetString("download", "x"), 0);
}

// 18446744073709551615 is UINT64_MAX, and 4000000000 fits a uint32 but not an int32. Non-numeric
// text fails both ReadUInt and ReadFloat.
TEST(XMLParse, UnsignedAndFloatReads) {
  auto doc = Parse(R"(<root big="18446744073709551615" small="4000000000" odd="999999" f="2.5" bad="x"/>)");
  std::uint64_t big = 0;
  EXPECT_EQ(doc->ReadUInt64("root.big", big), 1);
  EXPECT_EQ(big, 18446744073709551615ull);
  std::uint32_t small = 0;
  EXPECT_EQ(doc->ReadUInt("root.small", small), 1);
  EXPECT_EQ(small, 4000000000u);
  EXPECT_EQ(doc->ReadUInt("root.odd", small), 0);
  EXPECT_EQ(doc->ReadUInt("root.bad", small), 0);
  float f = 0;
  EXPECT_EQ(doc->ReadFloat("root.f", f), 1);
  EXPECT_FLOAT_EQ(f, 2.5f);
  // A missing float is not a failure: it reads as the default.
  EXPECT_EQ(doc->ReadFloat("root.none", f), 1);
  EXPECT_FLOAT_EQ(f, kReadFloatDefault);
  EXPECT_EQ(doc->ReadFloat("root.bad", f), 0);
}

// An unclosed element, a stray '<' and plain text each return 0, and the earlier tree stays
// readable afterwards. A null pointer with a nonzero length also returns 0.
TEST(XMLParse, UnparsableTextFailsAndKeepsThePreviousDocument) {
  auto doc = Parse(R"(<download version="1"/>)");
  for (const char* bad : {"<download version=\"1\">", "not xml at all <", "plain words"}) {
    EXPECT_EQ(doc->LoadFromText(bad, std::strlen(bad)), 0) << bad;
  }
  std::int32_t value = 0;
  EXPECT_EQ(doc->ReadInt("download.version", value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(doc->LoadFromText(nullptr, 10), 0);
}

// Unlike unparsable text, blank text, a lone declaration or a lone comment all load with result 1.
// Each one replaces the tree with an empty one, so every later read fails.
TEST(XMLParse, TextWithoutARootElementIsAnEmptyDocument) {
  for (const char* text : {"", " \n\t ", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<!-- only -->"}) {
    auto doc = Parse(R"(<download version="1"/>)");
    EXPECT_EQ(doc->LoadFromText(text, std::strlen(text)), 1) << text;
    // The previous document is gone, and nothing can be read.
    std::int32_t value = 0;
    EXPECT_EQ(doc->ReadInt("download.version", value), 0) << text;
    std::string name;
    EXPECT_EQ(doc->ReadString("download.name", name), 0) << text;
  }
}

// sizeof(text) covers the embedded NUL, the trailing garbage and the final NUL, yet the load
// succeeds, so parsing stops at the first NUL. A length of 5 exposes only "<a v=", which is
// incomplete XML and fails.
TEST(XMLParse, TextIsReadOnlyUpToTheTerminatorOrTheLength) {
  std::shared_ptr<IXMLParse> doc;
  ASSERT_EQ(CreateXMLParse(doc), core::S_OK);
  const char text[] = "<a v=\"1\"/>\0garbage<";
  EXPECT_EQ(doc->LoadFromText(text, sizeof(text)), 1);
  // A length that cuts the document short is honoured: nothing past it is read.
  EXPECT_EQ(doc->LoadFromText(text, 5), 0);
}

// WriteInt and WriteUInt64 fail on absent attributes, while SetInt and SetUInt64 create them, even
// on a child element that had no attributes. SetString replaces an integer attribute with text.
// SetElementInt is checked through the raw tree, where element text is the node's own value.
TEST(XMLParse, WritesReplaceOnlyExistingAttributesAndSetsCreate) {
  auto doc = Parse(R"(<root a="1"><child/></root>)");
  EXPECT_EQ(doc->WriteInt("root.a", 5), 1);
  EXPECT_EQ(doc->WriteInt("root.b", 5), 0);
  EXPECT_EQ(doc->WriteUInt64("root.missing", 5), 0);
  EXPECT_EQ(doc->SetInt("root.b", 6), 1);
  EXPECT_EQ(doc->SetUInt64("root.child.c", 1ull << 40), 1);
  EXPECT_EQ(doc->SetString("root.a", "text"), 1);
  std::int32_t b = 0;
  std::uint64_t c = 0;
  std::string a;
  EXPECT_EQ(doc->ReadInt("root.b", b), 1);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(doc->ReadUInt64("root.child.c", c), 1);
  EXPECT_EQ(c, 1ull << 40);
  EXPECT_EQ(doc->ReadString("root.a", a), 1);
  EXPECT_EQ(a, "text");

  // An element setter on a missing element creates it with the value as its text.
  EXPECT_EQ(doc->SetElementInt("root.count", 3), 1);
  EXPECT_EQ(doc->GetTree()->get<int>("root.count"), 3);
}

TEST(XMLParse, SetIntListDoesNothing) {
  auto doc = Parse(R"(<root><list/></root>)");
  const auto before = *doc->GetTree();
  EXPECT_EQ(doc->SetIntList("root.list", {1, 2, 3}), 1);
  EXPECT_EQ(*doc->GetTree(), before);
}

// The earlier <item key="9"/> child does not appear in the int list read back, which is exactly
// {1,-2,3}. SetStringList creates root.strings, which did not exist. A float list can be written
// into any existing element. A table reads back keyed by row name, with an extra key column
// holding that name, and writing a table to a missing element fails.
TEST(XMLParse, ListsAndTablesRoundTrip) {
  auto doc = Parse(R"(<root><ints><item key="9"/></ints><names/><rows/></root>)");
  EXPECT_EQ(doc->WriteIntList("root.ints", {1, -2, 3}), 1);
  std::vector<std::int32_t> ints;
  EXPECT_EQ(doc->ReadIntList("root.ints", ints), 1);
  EXPECT_EQ(ints, (std::vector<std::int32_t>{1, -2, 3}));

  EXPECT_EQ(doc->SetStringList("root.strings", {"a", "b"}), 1);
  std::vector<std::string> strings;
  EXPECT_EQ(doc->ReadStringList("root.strings", strings), 1);
  EXPECT_EQ(strings, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(doc->ReadStringList("root.nothing", strings), 0);

  std::vector<float> floats;
  EXPECT_EQ(doc->WriteFloatList("root.names", {0.5f}), 1);
  EXPECT_EQ(doc->ReadFloatList("root.names", floats), 1);
  EXPECT_EQ(floats, (std::vector<float>{0.5f}));

  const Table table = {{"r1", {{"x", "1"}, {"y", "2"}}}, {"r2", {{"x", "3"}}}};
  EXPECT_EQ(doc->WriteTable("root.rows", table), 1);
  Table read;
  EXPECT_EQ(doc->ReadTable("root.rows", read), 1);
  EXPECT_EQ(read.size(), 2u);
  EXPECT_EQ(read["r1"]["y"], "2");
  EXPECT_EQ(read["r1"]["key"], "r1");
  EXPECT_EQ(read["r2"]["x"], "3");
  EXPECT_EQ(doc->WriteTable("root.none", table), 0);
}

// Calling EnsureNode twice leaves a single child a, counted on the raw tree, and it fails when an
// intermediate element is missing. EnsureAttribute is what lets WriteString on root.flag succeed.
// It fails on root.a, which was created without attributes.
TEST(XMLParse, EnsureNodeAddsOnlyUnderAnExistingParent) {
  auto doc = Parse(R"(<root x="1"/>)");
  EXPECT_EQ(doc->EnsureNode("root.a"), 1);
  EXPECT_EQ(doc->EnsureNode("root.a"), 1);
  EXPECT_EQ(doc->GetTree()->get_child("root").count("a"), 1u);
  EXPECT_EQ(doc->EnsureNode("root.missing.b"), 0);
  EXPECT_EQ(doc->WriteString("root.flag", "on"), 0);
  EXPECT_EQ(doc->EnsureAttribute("root.flag"), 1);
  EXPECT_EQ(doc->WriteString("root.flag", "on"), 1);
  // An element without attributes has no attribute node to add to.
  EXPECT_EQ(doc->EnsureAttribute("root.a.flag"), 0);
}

// Parse loads from text, so IsLoaded is 0 even though a tree is present. The saved file must start
// with the UTF-8 declaration and indent with tabs. A failed LoadFromFile keeps IsLoaded at 0, and
// SaveAs onto a directory returns core::E_FAIL rather than 0.
TEST(XMLParse, SaveWritesTheDeclarationAndTabIndentationAndLoadsBack) {
  testing_support::TempDir dir;
  const std::wstring path = util::AnsiToWide(dir.path() + "/sub/doc.xml");
  auto doc = Parse(R"(<download version="1"><url size="1"><item_0 value="u"/></url></download>)");
  EXPECT_EQ(doc->IsLoaded(), 0);
  EXPECT_EQ(doc->SaveAs(path), 1);
  const std::string saved = testing_support::ReadFileText(dir.path() + "/sub/doc.xml");
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << saved;
  EXPECT_NE(saved.find("\n\t<url size=\"1\">\n\t\t<item_0 value=\"u\""), std::string::npos) << saved;

  std::shared_ptr<IXMLParse> loaded;
  ASSERT_EQ(CreateXMLParse(loaded), core::S_OK);
  EXPECT_EQ(loaded->LoadFromFile(path + L".missing"), 0);
  EXPECT_EQ(loaded->IsLoaded(), 0);
  EXPECT_EQ(loaded->LoadFromFile(path), 1);
  EXPECT_EQ(loaded->IsLoaded(), 1);
  std::string value;
  EXPECT_EQ(loaded->ReadString("download.url.item_0.value", value), 1);
  EXPECT_EQ(value, "u");

  // Save goes back to the file it came from.
  EXPECT_EQ(loaded->WriteString("download.url.item_0.value", "v"), 1);
  EXPECT_EQ(loaded->Save(), 1);
  EXPECT_NE(testing_support::ReadFileText(dir.path() + "/sub/doc.xml").find("value=\"v\""), std::string::npos);

  // A folder in place of the file cannot be opened for writing.
  EXPECT_EQ(loaded->SaveAs(util::AnsiToWide(dir.path() + "/sub")), core::E_FAIL);
}

// Writing through the clone leaves the original's root.a at 1, so the clone does not share the
// tree with the original.
TEST(XMLParse, CloneIsIndependent) {
  auto doc = Parse(R"(<root a="1"/>)");
  auto copy = doc->Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->WriteInt("root.a", 2), 1);
  std::int32_t value = 0;
  EXPECT_EQ(doc->ReadInt("root.a", value), 1);
  EXPECT_EQ(value, 1);
}

}  // namespace
}  // namespace xml
