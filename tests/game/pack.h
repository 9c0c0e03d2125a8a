#pragma once
// The data pack the build writes, as the game's tests read it: where it is, its models loaded as
// the game loads them, and its definitions evaluated.

#include "lumtar/animation/model.h"
#include "lumtar/animation/modelreader.h"
#include "lumtar/render/object.h"
#include "lumtar/script/expression.h"
#include "lumtar/script/variable.h"

#include "support/capture.h"

#include "program.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace lumtar::test {

// The game names its files from the root of the data folder, so the pack keeps them there.
inline const std::filesystem::path DataDir = LUMTAR_DATA_DIR;

// Loads a model of the pack the way the game does once the object code has registered
// "animation"; what loading printed goes to `output`.
inline std::unique_ptr<Model> loadPackModel(const std::string& name, std::string* output = nullptr) {
    Object::registerModelExtensions();
    CaptureStdout capture;
    std::unique_ptr<Model> model(ModelReader::loadFile((DataDir / name).string().c_str()));
    std::string text = capture.stop();
    if (output) *output = text;
    return model;
}

// "creatures.def" evaluated into the definition root.
inline script::Variable packDefinitions() {
    std::ifstream in(DataDir / "creatures.def", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Program::evaluateDefinitions(text.c_str());
}

} // namespace lumtar::test
