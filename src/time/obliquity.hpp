// Mean obliquity of the ecliptic.
#pragma once

namespace orrim::native {

// IAU 2006 (P03) mean obliquity of the ecliptic in degrees, not reduced:
// (84381.406 - 46.836769 T - 1.831e-4 T^2 + 0.0020034 T^3 - 5.76e-7 T^4 - 4.34e-8 T^5)
// arcseconds, T in Julian centuries of TT from J2000. (Hilton et al. 2006, eq. 39.)
double mean_obliquity_p03(double jd_tt);

} // namespace orrim::native
