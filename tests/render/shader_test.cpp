// Shader sources and parts without GL: stage sections, define lists and shared source texts.
#include "lumtar/render/shader.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumtar;

TEST(ShaderSource, PicksOutTheSectionsOfOneStage) {
    const char* twoStages = "#version 330\n"
                            "uniform mat4 m;\n"
                            "#pragma vertex_shader\n"
                            "in vec3 vertex;\n"
                            "void main() { gl_Position = m * vec4(vertex, 1); }\n"
                            "#pragma fragment_shader\n"
                            "out vec4 colour;\n"
                            "void main() { colour = vec4(1); }\n";
    // Two vertex sections separated by a fragment one, to show that every section of the asked
    // stage is kept in order, each with its own #line.
    const char* repeated = "#pragma vertex_shader\nA\n#pragma fragment_shader\nB\n#pragma vertex_shader\nC\n";
    // The version directive sits inside the fragment section, so whether the number is still
    // reported depends on which stage is picked.
    const char* lateVersion = "#pragma vertex_shader\nA\n#pragma fragment_shader\n#version 410\nB\n";
    struct Case {
        const char* name;
        const char* source;
        int stage;
        ShaderSource result;
        int version;
        const char* out;
    } cases[] = {
        {"neither version nor markers", "void main() {}\n", 1, ShaderSource::Unchanged, -1, ""},
        {"version and two stages: fragment", twoStages, 1, ShaderSource::Rewritten, 330,
         "//  --   330\nuniform mat4 m;\n#line 5\n// fragment_shader\nout vec4 colour;\nvoid main() { colour "
         "= "
         "vec4(1); }\n"},
        {"version and two stages: vertex", twoStages, 0, ShaderSource::Rewritten, 330,
         "//  --   330\nuniform mat4 m;\n#line 2\n// vertex_shader\nin vec3 vertex;\nvoid main() { "
         "gl_Position = m "
         "* vec4(vertex, 1); }\n"},
        {"version and two stages: geometry", twoStages, 2, ShaderSource::Rewritten, 330,
         "//  --   330\nuniform mat4 m;\n"},
        {"markers without a version", "#pragma vertex_shader\nA\n#pragma fragment_shader\nB\n", 1,
         ShaderSource::Rewritten, -1, "#line 2\n// fragment_shader\nB\n"},
        {"a version alone, indented", " \t#version 150 core\nvoid main() {}\n", 0, ShaderSource::Rewritten,
         150, " \t//  --   150 core\nvoid main() {}\n"},
        {"a version after other text on its line is not one", "// #version 400\n#version 330\nx\n", 0,
         ShaderSource::Rewritten, 330, "// #version 400\n//  --   330\nx\n"},
        {"other pragmas stay",
         "#version 330\n#pragma once\n#pragma vertex_shader\nX\n#pragma fragment_shader\nY\n", 0,
         ShaderSource::Rewritten, 330, "//  --   330\n#pragma once\n#line 2\n// vertex_shader\nX\n"},
        {"a marker needs a blank; tabs count", "#pragmavertex_shader\nA\n#pragma \t geometry_shader\nG\n", 2,
         ShaderSource::Rewritten, -1, "#pragmavertex_shader\nA\n#line 2\n// \t geometry_shader\nG\n"},
        {"a stage's sections in order", repeated, 0, ShaderSource::Rewritten, -1,
         "#line 0\n// vertex_shader\nA\n#line 4\n// vertex_shader\nC\n"},
        {"a version inside a kept section", lateVersion, 1, ShaderSource::Rewritten, 410,
         "#line 2\n// fragment_shader\n//  --   410\nB\n"},
        {"a version inside a dropped section", lateVersion, 0, ShaderSource::Rewritten, 410,
         "#line 0\n// vertex_shader\nA\n"},
        {"line ends of two characters", "#version 330\r\n#pragma vertex_shader\r\nX\r\n", 0,
         ShaderSource::Rewritten, 330, "//  --   330\r\n#line 1\n// vertex_shader\r\nX\r\n"},
    };
    // Each case starts with version at -1 and an empty out, so a case that finds no #version or no
    // marker must leave both untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int version = -1;
        std::string out;
        // The result is Unchanged only when the source has neither a #version line nor a marker;
        // any rewrite, even one that drops every section as in the geometry case, gives Rewritten.
        EXPECT_EQ(preprocessShaderSource(c.source, c.stage, version, out), c.result);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(out, c.out);
    }
}

