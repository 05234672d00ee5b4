// The BLF writer and reader size their threads by the processors the process may use, not by the
// machine's: under an affinity of three, the writer starts two.
#include "core/cpu_cores.h"
#include "core/formats/blf/blf_encoder.h"
#include "core/formats/blf/blf_unpacker.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>

namespace tvr {
namespace {

TEST(BlfThreads, FollowTheCpuAffinity)
{
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 3)
        GTEST_SKIP() << "needs three processors";
    cpu_set_t three;
    CPU_ZERO(&three);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 3; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &three);
            ++taken;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof three, &three), 0);
    const unsigned cores = usable_cores();
    const unsigned writers = blf_default_threads();
    const unsigned readers = blf_unpack_threads();
    ::sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(cores, 3u);
    EXPECT_EQ(writers, 2u);
    EXPECT_EQ(readers, 2u);
    EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&before)));
}

} // namespace
} // namespace tvr
