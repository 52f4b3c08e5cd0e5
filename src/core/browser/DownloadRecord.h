#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Translate.h"
#include "platform/WebView.h"

namespace vantu::browser {

// One download of this session, as the downloads menu lists it.
struct DownloadRecord {
    // Identifies the platform download; delegate callbacks find their record by it.
    std::uint64_t id = 0;
    std::string name;
    // The destination the user chose; none until chosen, and none when cancelled.
    std::optional<std::string> location;
    std::string status;
    std::weak_ptr<platform::Download> task;

    static constexpr const char* chooseDestination = N_("Choose destination");
    static constexpr const char* downloading = N_("Downloading");
    static constexpr const char* canceled = N_("Canceled");
    static constexpr const char* saved = N_("Saved");
    static constexpr const char* failed = N_("Failed");
};

namespace DownloadRecords {

inline constexpr std::size_t limit = 50;

// The last path component of a suggested file name, as valid UTF-8.
std::string displayName(std::string_view suggestedFilename);

// Appends `record`, dropping the oldest records beyond the limit.
void append(std::vector<DownloadRecord>& records, DownloadRecord record);

// The first record of download `id`, or nullptr.
DownloadRecord* find(std::vector<DownloadRecord>& records, std::uint64_t id);

// "name · status".
std::string menuTitle(const DownloadRecord& record);

// The status line when no file manager could show a saved download.
std::string revealFailedText(const std::string& path);

}  // namespace DownloadRecords
}  // namespace vantu::browser
