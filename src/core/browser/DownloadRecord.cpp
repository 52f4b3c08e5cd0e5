#include "browser/DownloadRecord.h"

#include <algorithm>

#include "common/FilePath.h"
#include "common/Text.h"
#include "common/Translate.h"

namespace vantu::browser::DownloadRecords {
std::string displayName(std::string_view suggested) {
    return common::Text::withInvalidReplaced(common::FilePath::lastComponent(suggested));
}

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
