#pragma once
// The sky dome's built-in shader: single scattering of sunlight by air (Rayleigh) and haze (Mie)
// along the view ray through a thin shell of atmosphere, evaluated at two samples per vertex and
// finished per fragment with the haze's phase function and an ordered dither against banding.
//
// One text holds both stages, for createInternalShader(SkyDomeShaderSource, SkyDomeShaderSource).
// Inputs: "vertex", a point of the dome around the origin. Uniforms: "transform" (the view and
// projection), "camera" (the camera position, which the dome follows), "sun" (unit vector towards
// the sun), "invWave" (1 / wavelength^4 per channel), "radius" and "thickness" of the planet and
// its atmosphere, "scaleDepth" (the fraction of the thickness at which the air's mean density
// lies), "brightness" of the sun, "rayleigh" and "mie" (the scattering constants) and "asymmetry"
// (the haze's phase asymmetry, near -1 for a bright halo around the sun).

namespace lumtar {

extern const char* const SkyDomeShaderSource;

} // namespace lumtar
