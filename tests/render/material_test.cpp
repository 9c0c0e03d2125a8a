// Materials and passes without a context: blend presets and records, pass states, schemes,
// texture slots and sampler names, and copies of passes and materials.
#include "lumtar/render/material.h"

#include "lumtar/core/gl.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lumtar;

namespace {

using Record = BlendState::BufferBlend;

} // namespace

TEST(BlendState, PresetsAndFactors) {
    struct Case {
        const char* name;
        BlendState state;
        uint8_t mode;
        std::vector<Record> records;
    } cases[] = {
        {"none", BlendState(BlendNone), BlendState::Off, {}},
        {"none for both", BlendState(BlendNone, BlendNone), BlendState::Off, {}},
        {"alpha",
         BlendState(BlendAlpha),
         BlendState::Single,
         {{0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}}},
        {"multiply",
         BlendState(BlendMultiply),
         BlendState::Single,
         {{0, GL_DST_COLOR, GL_ZERO, GL_DST_COLOR, GL_ZERO}}},
        {"none and add",
         BlendState(BlendNone, BlendAdd),
         BlendState::Separate,
         {{0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE}}},
        {"a preset outside the table",
         BlendState(7),
         BlendState::Single,
         {{0, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO}}},
        {"equal factors",
         BlendState(uint16_t(GL_ONE), GL_ONE, GL_ONE, GL_ONE),
         BlendState::Single,
         {{0, GL_ONE, GL_ONE, GL_ONE, GL_ONE}}},
        {"separate factors",
         BlendState(uint16_t(GL_ONE), GL_ZERO, GL_ZERO, GL_ONE),
         BlendState::Separate,
         {{0, GL_ONE, GL_ZERO, GL_ZERO, GL_ONE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.mode, c.mode);
        EXPECT_EQ(c.state.records, c.records);
    }

    // Per-buffer records keep the order of first use; setting a buffer again changes its record.
    BlendState perBuffer(BlendAlpha);
    perBuffer.setBufferPreset(2, BlendAdd);
    perBuffer.setBufferFactors(5, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    perBuffer.setBufferPreset(0, BlendMultiply, BlendAdd);
    EXPECT_EQ(perBuffer.mode, BlendState::PerBuffer);
    EXPECT_EQ(perBuffer.records, (std::vector<Record>{{0, GL_DST_COLOR, GL_ZERO, GL_ONE, GL_ONE},
                                                      {2, GL_ONE, GL_ONE, GL_ONE, GL_ONE},
                                                      {5, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}}));
    BlendState same = perBuffer;
    EXPECT_EQ(same, perBuffer);
    same.setBufferPreset(2, BlendAlpha);
    EXPECT_NE(same, perBuffer);
}

TEST(PassState, ComparesEveryField) {
    const PassState base;
    EXPECT_EQ(base.cull, PassState::CullBack);
    EXPECT_EQ(base.depth, PassState::DepthLessEqual);
    EXPECT_TRUE(base.depthWrite);
    EXPECT_EQ(base.colourMask, 15);
    PassState changed[6];
    changed[0].cull = PassState::CullNone;
    changed[1].depth = PassState::DepthAlways;
    changed[2].depthWrite = false;
    changed[3].colourMask = PassState::Red;
    changed[4].wireframe = true;
    changed[5].offset = 0.5f;
    for (const PassState& state : changed) EXPECT_NE(state, base);
}

TEST(Material, SchemesAndPasses) {
    Material material;
    Pass* first = material.addPass("default");
    Pass* unnamed = material.addPass("");
    // "default" is a registered scheme like any other, not the unnamed one.
    EXPECT_NE(first->getSchemeId(), 0);
    EXPECT_STREQ(first->getScheme(), "default");
    EXPECT_EQ(getSchemeId("default"), first->getSchemeId());
    EXPECT_EQ(material.getPassByScheme("default"), first);
    EXPECT_EQ(material.getPassByScheme(""), unnamed);
    EXPECT_EQ(material.getPassByScheme("shadow"), nullptr);
    EXPECT_NE(getSchemeIdOrZero("shadow"), 0); // asked once, it is registered
    EXPECT_EQ(getSchemeIdOrZero(nullptr), 0);
    EXPECT_STREQ(getSchemeName(0), "");
    EXPECT_STREQ(getSchemeName(getSchemeId("shadow")), "shadow");

    // A copy keeps its scheme unless told otherwise.
    EXPECT_EQ(material.addPassCopy(first, nullptr)->getSchemeId(), first->getSchemeId());
    EXPECT_EQ(material.addPassCopy(first, "")->getSchemeId(), 0);
    EXPECT_STREQ(material.addPassCopy(first, "glow")->getScheme(), "glow");
    EXPECT_EQ(material.getPassCount(), 5);
    material.removePass(unnamed);
    EXPECT_EQ(material.getPassCount(), 4);
    EXPECT_EQ(material.getPass(1)->getSchemeId(), first->getSchemeId());
    EXPECT_EQ(material.getPass(4), nullptr);
    EXPECT_EQ(material.getPass(-1), nullptr);
}

TEST(Pass, TextureSlotsFollowSamplerNames) {
    Material material;
    Pass& pass = *material.addPass("default");
    Texture a, b;

    // Two names given the same texture in turn take a slot each.
    pass.setTexture("diffuse", &a);
    pass.setTexture("normal", &a);
    ASSERT_EQ(pass.getTextureSlots().size(), 2u);
    EXPECT_EQ(pass.getTextureSlot("diffuse"), 0);
    EXPECT_EQ(pass.getTextureSlot("normal"), 1);
    // A name that is its slot's only user keeps the slot.
    pass.setTexture("normal", &b);
    EXPECT_EQ(pass.getTextureSlots().size(), 2u);
    EXPECT_EQ(pass.getTexture("normal"), &b);
    EXPECT_EQ(pass.getTexture("diffuse"), &a);
    EXPECT_EQ(pass.getTextureSlot("missing"), 2);
    EXPECT_EQ(pass.getTexture("missing"), nullptr);

    // A name moved onto another name's slot shares it; then neither may take the slot alone.
    pass.setTextureSlot(0, "normal", &b);
    EXPECT_EQ(pass.getTextureSlots()[0].users, 2);
    EXPECT_EQ(pass.getTextureSlots()[1].users, 0);
    pass.setTexture("diffuse", &a);
    EXPECT_EQ(pass.getTextureSlot("diffuse"), 2);
    EXPECT_EQ(pass.getTexture("normal"), &b);

    // Shared sets name slots too: the own variables first, then the shared sets from the last.
    ShaderVars first, second;
    first.setSampler("detail", 1);
    second.setSampler("detail", 2);
    pass.addShared(&first);
    pass.addShared(&second);
    pass.addShared(&first);
    EXPECT_EQ(pass.getVariableSets().size(), 3u);
    EXPECT_EQ(pass.getTextureSlot("detail"), 2);
    EXPECT_EQ(pass.getTexture("detail"), &b); // the first set with it names slot 1
    EXPECT_TRUE(pass.hasSampler("detail"));
    pass.removeShared(&first);
    EXPECT_FALSE(pass.hasShared(&first));
    EXPECT_TRUE(pass.hasShared(&second));
    EXPECT_EQ(pass.getTexture("detail"), &a);

    // A material gives a texture to the passes that have the sampler.
    Pass& other = *material.addPass("shadow");
    EXPECT_TRUE(material.setTexture("normal", &a));
    EXPECT_EQ(pass.getTexture("normal"), &a);
    EXPECT_FALSE(other.hasSampler("normal"));
    EXPECT_FALSE(material.setTexture("nowhere", &a));
}

TEST(Pass, ClonesCopyEverythingAndNeedCompiling) {
    Material material;
    Pass& pass = *material.addPass("default");
    ShaderVars shared;
    Shader borrowed;
    Texture texture;
    pass.setShader(&borrowed);
    pass.setTexture("t", &texture);
    pass.getVariables().setVec2("offset", 1, 2);
    pass.addShared(&shared);
    pass.blend = BlendState(BlendAdd);
    pass.state.cull = PassState::CullFront;
    pass.compile(); // no link without a context: only the flag matters here
    EXPECT_FALSE(pass.needsCompiling());
    material.addPass("shadow")->state.depth = PassState::DepthEqual;

    std::unique_ptr<Material> copy(material.clone());
    ASSERT_EQ(copy->getPassCount(), 2);
    const Pass& cloned = *copy->getPass(0);
    EXPECT_EQ(cloned.getMaterial(), copy.get());
    EXPECT_TRUE(cloned.needsCompiling());
    EXPECT_EQ(cloned.getShader(), &borrowed);
    EXPECT_EQ(cloned.getTexture("t"), &texture);
    EXPECT_EQ(cloned.getTextureSlots()[0].users, 1);
    EXPECT_EQ(cloned.blend, pass.blend);
    EXPECT_EQ(cloned.state, pass.state);
    EXPECT_TRUE(cloned.hasShared(&shared));
    EXPECT_TRUE(cloned.getVariableSets()[1].locations.empty());
    EXPECT_EQ(cloned.getVariables().getElementCount("offset"), 2);
    EXPECT_NE(&cloned.getVariables(), &pass.getVariables());
    EXPECT_STREQ(copy->getPass(1)->getScheme(), "shadow");
    EXPECT_EQ(copy->getPass(1)->state.depth, PassState::DepthEqual);
}

TEST(Pass, SharesAShaderMadeForItWithItsClones) {
    auto material = std::make_unique<Material>();
    std::weak_ptr<Shader> watch;
    {
        auto shader = std::make_shared<Shader>();
        watch = shader;
        material->addPass("default")->setShader(std::move(shader));
    }
    std::unique_ptr<Material> copy(material->clone());
    Shader* shader = copy->getPass(0)->getShader();
    EXPECT_EQ(shader, material->getPass(0)->getShader());

    material.reset();
    EXPECT_FALSE(watch.expired()); // the clone still holds it
    // Borrowing the same shader keeps it; another one lets it go.
    copy->getPass(0)->setShader(shader);
    EXPECT_FALSE(watch.expired());
    Shader other;
    copy->getPass(0)->setShader(&other);
    EXPECT_TRUE(watch.expired());
}
