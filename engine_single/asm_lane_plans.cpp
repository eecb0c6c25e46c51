// The trees of passes and leaves that the vector paths' whole transforms
// run (asm_lane_kernels.h).
#define LANE_TARGET
#include "asm_lane_kernels.h"

namespace lane_kernels {
namespace {

void AddToPlan(Plan& plan, int32_t offset, int32_t n)
{
    if (n == 16) {
        plan.leaves16.push_back(offset);
    } else if (n == 8) {
        plan.leaves8.push_back(offset);
    } else {
        if (n == 32) {
            plan.passes32.push_back(offset);
        } else {
            plan.passOffsets.push_back(offset);
            plan.passSizes.push_back(n);
        }
        AddToPlan(plan, offset + n / 2, n / 4);
        AddToPlan(plan, offset + 3 * n / 4, n / 4);
        AddToPlan(plan, offset, n / 2);
    }
}

void PadToEight(std::vector<int32_t>& offsets)
{
    while (!offsets.empty() && offsets.size() % 8 != 0)
        offsets.push_back(offsets.back());
}

// By log2 N, for N = 16 to 16384. Built on first use, so that a start-up
// from another translation unit's static initialisation finds them built.
Plan& PlanToMake(int n)
{
    static Plan plans[15];
    return plans[__builtin_ctz(n)];
}

} // namespace

const Plan& PlanOf(int n) { return PlanToMake(n); }

} // namespace lane_kernels

void MakeLanePlans()
{
    using namespace lane_kernels;
    for (int n = 16; n <= 16384; n *= 2) {
        Plan& plan = PlanToMake(n);
        plan = Plan{};  // made again from nothing when the engine starts up again
        AddToPlan(plan, 0, n);
        plan.count16 = static_cast<int>(plan.leaves16.size());
        plan.count8 = static_cast<int>(plan.leaves8.size());
        PadToEight(plan.leaves16);
        PadToEight(plan.leaves8);
    }
}
