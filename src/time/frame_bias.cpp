#include "time/frame_bias.hpp"

#include <cmath>

#include "math/constants.hpp"

namespace orrim::native {

// x' = B x with the first-order bias matrix
//   B = [[1, -dalpha0, xi0], [dalpha0, 1, eta0], [-xi0, -eta0, 1]]
// (offsets as magnitudes of dalpha0 = -0.0146", xi0 = -0.016617", eta0 = -0.0068192").
Vec3 apply_frame_bias(const Vec3& xyz) {
    return {xyz.x - kFrameBiasDAlpha * xyz.y + kFrameBiasXi * xyz.z,
            kFrameBiasDAlpha * xyz.x + xyz.y + kFrameBiasEta * xyz.z,
            -kFrameBiasXi * xyz.x - kFrameBiasEta * xyz.y + xyz.z};
}

} // namespace orrim::native
