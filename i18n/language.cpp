#include "i18n/language.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/debug_settings.h"
#include "core/deployment_settings.h"
#include "core/log.h"
#include "i18n/language_catalog.h"
#include "platform/system_profile.h"
#include "util/os_queries.h"

namespace i18n {
namespace {

constexpr wchar_t kUnknownText[] = L"UnKnow";
constexpr wchar_t kDefaultProductName[] = L"Demo";

using TextMap = std::unordered_map<int, const wchar_t*>;
using TextCache = std::unordered_map<int, const std::wstring*>;

// Everything GetText reads, behind one lock: window painting and the install controller's
// workers fetch texts at the same time.
class TextCatalog {
 public:
  // Reloads the English base and the chosen table over it.
  void Load(const wchar_t* product_name, const LanguageInfo& language) {
    std::lock_guard guard(lock_);
    if (product_name != nullptr && !product_name_given_) {
      product_name_ = product_name;
      product_name_given_ = true;
    }
    current_.clear();
    LoadTable(EnglishStrings(), current_);
    LoadTable(language.strings(), current_);
    current_cache_.clear();
    english_cache_.clear();  // the product name may have changed
  }

  const wchar_t* Current(int id) {
    std::lock_guard guard(lock_);
    return Lookup(current_, current_cache_, id);
  }

  const wchar_t* English(int id) {
    std::lock_guard guard(lock_);
    if (english_.empty()) LoadTable(EnglishStrings(), english_);
    return Lookup(english_, english_cache_, id);
  }

 private:
  static void LoadTable(LanguageTable table, TextMap& into) {
    for (const LanguageString& entry : table) into[entry.id] = entry.text;
  }

  const wchar_t* Lookup(const TextMap& table, TextCache& cache, int id) {
    if (auto cached = cache.find(id); cached != cache.end()) return cached->second->c_str();
    const auto found = table.find(id);
    if (found == table.end()) return kUnknownText;
    std::wstring text = util::ReplaceAll(found->second, kProductNamePlaceholder, product_name_);
    if (text.find(kWebSitePlaceholder) != std::wstring::npos) {
      text = util::ReplaceAll(std::move(text), kWebSitePlaceholder, core::WidenAnsi(core::DeploymentValue("web_host")));
    }
    // Interned texts are never released: a caller on another thread may still be copying the
    // pointer it was given when the same id is asked for again or the language is reloaded.
    const std::wstring* interned = &*texts_.insert(std::move(text)).first;
    cache[id] = interned;
    return interned->c_str();
  }

  std::mutex lock_;
  TextMap current_;  // empty until a language is chosen: every id is then unknown
  TextMap english_;
  TextCache current_cache_;
  TextCache english_cache_;
  std::unordered_set<std::wstring> texts_;  // node-based: element addresses never move
  std::wstring product_name_ = kDefaultProductName;
  bool product_name_given_ = false;
};

// Never destroyed: threads still running while the process exits may ask for texts.
TextCatalog& Catalog() {
  static TextCatalog* catalog = new TextCatalog();
  return *catalog;
}

std::atomic<const LanguageInfo*> g_language{nullptr};

}  // namespace

int SelectLanguage(const wchar_t* product_name, std::uint16_t language_id) {
  if (language_id == 0) language_id = platform::GetSystemDefaultLangId();
  if (core::DebugSettingsFileExists()) {
    if (const int forced = core::ReadDebugInt(core::kDebugSetupTestLanguage, 0); forced != 0) {
      language_id = static_cast<std::uint16_t>(forced);
    }
  }
  const LanguageChoice choice = ChooseLanguage(language_id);
  core::LogPrintf(choice.log_format, static_cast<int>(language_id));
  Catalog().Load(product_name, *choice.language);
  g_language.store(choice.language);
  return 1;
}

const wchar_t* GetText(int id) { return Catalog().Current(id); }

const wchar_t* GetEnglishText(int id) { return Catalog().English(id); }

int GetLayoutWidth(int index) {
  const LanguageInfo* language = g_language.load();
  if (language == nullptr || index < 0 || index >= static_cast<int>(language->layout_widths.size())) return 0;
  return language->layout_widths[index];
}

std::string GetLanguageName() {
  const LanguageInfo* language = g_language.load();
  return language != nullptr ? language->name : "";
}

std::string GetLanguageCode() {
  const LanguageInfo* language = g_language.load();
  return language != nullptr ? language->code : "";
}

bool IsJapaneseSystem() { return (platform::GetSystemDefaultLangId() & kPrimaryLanguageMask) == kPrimaryJapanese; }

}  // namespace i18n
