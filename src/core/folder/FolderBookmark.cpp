/*
 * Turns the remembered folder into a small JSON record and back, and tells whether an object found
 * on disk is still the remembered one; reading refuses a record with a missing, extra or wrongly
 * typed member instead of repairing it.
 */
#include "folder/FolderBookmark.h"

#include <nlohmann/json.hpp>

#include "common/Json.h"

namespace vantu::folder {

using nlohmann::json;

std::optional<FolderBookmark> FolderBookmark::read(const std::string& text) {
    const json record = common::Json::read(text);
    // Checking the count and then each name also keeps unknown members out: with the three
    // required ones present, a fourth can only be "created".
    if (!record.is_object() || record.size() < 3 || record.size() > 4) return std::nullopt;
    auto path = record.find("path");
    auto device = record.find("device");
    auto inode = record.find("inode");
    if (path == record.end() || device == record.end() || inode == record.end()) return std::nullopt;
    // Negative and fractional numbers are refused here, so the conversions to 64 bits below cannot
    // change a value.
    if (!path->is_string() || !device->is_number_unsigned() || !inode->is_number_unsigned()) return std::nullopt;
    const std::string& where = path->get_ref<const std::string&>();
    if (where.empty() || where.front() != '/') return std::nullopt;
    FolderBookmark bookmark{where, {device->get<std::uint64_t>(), inode->get<std::uint64_t>()}};
    if (record.size() == 4) {
        auto created = record.find("created");
        if (created == record.end() || !created->is_number_unsigned()) return std::nullopt;
        bookmark.identity.createdMicroseconds = created->get<std::uint64_t>();
    }
    return bookmark;
}

bool FolderBookmark::matches(const platform::FileIdentity& now) const {
    if (now.device != identity.device || now.inode != identity.inode) return false;
    return !now.createdMicroseconds || !identity.createdMicroseconds ||
           *now.createdMicroseconds == *identity.createdMicroseconds;
}

std::optional<std::string> FolderBookmark::text() const {
    json record = {{"path", path}, {"device", identity.device}, {"inode", identity.inode}};
    if (identity.createdMicroseconds) record["created"] = *identity.createdMicroseconds;
    // Serializing throws this error when the path is not valid UTF-8.
    try {
        return record.dump();
    } catch (const json::type_error&) {
        return std::nullopt;
    }
}

}  // namespace vantu::folder
