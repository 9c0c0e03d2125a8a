// The particle system writer as the editor saves with it: the file's text for the shapes of
// system that matter, a written file read back and written again, cycles of events, and paths
// that cannot be written.
#include "lumtar/editor/particleeditor.h"

#include "lumtar/core/file.h"
#include "lumtar/particles/affector.h"
#include "lumtar/particles/definition.h"
#include "lumtar/particles/emitter.h"
#include "lumtar/particles/event.h"
#include "lumtar/particles/renderdata.h"
#include "lumtar/particles/system.h"
#include "lumtar/script/expression.h"
#include "support/capture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace particle;
using lumtar::test::TempDir;

namespace {

template <typename T> T* make(const char* type) {
    registerTypes();
    return findDefinition<T>(type)->factory();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system a particle file's text describes, as the loader makes it.
std::unique_ptr<System> readBack(const std::string& text) {
    script::Variable globals;
    script::Block* block = nullptr;
    script::parseScript(block, text.c_str());
    script::runScript(block, globals);
    script::deleteScript(block);
    return std::unique_ptr<System>(loadSystem(globals.getOrCreateMember("system")));
}

// Lines of the written text that hold the text given, in order.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

} // namespace

TEST(ParticleWriter, WritesTheSystemsShapesAsTheyReadBack) {
    TempDir folder;
    const std::string path = folder.file("written.pt");

    System empty;
    ASSERT_EQ(editor::writeParticleSystem(&empty, path.c_str()), 1);
    EXPECT_EQ(readFile(path), "system = {\n\tpool = 500\n\temitters = []\n}\n"); // so that it reads back

    // Two emitters on one render data: written once, first, as objects[0].
    System shared;
    RenderData* sprite = make<RenderData>("SpriteRenderer");
    Emitter* first = make<Emitter>("PointEmitter");
    Emitter* second = make<Emitter>("BoxEmitter");
    first->setRenderData(sprite);
    second->setRenderData(sprite);
    shared.addEmitter(first);
    shared.addEmitter(second);
    ASSERT_EQ(editor::writeParticleSystem(&shared, path.c_str()), 1);
    const std::string text = readFile(path);
    EXPECT_EQ(linesWith(text, "objects["),
              (std::vector<std::string>{"\tobjects[0] = {", "\t\tparticle = objects[0]",
                                        "\t\tparticle = objects[0]"}));
    EXPECT_LT(text.find("objects[0] = {"), text.find("emitters[] = {"));

    // A root emitter that an event of another emitter targets is shared too; an event-only
    // emitter nothing targets is not written at all.
    System targeted;
    Emitter* root = make<Emitter>("PointEmitter");
    Emitter* target = make<Emitter>("RingEmitter");
    Emitter* orphan = make<Emitter>("SphereEmitter");
    Event* death = make<Event>("Death");
    death->target = target;
    root->addEvent(death);
    targeted.addEmitter(root);
    targeted.addEmitter(target);
    orphan->eventOnly = true;
    targeted.addEmitter(orphan);
    ASSERT_EQ(editor::writeParticleSystem(&targeted, path.c_str()), 1);
    const std::string targets = readFile(path);
    EXPECT_EQ(linesWith(targets, "= objects["),
              (std::vector<std::string>{"\t\t\ttarget = objects[0]", "\temitters[] = objects[0]"}));
    EXPECT_TRUE(linesWith(targets, "SphereEmitter").empty());

    // Written, read back and written again: the same text.
    for (const System* system : {&empty, &shared, &targeted}) {
        ASSERT_EQ(editor::writeParticleSystem(system, path.c_str()), 1);
        const std::string once = readFile(path);
        std::unique_ptr<System> loaded;
        {
            lumtar::test::CaptureStdout quiet;
            loaded = readBack(once);
        }
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(editor::writeParticleSystem(loaded.get(), path.c_str()), 1);
        EXPECT_EQ(readFile(path), once);
    }
}

// Events aimed at each other have no finite nesting; the writer ends anyway.
TEST(ParticleWriter, AnEventCycleEnds) {
    TempDir folder;
    const std::string path = folder.file("cycle.pt");
    System system;
    Emitter* emitter = make<Emitter>("PointEmitter");
    Event* one = make<Event>("Spawn");
    Event* two = make<Event>("Death");
    one->target = two;
    two->target = one;
    emitter->addEvent(one);
    system.addEmitter(emitter);
    ASSERT_EQ(editor::writeParticleSystem(&system, path.c_str()), 1);
    EXPECT_EQ(linesWith(readFile(path), "type = \"Spawn\"").size(), 1u);
    two->target = nullptr; // the system deletes what it reaches once
}

TEST(ParticleWriter, APathThatCannotBeWrittenGivesZeroAndKeepsTheOldFile) {
    TempDir folder;
    const std::string path = folder.file("kept.pt");
    {
        std::ofstream old(path);
        old << "old";
    }
    System system;
    EXPECT_EQ(editor::writeParticleSystem(nullptr, path.c_str()), 0);
    EXPECT_EQ(editor::writeParticleSystem(&system, folder.file("missing/folder.pt").c_str()), 0);
    EXPECT_EQ(editor::writeParticleSystem(&system, folder.path().string().c_str()), 0); // a folder
    EXPECT_EQ(readFile(path), "old");
}
