#include "bridge/FrameworkBridge.h"

#include "BuildInfo.h"

namespace qw {

const std::string& FrameworkBridge::Build() {
    static const std::string& build = *new std::string(QW_BUILD_TEXT);
    return build;
}

}  // namespace qw
