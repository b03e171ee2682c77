// The owned descriptor: closed exactly once, by whoever holds it last.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

#include "services/descriptor.hpp"

namespace cobaltine {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Descriptor, ClosesWhatItHoldsOnceWhereverItWasMoved) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[1]);
    const int fd = ends[0];
    {
        Descriptor first(fd);
        Descriptor second(std::move(first));
        EXPECT_FALSE(first.is_open());  // NOLINT(bugprone-use-after-move): moved from, on purpose
        EXPECT_EQ(second.get(), fd);
        Descriptor third;
        third = std::move(second);
        EXPECT_TRUE(is_open(fd));
    }
    EXPECT_FALSE(is_open(fd));
}

TEST(Descriptor, ReleaseGivesItUpAndCloseSaysHowItWent) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        Descriptor given(ends[0]);
        EXPECT_EQ(given.release(), ends[0]);
    }
    EXPECT_TRUE(is_open(ends[0]));
    Descriptor closing(ends[0]);
    EXPECT_EQ(closing.close(), 0);
    EXPECT_FALSE(is_open(ends[0]));
    EXPECT_EQ(closing.close(), 0);  // nothing left to close
    ::close(ends[1]);
}

}  // namespace
}  // namespace cobaltine
