#pragma once

namespace qw::test {

// The allocations this test program made so far; NoAllocationTest.cpp counts them in its operator new.
long CountedAllocations();

}  // namespace qw::test
