// The whole game on llvmpipe with vsync off, against two peers written straight on SDL2 and GL:
//   - first frame: from process start to the first swap, the game by start-up phase, a minimal
//     SDL2 + GL program that uploads and draws the same world meshes, and an empty SDL2 window;
//   - a scripted 600-frame walk at 1280 x 1024 (forwards, sideways, back): median and 95th
//     percentile frame time of the game and of the minimal program over the same camera path.
// Each measurement runs in a child process of its own (this binary started again with
// "--child <what> <start>"), so that every one starts cold and owns the only window; the child
// writes "name seconds" lines the benchmark reads back as counters.
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/modelreader.h"
#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/input.h"
#include "lumtar/core/window.h"
#include "lumtar/render/camera.h"

#include "demo.h"
#include "program.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

constexpr int Width = 1280, Height = 1024, WalkFrames = 600;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// ---- Child side ----

double startTime = 0; // the parent's clock just before it started the child
double lastMark = 0;
FILE* figures = nullptr; // the pipe to the parent; standard output goes nowhere

void report(const char* name, double seconds) { std::fprintf(figures, "%s\t%.9f\n", name, seconds); }
// The time since the previous mark under the phase's name.
void mark(const char* phase) {
    const double t = now();
    report(phase, t - lastMark);
    lastMark = t;
}

// The camera path of the walk: W, then D, then S, a third of the frames each. Scan codes.
int walkKey(int frame) { return frame < WalkFrames / 3 ? 0x11 : frame < 2 * WalkFrames / 3 ? 0x20 : 0x1F; }

void reportFrames(std::vector<double> frames, const char* prefix = "") {
    std::sort(frames.begin(), frames.end());
    report((std::string(prefix) + "median").c_str(), frames[frames.size() / 2]);
    report((std::string(prefix) + "p95").c_str(), frames[frames.size() * 95 / 100]);
}

// The game in a copy of the data pack, as main() starts it but without the log files.
void runGame(bool walk) {
    const fs::path folder = fs::temp_directory_path() / ("bench_game_" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy(LUMTAR_DATA_DIR, folder / "data", fs::copy_options::recursive);
    fs::current_path(folder);
    lastMark = startTime;
    mark("process");
    Program::phaseEnded = mark;
    {
        Program program(0, nullptr);
        Game::window->setVsync(false);
        GameStateManager* manager = program.getGame()->getManager();
        std::vector<double> updates;
        auto frame = [&](int key) {
            program.getGame()->frameTime = 1.0f / 60;
            const double start = now();
            Game::input->update();
            Game::window->pumpEvents(Game::input);
            if (key) Game::input->setKey(key, true);
            manager->update();
            updates.push_back(now() - start);
            manager->draw();
            Game::window->swapBuffers();
            glFinish();
            if (key) Game::input->setKey(key, false);
        };
        frame(0);
        mark("first frame");
        if (walk) {
            std::vector<double> frames;
            for (int i = 0; i < WalkFrames; ++i) {
                const double t = now();
                frame(walkKey(i));
                frames.push_back(now() - t);
            }
            reportFrames(frames);
            updates.erase(updates.begin());
            reportFrames(updates, "update ");
        }
        manager->clearNextState();
        manager->update();
    }
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder, ignored);
}

SDL_Window* openWindow() {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, Width, Height, SDL_WINDOW_OPENGL);
    SDL_GL_CreateContext(window);
    SDL_GL_SetSwapInterval(0);
    initialiseGLExtensions();
    return window;
}

