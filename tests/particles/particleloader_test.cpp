// The particle loader through the resources' particle systems manager over a data folder.
#include "lumtar/particles/particleloader.h"

#include "lumtar/particles/system.h"
#include "support/capture.h"
#include "support/resourcefolder.h"

#include <gtest/gtest.h>

using namespace lumtar;

TEST(ParticleLoader, LoadsParticleFilesByName) {
    test::ResourceFolder data;
    data.index({{"fx/spark.pt", "system = { pool = 32 emitters = [ { type = \"PointEmitter\" } ] }\n"},
                {"fx/empty.pt", "speed = 3\n"}});
    Resources& resources = *data.resources;

    test::CaptureStdout capture;
    particle::System* spark = resources.particleSystems.get("fx/spark.pt");
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->getPoolSize(), 32);
    ASSERT_EQ(spark->getEmitters().size(), 1u);
    EXPECT_EQ(resources.particleSystems.get("fx/spark.pt"), spark);
    EXPECT_STREQ(resources.particleSystems.getName(spark), "fx/spark.pt");

    // A file without a system, and a missing file, load nothing, once.
    EXPECT_EQ(resources.particleSystems.get("fx/empty.pt"), nullptr);
    EXPECT_EQ(resources.particleSystems.get("fx/gone.pt"), nullptr);
    EXPECT_EQ(resources.particleSystems.get("fx/gone.pt"), nullptr);
    EXPECT_EQ(capture.stop(), "ParticleLoader: File not found fx/gone.pt\n");
}
