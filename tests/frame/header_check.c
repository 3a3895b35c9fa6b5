/* The public header on its own, from C, and the library linked from C. */
#include "libvorn.h"

int main(void) {
    PayoutConfig config = {0};
    PayoutStatusRecord status = {0};
    (void)config;
    (void)status;
    ReverseOutputs(0);
    return 0;
}