// An empty window's first swap.
void runEmpty() {
    lastMark = startTime;
    SDL_Window* window = openWindow();
    glClearColor(0, 0, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    mark("first frame");
}

const char* const MinimalVertex = "#version 330 core\n"
                                  "layout(location = 0) in vec3 position;\n"
                                  "uniform mat4 transform;\n"
                                  "out float shade;\n"
                                  "void main() { gl_Position = transform * vec4(position, 1.0);\n"
                                  "  shade = 0.4 + 0.1 * position.y; }\n";
const char* const MinimalFragment = "#version 330 core\n"
                                    "in float shade;\n"
                                    "out vec4 colour;\n"
                                    "void main() { colour = vec4(shade, shade, shade, 1.0); }\n";

GLuint compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The world model's meshes drawn with one flat shader straight from vertex buffers, the camera
// walking the same path at the same speed (without walls).
void runMinimal(bool walk) {
    lastMark = startTime;
    SDL_Window* window = openWindow();
    std::unique_ptr<Model> model(ModelReader::loadFile(LUMTAR_DATA_DIR "/siheyuan.lm"));
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, MinimalVertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, MinimalFragment));
    glLinkProgram(program);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    struct Drawn {
        GLuint buffer;
        GLsizei count;
    };
    std::vector<Drawn> meshes;
    for (int m = 0; model && m < model->getMeshCount(); ++m) {
        if (std::strcmp(model->getMeshName(m), "Navigation") == 0) continue;
        const Mesh* mesh = model->getMesh(m);
        std::vector<float> positions;
        for (int i = 0; i < mesh->getIndexCount(); ++i) {
            const float* p = mesh->getIndexedPosition(i);
            positions.insert(positions.end(), p, p + 3);
        }
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(),
                     GL_STATIC_DRAW);
        meshes.push_back({buffer, GLsizei(mesh->getIndexCount())});
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    const GLint transform = glGetUniformLocation(program, "transform");
    Camera camera(90, float(Width) / Height, 0.1f, 200);
    vec3 eye(6, 1.6f, 13);
    auto frame = [&](int key) {
        eye += key == 0x11   ? vec3(0, 0, -0.1f)
               : key == 0x20 ? vec3(0.1f, 0, 0)
               : key == 0x1F ? vec3(0, 0, 0.1f)
                             : vec3();
        camera.lookAt(eye, eye + vec3(0, 0, -1), vec3(0, 1, 0));
        camera.updateFrustum();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glClearColor(0.5f, 0.7f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(transform, 1, GL_FALSE, camera.getViewProjectionMatrix().m);
        for (const Drawn& mesh : meshes) {
            glBindBuffer(GL_ARRAY_BUFFER, mesh.buffer);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            glDrawArrays(GL_TRIANGLES, 0, mesh.count);
        }
        SDL_GL_SwapWindow(window);
        glFinish();
    };
    frame(0);
    mark("first frame");
    if (!walk) return;
    std::vector<double> frames;
    for (int i = 0; i < WalkFrames; ++i) {
        const double t = now();
        frame(walkKey(i));
        frames.push_back(now() - t);
    }
    reportFrames(frames);
}

// ---- Parent side ----

std::string selfPath;

// Runs "<self> --child <what> <start>" and reads its figures.
std::map<std::string, double> runChild(const char* what) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    char start[64];
    std::snprintf(start, sizeof start, "%.9f", now());
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl(selfPath.c_str(), selfPath.c_str(), "--child", what, start, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::map<std::string, double> figures;
    char name[64];
    double value = 0;
    for (const char* line = text.c_str(); *line;) {
        if (std::sscanf(line, "%63[^\t]\t%lf", name, &value) == 2) {
            std::string key(name);
            std::replace(key.begin(), key.end(), ' ', '_');
            figures[key] = value;
        }
        const char* next = std::strchr(line, '\n');
        if (!next) break;
        line = next + 1;
    }
    return figures;
}

void run(benchmark::State& state, const char* what) {
    std::map<std::string, double> figures;
    for (auto _ : state) {
        figures = runChild(what);
        if (figures.empty()) state.SkipWithError("the child reported nothing");
    }
    double total = 0;
    for (const auto& [name, seconds] : figures) {
        state.counters[name + "_ms"] = seconds * 1000;
        if (name.find("median") == std::string::npos && name.find("p95") == std::string::npos)
            total += seconds;
    }
    state.counters["to_first_swap_ms"] = total * 1000;
    state.counters["cores"] = double(sysconf(_SC_NPROCESSORS_ONLN));
}

void GameFirstFrame(benchmark::State& state) { run(state, "game-first"); }
void MinimalFirstFrame(benchmark::State& state) { run(state, "minimal-first"); }
void EmptyWindowFirstSwap(benchmark::State& state) { run(state, "empty"); }
void GameWalk(benchmark::State& state) { run(state, "game-walk"); }
void MinimalWalk(benchmark::State& state) { run(state, "minimal-walk"); }

BENCHMARK(GameFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MinimalFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EmptyWindowFirstSwap)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GameWalk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MinimalWalk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        startTime = std::atof(argv[3]);
        figures = fdopen(dup(1), "w");
        // The game's own lines would mix with the figures.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        const std::string what = argv[2];
        if (what == "game-first" || what == "game-walk") runGame(what == "game-walk");
        if (what == "minimal-first" || what == "minimal-walk") runMinimal(what == "minimal-walk");
        if (what == "empty") runEmpty();
        std::fclose(figures);
        _exit(0);
    }
    selfPath = fs::read_symlink("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
