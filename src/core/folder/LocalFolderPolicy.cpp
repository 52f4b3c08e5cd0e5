#include "folder/LocalFolderPolicy.h"

#include <array>
#include <memory>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "common/FilePath.h"
#include "common/Text.h"

namespace vantu::folder::LocalFolderPolicy {
namespace {

constexpr std::array<std::pair<std::string_view, LocalFolderAction>, 4> actions = {{
    {"status", LocalFolderAction::status},
    {"choose", LocalFolderAction::choose},
    {"reveal", LocalFolderAction::reveal},
    {"forget", LocalFolderAction::forget},
}};

constexpr std::int32_t longestName = 120;

common::Error notAnOrdinaryFolder() {
    return {errorKind, notAnOrdinaryFolderCode, text::tr("Choose an ordinary folder, rather than an app or file.")};
}

// What the desktops here run as one application: a bundle named "….app" (as GNUstep's and the
// Mac's are) or an application directory with its executable "AppRun" entry. A probe that
// cannot be read counts as no bundle.
bool isApplicationBundle(const std::string& path, const platform::FileSystem& files) {
    const std::string name = common::Text::asciiLowercase(common::FilePath::lastComponent(path));
    if (name.size() > 4 && name.ends_with(".app")) return true;
    auto entry = files.facts(path == "/" ? "/AppRun" : path + "/AppRun");
    return entry && entry.value().kind == platform::FileKind::regularFile && entry.value().executable;
}

// The first `units` UTF-16 units of `name` or fewer, ending at a character boundary.
std::int32_t characterBoundaryAtOrBefore(const icu::UnicodeString& name, std::int32_t units) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // First a code point's start: the break iterator answers offsets inside a pair wrongly.
    std::int32_t end = U16_IS_LEAD(name.charAt(units - 1)) && U16_IS_TRAIL(name.charAt(units)) ? units - 1 : units;
    if (U_SUCCESS(status) && characters) {
        characters->setText(name);
        if (characters->isBoundary(end)) return end;
        end = characters->preceding(end);
        return end == icu::BreakIterator::DONE ? 0 : end;
    }
    return end;
}

}  // namespace

std::optional<LocalFolderAction> action(const nlohmann::json& body) {
    if (!body.is_object() || body.size() != 2) return std::nullopt;
    auto kind = body.find("kind");
    auto name = body.find("action");
    if (kind == body.end() || name == body.end()) return std::nullopt;
    if (!kind->is_string() || kind->get_ref<const std::string&>() != "settings-local-folder") return std::nullopt;
    if (!name->is_string()) return std::nullopt;
    const std::string& text = name->get_ref<const std::string&>();
    for (const auto& [known, value] : actions)
        if (text == known) return value;
    return std::nullopt;
}

common::Result<ValidFolder> folder(const std::string& path, const platform::FileSystem& files) {
    if (path.empty() || path.front() != '/') return common::URLError::badURL();
    auto resolved = files.resolvedPath(path);
    if (!resolved) return resolved.error();
    auto facts = files.facts(resolved.value());
    if (!facts) return facts.error();
    if (facts.value().kind != platform::FileKind::directory) return notAnOrdinaryFolder();
    if (isApplicationBundle(resolved.value(), files)) return notAnOrdinaryFolder();
    return ValidFolder{resolved.value(), facts.value().identity};
}

std::string displayName(std::string_view path) {
    const std::string_view last = common::FilePath::lastComponent(path);
    // Bytes that are no UTF-8 become replacement characters, so the page always gets text.
    const icu::UnicodeString name =
        icu::UnicodeString::fromUTF8(icu::StringPiece(last.data(), static_cast<std::int32_t>(last.size())));
    icu::UnicodeString shown;
    for (std::int32_t i = 0; i < name.length();) {
        const UChar32 c = name.char32At(i);
        i += U16_LENGTH(c);
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) continue;
        shown.append(c);
    }
    if (shown.length() > longestName) shown.truncate(characterBoundaryAtOrBefore(shown, longestName));
    std::string text;
    shown.toUTF8String(text);
    return text;
}

}  // namespace vantu::folder::LocalFolderPolicy