TEST(ShaderSource, AtMostThirtyOneMarkers) {
    // The loop alternates the two stages, so MaxMarkers markers in all are still accepted and no
    // message is printed.
    std::string source = "#version 330\n";
    for (int i = 0; i < ShaderPart::MaxMarkers; ++i)
        source += i % 2 ? "#pragma fragment_shader\nB\n" : "#pragma vertex_shader\nA\n";
    int version = 0;
    std::string out;
    // take() hands back what was printed since the last take, so each check below sees only the
    // output of the call just before it.
    test::CaptureStdout capture;
    EXPECT_EQ(preprocessShaderSource(source.c_str(), 0, version, out), ShaderSource::Rewritten);
    EXPECT_EQ(capture.take(), "");
    // One marker more than MaxMarkers; the error text puts the limit at 31.
    source += "#pragma vertex_shader\nA\n";
    EXPECT_EQ(preprocessShaderSource(source.c_str(), 0, version, out), ShaderSource::Invalid);
    EXPECT_EQ(capture.take(), "Error: Shader source has more than 31 stage markers\n");

    // A part with such a source never compiles, before it reaches GL.
    ShaderPart part(ShaderPart::Vertex, source.c_str());
    EXPECT_FALSE(part.compile());
    EXPECT_EQ(part.getObject(), 0u);
    EXPECT_EQ(capture.take(), "Error: Shader source has more than 31 stage markers\n");
}

TEST(ShaderPart, DefineLists) {
    struct Case {
        const char* name;
        const char* list;
        std::vector<std::string> defines;
    } cases[] = {
        {"blanks before items go, after them stay; empty items go",
         " A, B=1,,C 2 ;; ;D  ",
         {"A", "B=1", "C 2 ", "D  "}},
        {"one item", "SKINNED 2", {"SKINNED 2"}},
        {"empty", "", {}},
        {"null", nullptr, {}},
        {"separators only", ",;, ;", {}},
    };
    // Separators are ',' and ';'. Blanks before an item are dropped, blanks after it are kept, and
    // items left empty are skipped, so " ;D  " gives "D  ".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The part starts with the define "OLD" and is already marked changed; setDefines must
        // replace that list wholly, not append to it.
        ShaderPart part(ShaderPart::Fragment, nullptr, "OLD");
        ASSERT_TRUE(part.isChanged());
        part.setDefines(c.list);
        EXPECT_EQ(part.getDefines(), c.defines);
        EXPECT_TRUE(part.isChanged());
    }
}

TEST(ShaderPart, OverlongDefineListIsRefused) {
    // A list of exactly MaxDefineList characters is accepted whole. The refusal below names 511
    // for the limit and 513 for the length once ",B" is appended.
    const std::string longest(ShaderPart::MaxDefineList, 'A');
    test::CaptureStdout capture;
    ShaderPart part(ShaderPart::Vertex, "void main() {}", longest.c_str());
    EXPECT_EQ(part.getDefines(), std::vector<std::string>{longest});
    EXPECT_EQ(capture.take(), "");

    // Refusing the list also empties the define list, so the part cannot compile with an unchecked
    // or shortened set.
    part.setDefines((longest + ",B").c_str());
    EXPECT_EQ(capture.take(), "Error: Shader define list longer than 511 characters: 513\n");
    EXPECT_TRUE(part.getDefines().empty());
    EXPECT_FALSE(part.compile()); // not with the defines cut away: not at all
    EXPECT_EQ(part.getObject(), 0u);

    part.setDefines("B"); // until it gets a list it can use
    EXPECT_EQ(part.getDefines(), std::vector<std::string>{"B"});
}

