/*
 * Answers two questions about a path: where it leads once its symbolic links are followed, and
 * what lies there. Both methods keep no state and report a failure as a common::Error, carrying
 * errno for the C library and the GError code for GIO.
 */
#include "gtk/app/GioFileSystem.h"

#include <cerrno>
#include <cstdlib>

#include <gio/gio.h>

#include "gtk/app/Compat.h"

namespace vantu::gtkui {

common::Result<std::string> GioFileSystem::resolvedPath(const std::string& path) const {
    // Given a null buffer, realpath allocates the answer with malloc, so std::free releases it and
    // not g_free.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        // Saved first, because the calls that build the message may overwrite errno.
        const int problem = errno;
        return common::Error{common::ErrorKind::system, problem, text(g_strerror(problem))};
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

common::Result<platform::FileFacts> GioFileSystem::facts(const std::string& path) const {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    // Without a flag against it the query follows links, so the facts are those of the target.
    // Only the attributes listed here are filled in; a new fact needs its attribute added.
    GFileInfo* info = g_file_query_info(file,
                                        G_FILE_ATTRIBUTE_STANDARD_TYPE
                                        "," G_FILE_ATTRIBUTE_UNIX_DEVICE "," G_FILE_ATTRIBUTE_UNIX_INODE
                                        "," G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE "," G_FILE_ATTRIBUTE_TIME_CREATED
                                        "," G_FILE_ATTRIBUTE_TIME_CREATED_USEC,
                                        G_FILE_QUERY_INFO_NONE, nullptr, &error);
    g_object_unref(file);
    if (!info) {
        common::Error failure{common::ErrorKind::toolkit, error->code, text(error->message)};
        g_error_free(error);
        return failure;
    }
    // Following a link whose target is missing answers the link itself.
    if (g_file_info_get_file_type(info) == G_FILE_TYPE_SYMBOLIC_LINK) {
        g_object_unref(info);
        return common::Error{common::ErrorKind::system, ENOENT, text(g_strerror(ENOENT))};
    }
    platform::FileFacts facts;
    switch (g_file_info_get_file_type(info)) {
    case G_FILE_TYPE_DIRECTORY: facts.kind = platform::FileKind::directory; break;
    case G_FILE_TYPE_REGULAR: facts.kind = platform::FileKind::regularFile; break;
    default: facts.kind = platform::FileKind::other; break;
    }
    facts.executable = g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE);
    facts.identity = {g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_UNIX_DEVICE),
                      g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_UNIX_INODE)};
    // A file system may keep no creation time, and the field then stays at its default. With 12
    // seconds and 345678 microseconds the sum is 12345678.
    if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_CREATED))
        facts.identity.createdMicroseconds =
            g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_CREATED) * 1000000 +
            g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_TIME_CREATED_USEC);
    g_object_unref(info);
    return facts;
}

}  // namespace vantu::gtkui
