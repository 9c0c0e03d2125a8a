#pragma once
// The sky: a sphere around the camera coloured by the scattering of sunlight in the air, drawn
// with the built-in sky shader. All domes share the material "SkyDome" of the material manager,
// made by the first; its scattering settings are the dome's script properties ("wave",
// "radius", "thickness", "scaleDepth", "brightness", "asymmetry", "rayleigh", "mie" write the
// material's variables in place, so they change every dome), and "latitude" and "time" (hours)
// place the sun when updateSun runs.
//
// getSkyColour estimates on the CPU the colour the dome shows in a direction (for lighting the
// world to match the sky): the same two-sample model, with the extinction and colour constants
// of the default settings.
//
// Main thread only, with the GL context current and a Resources instance.

#include "lumtar/core/math.h"
#include "lumtar/render/drawable.h"
#include "lumtar/script/variable.h"

namespace lumtar {

class SkyDome : public DrawableMesh {
public:
    // A dome of `rings` rings and twice as many segments (rings up to 180), drawn in the queue.
    SkyDome(float radius, int rings, int queue);
    ~SkyDome() override;

    // Remakes the mesh: `segments` vertices per ring (plus one closing the ring), rings + 1 rings
    // from the top to the bottom, one triangle strip. False, keeping the old mesh, when the
    // vertices would not fit 16-bit indices or the counts are below 1.
    bool buildMesh(int segments, int rings, float radius);

    // Stored; updateSun applies them.
    void setLatitude(float degrees) { latitude = degrees; }
    void setTime(float hours) { time = hours; }
    // The sun for the latitude and the time of day (noon overhead in the plane x = 0).
    void updateSun();
    // Normalised (unless zero), kept and written to the shared material's "sun".
    void setSunDirection(const vec3& direction);
    const vec3& getSunDirection() const { return sun; }

    // The colour of the sky in a direction; alpha 1.
    Colour getSkyColour(const vec3& direction) const;

    script::Variable& getProperties() { return properties; }

private:
    script::Variable properties;
    vec3 sun;
    float latitude = 60;
    float time = 10;
    float extinction[3];
    float colour[3];
    Mesh* dome = nullptr; // the mesh built here, held by a reference
};

} // namespace lumtar