TEST(ShaderPart, FindRemoveAndAddDefines) {
    ShaderPart part(ShaderPart::Vertex, nullptr, "SKINNED 2,FOGGY,LIGHTS=4,FOG,TINT\t1");
    // A name matches only when it is followed by the end of the item, a blank or tab, or '='. So
    // "FOG" skips "FOGGY" at index 1 and finds index 3, and "SKIN" matches nothing.
    EXPECT_EQ(part.findDefine("FOG"), 3);
    EXPECT_EQ(part.findDefine("LIGHTS"), 2);
    EXPECT_EQ(part.findDefine("TINT"), 4);
    EXPECT_EQ(part.findDefine("SKIN"), -1);
    EXPECT_EQ(part.findDefine(nullptr), -1);
    EXPECT_TRUE(part.hasDefine("SKINNED"));

    // Removing by name takes the name=value form too; the last define fills the gap.
    part.removeDefine("LIGHTS");
    // "LIGHTS=4" sat at index 2; the last item "TINT\t1" moves into its slot, so the order of the
    // other items is not kept.
    EXPECT_EQ(part.getDefines(), (std::vector<std::string>{"SKINNED 2", "FOGGY", "TINT\t1", "FOG"}));
    part.removeDefine("MISSING");
    EXPECT_EQ(part.getDefines().size(), 4u);

    // Adding replaces the same text; another value of the same name stays.
    part.addDefine("FOGGY");
    // The exact text "FOGGY" is first removed, which moves the last item "FOG" into index 1, and
    // is then appended at the end.
    EXPECT_EQ(part.getDefines(), (std::vector<std::string>{"SKINNED 2", "FOG", "TINT\t1", "FOGGY"}));
    // "SKINNED 4" differs from "SKINNED 2" as text, so both are kept side by side.
    part.addDefine("SKINNED 4");
    EXPECT_EQ(part.getDefines(),
              (std::vector<std::string>{"SKINNED 2", "FOG", "TINT\t1", "FOGGY", "SKINNED 4"}));

    // The shader-wide operations reach every part.
    ShaderPart other(ShaderPart::Fragment);
    Shader shader;
    shader.attach(&part);
    shader.attach(&other);
    // Both calls go to every attached part, so both parts end with the same list "X", "Y", "Z",
    // and the shader asks for a relink.
    shader.setDefines("X;Y");
    shader.addDefine("Z");
    EXPECT_EQ(part.getDefines(), (std::vector<std::string>{"X", "Y", "Z"}));
    EXPECT_EQ(other.getDefines(), (std::vector<std::string>{"X", "Y", "Z"}));
    EXPECT_TRUE(shader.needsRelink());
}

TEST(ShaderPart, CopiesShareTheSourceText) {
    ShaderPart original(ShaderPart::Fragment, "void main() {}", "A,B");
    EXPECT_TRUE(original.isChanged());
    const char* text = original.getSource();

    // Copy construction shares the source pointer itself rather than duplicating the text, but
    // takes its own copy of the defines and the changed flag.
    ShaderPart copy(original);
    EXPECT_EQ(copy.getSource(), text);
    EXPECT_EQ(copy.getStage(), ShaderPart::Fragment);
    EXPECT_EQ(copy.getDefines(), original.getDefines());
    EXPECT_TRUE(copy.isChanged());
    // Changing the copy's defines leaves the original's list as it was.
    copy.setDefines("C");
    EXPECT_EQ(original.getDefines(), (std::vector<std::string>{"A", "B"}));

    // Assignment shares the other's text and takes its stage and changed flag.
    ShaderPart assigned(ShaderPart::Vertex, "other");
    assigned.setDefines("");
    // The target had its own text and an empty define list; after assignment it holds the copy's
    // pointer, stage and defines.
    assigned = copy;
    EXPECT_EQ(assigned.getSource(), text);
    EXPECT_EQ(assigned.getStage(), ShaderPart::Fragment);
    EXPECT_EQ(assigned.getDefines(), std::vector<std::string>{"C"});

    // A new text is a private copy; releasing gives the share up.
    copy.setSource("void main() { }");
    EXPECT_NE(copy.getSource(), text);
    EXPECT_EQ(original.getSource(), text);
    assigned.releaseSource();
    EXPECT_EQ(assigned.getSource(), nullptr);
    // With no source left, compile fails.
    EXPECT_FALSE(assigned.compile());

    // A move takes everything and leaves the other part empty.
    ShaderPart moved(std::move(original));
    EXPECT_EQ(moved.getSource(), text);
    EXPECT_EQ(moved.getDefines(), (std::vector<std::string>{"A", "B"}));
    // The moved-from part keeps neither the text pointer nor its defines.
    EXPECT_EQ(original.getSource(), nullptr);
    EXPECT_TRUE(original.getDefines().empty());

    // A shader of copies owns them.
    std::vector<ShaderPart*> list{&moved, &copy};
    Shader built(list);
    ASSERT_EQ(built.getParts().size(), 2u);
    // Built from a list of pointers, the shader holds its own copies at other addresses, yet the
    // copies still share the source text.
    EXPECT_NE(built.getParts()[0], &moved);
    EXPECT_EQ(built.getParts()[0]->getSource(), text);
}
