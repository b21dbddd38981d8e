"""Angle helpers of the reference comparisons."""


def arc(a, b):
    """Unsigned angular distance in degrees between two directions a and b (degrees)."""
    d = abs(a - b) % 360.0
    return min(d, 360.0 - d)
