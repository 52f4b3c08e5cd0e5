#include "browser/DownloadRecord.h"

#include <algorithm>

#include <unicode/utf8.h>

#include "common/FilePath.h"
#include "common/Translate.h"

namespace vantu::browser::DownloadRecords {
namespace {

// Replaces each ill-formed sequence with U+FFFD so every toolkit can show the name.
std::string validUTF8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < length;) {
        const int64_t start = i;
        UChar32 c = 0;
        // Lengths beyond 32-bit indices are walked in windows; a sequence is at most 4 bytes.
        int32_t offset = 0;
        const auto window = static_cast<int32_t>(std::min<int64_t>(length - start, 4));
        U8_NEXT(bytes + start, offset, window, c);
        i = start + offset;
        if (c < 0) result += "\xEF\xBF\xBD";
        else result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset)));
    }
    return result;
}

}  // namespace

std::string displayName(std::string_view suggested) { return validUTF8(common::FilePath::lastComponent(suggested)); }

void append(std::vector<DownloadRecord>& records, DownloadRecord record) {
    if (records.size() >= limit) records.erase(records.begin(), records.begin() + (records.size() - limit + 1));
    records.push_back(std::move(record));
}

DownloadRecord* find(std::vector<DownloadRecord>& records, std::uint64_t id) {
    for (auto& record : records)
        if (record.id == id) return &record;
    return nullptr;
}

std::string menuTitle(const DownloadRecord& record) {
    return record.name + " \u00B7 " + text::tr(record.status.c_str());
}

std::string revealFailedText(const std::string& path) {
    return text::fill(text::tr("No file manager could be opened; the download is saved at {0}."), {path});
}

}  // namespace vantu::browser::DownloadRecords
