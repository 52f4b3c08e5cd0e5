#include "page/PageScripts.h"

#include <utility>

namespace vantu::page {
namespace {

PageScripts& installed() {
    static PageScripts scripts;
    return scripts;
}

}  // namespace

void installScripts(PageScripts scripts) { installed() = std::move(scripts); }

const PageScripts& scripts() { return installed(); }

}  // namespace vantu::page
