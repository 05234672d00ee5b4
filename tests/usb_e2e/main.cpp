// The end-to-end tests run the real USB library against umockdev's emulated device tree, which works
// only with umockdev's preload library loaded first. The program starts itself again under it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool preloaded()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "umockdev-preload") != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (!preloaded()) {
        std::string libraries = TVR_UMOCKDEV_PRELOAD;
#ifdef TVR_SANITIZER_RUNTIME
        // The sanitizer runtime must come first in the library list; umockdev's follows it.
        libraries = std::string(TVR_SANITIZER_RUNTIME) + ":" + libraries;
#endif
        if (const char* earlier = std::getenv("LD_PRELOAD"); earlier && *earlier) {
            libraries += std::string(":") + earlier;
        }
        setenv("LD_PRELOAD", libraries.c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("re-executing under the umockdev preload library");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
