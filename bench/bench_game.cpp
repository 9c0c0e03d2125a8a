// The whole game on llvmpipe with vsync off, against peers written straight on SDL2 and GL:
//   - GameFirstFrame: from process start to the first swap, the game by start-up phase, a minimal
//     SDL2 + GL program that uploads and draws the world's meshes with one flat shader, and an
//     empty SDL2 window.
//   - GameWalk: a scripted 600-frame walk at 1280 x 1024 (forwards, sideways, back). The game's walk
//     is recorded once as GL work (framerecording.h); the fair peer replays it in plain GL: the
//     same meshes, shaders, textures, uniforms, states and targets, frame by frame, setting only
//     what changes from one draw to the next. The flat peer draws the world's meshes with one flat
//     shader along the same recorded camera path (what the content costs).
// For the game and both peers: median and 95th percentile frame time (update, draw, swap and
// finish), GL calls per frame (and those of them that poll errors), and main-thread CPU time per
// frame before the swap; the game's beyond the fair peer's is the engine's and the game's own
// work (the driver's on that thread being the same for both). The runs of the three alternate, round after
// round (BENCH_GAME_ROUNDS, default 3), so that the machine's load falls on all of them alike; counters are
// the medians over the rounds, with the game's ratios to the fair peer. Each run is a child process of its
// own (this binary started again with "--child <what> <start>"), so that every one starts cold and owns the
// only window; the child writes "name seconds" lines the benchmark reads back as counters.
//
// The figures are only worth comparing while the fair peer draws what the game draws. A few frames
// of every walk of the game and of the fair peer are read back from the window and hashed, and the
// two must agree in every round; what the recording cannot replay, a run that fails or crashes,
// and a difference in those frames fail the benchmark: a message, no counters, exit status 1.
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/modelreader.h"
#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/image.h"
#include "lumtar/core/input.h"
#include "lumtar/core/window.h"
#include "lumtar/render/camera.h"

#include "core/glcalls.h"
#include "demo.h"
#include "framerecording.h"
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

// CPU time of the calling thread.
double threadTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The recording the walks share, made by the first Walk run of the parent.
std::string recordingPath() {
    const char* path = std::getenv("BENCH_GAME_RECORDING");
    return path ? path : (fs::temp_directory_path() / "bench_game_recording.bin").string();
}

// ---- Child side ----

double startTime = 0; // the parent's clock just before it started the child
double lastMark = 0;
FILE* figures = nullptr; // the pipe to the parent; standard output goes nowhere

void report(const char* name, double value) { std::fprintf(figures, "%s\t%.9f\n", name, value); }
// A line the parent shows as it is.
void note(const std::string& text) { std::fprintf(figures, "#%s\n", text.c_str()); }
// Why the run's figures are not valid; the parent fails the benchmark with it.
void fail(const std::string& text) { std::fprintf(figures, "!%s\n", text.c_str()); }
// The time since the previous mark under the phase's name.
void mark(const char* phase) {
    const double t = now();
    report(phase, t - lastMark);
    lastMark = t;
}

// The camera path of the walk: W, then D, then S, a third of the frames each. Scan codes.
int walkKey(int frame) { return frame < WalkFrames / 3 ? 0x11 : frame < 2 * WalkFrames / 3 ? 0x20 : 0x1F; }

double percentile(std::vector<double> values, int percent) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() * size_t(percent) / 100];
}

// The window's picture before the swap, RGBA rows from the bottom, into `pixels` (Width x Height x
// 4 bytes). The read binding, buffer and pack alignment are put back as they were, so that the
// drawing that follows finds GL as it left it.
void readWindow(uint8_t* pixels) {
    GLint framebuffer = 0, buffer = 0, alignment = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_READ_BUFFER, &buffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
    glReadBuffer(GLenum(buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

// The walk frames whose pictures the game and the fair peer must agree on, bit for bit: the first
// and the last of each leg of the walk.
constexpr int CheckedFrames[] = {
    0, WalkFrames / 3 - 1, WalkFrames / 3, 2 * WalkFrames / 3 - 1, 2 * WalkFrames / 3, WalkFrames - 1};

bool isChecked(int frame) {
    return std::find(std::begin(CheckedFrames), std::end(CheckedFrames), frame) != std::end(CheckedFrames);
}

// A 64-bit FNV-1a hash of the window's pixels, sent to the parent as "=<frame>\t<hash>".
void reportChecksum(int frame) {
    std::vector<uint8_t> pixels(size_t(Width) * Height * 4);
    readWindow(pixels.data());
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : pixels) hash = (hash ^ byte) * 1099511628211ull;
    std::fprintf(figures, "=%d\t%016llx\n", frame, static_cast<unsigned long long>(hash));
}

// With BENCH_GAME_SNAPSHOT=<frame> in the environment, each walk writes what that frame of it shows
// (the window before the swap) to "bench_game_<what>_<frame>.png" in the temporary folder, to
// compare the peers' pictures with the game's.
void snapshot(const char* what, int frame) {
    const char* wanted = std::getenv("BENCH_GAME_SNAPSHOT");
    if (!wanted || std::atoi(wanted) != frame) return;
    Image image = Image::create2D(4, Width, Height);
    readWindow(image.levels[0].get());
    image.flipLevel(image.levels[0].get(), Width, Height, 1);
    const fs::path path = fs::temp_directory_path() /
                          ("bench_game_" + std::string(what) + "_" + std::to_string(frame) + ".png");
    if (!image.savePNG(path.c_str())) note(std::string("could not write ") + path.string());
}

// Counts the GL calls through the engine's entry points. With BENCH_GAME_TRACE=<frame> in the environment,
// the walks tell how many calls of each entry point that frame made.
class CallTimer : public GLCallObserver {
public:
    CallTimer() : errorEntry(findGLEntry("glGetError")) {
        const char* traced = std::getenv("BENCH_GAME_TRACE");
        tracedFrame = traced ? std::atoi(traced) : -1;
        installed = installGLCallLayer(this);
    }
    ~CallTimer() override {
        if (installed) removeGLCallLayer();
    }
    void before(const GLCall& call) override {
        ++calls;
        if (call.entry == errorEntry) ++errorPolls;
        if (frame == tracedFrame) ++traced[call.name];
    }
    // Starts counting the next frame; the counts of a traced frame are told first.
    void next() {
        if (frame == tracedFrame)
            for (const auto& [name, count] : traced)
                note("frame " + std::to_string(frame) + ": " + std::to_string(count) + " " + name);
        ++frame;
        calls = errorPolls = 0;
    }

    bool installed = false;
    int calls = 0, errorPolls = 0;

private:
    int errorEntry, tracedFrame, frame = -1;
    std::map<std::string, int> traced;
};

// The figures of a walk, frame by frame.
struct Walk {
    std::vector<double> frames, cpu, calls, errorPolls;
    bool checksums = true; // of the checked frames (the flat peer draws another picture)

    // Frame `index`: `work` is what runs before the swap. The checksum of a checked frame is
    // taken once its drawing has finished and is left out of its time.
    template <typename Work> void frame(CallTimer& timer, int index, Work work, SDL_Window* window) {
        timer.next();
        const double start = now(), cpuStart = threadTime();
        work();
        cpu.push_back(threadTime() - cpuStart);
        calls.push_back(timer.calls);
        errorPolls.push_back(timer.errorPolls);
        double untimed = 0;
        if (checksums && isChecked(index)) {
            glFinish();
            const double read = now();
            reportChecksum(index);
            untimed = now() - read;
        }
        if (window)
            SDL_GL_SwapWindow(window);
        else
            Game::window->swapBuffers();
        glFinish();
        frames.push_back(now() - start - untimed);
    }

    void reportAll() const {
        report("median", percentile(frames, 50));
        report("p95", percentile(frames, 95));
        report("cpu", percentile(cpu, 50));
        report("calls", percentile(calls, 50));
        report("error polls", percentile(errorPolls, 50));
    }
};

Demo* currentDemo(Program& program) { return program.getDemo(); }

enum class GameRun { First, Walk, Record };

// The game in a copy of the data pack, as main() starts it but without the log files.
void runGame(GameRun run) {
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
        auto update = [&](int key) {
            program.getGame()->frameTime = 1.0f / 60;
            Game::input->update();
            Game::window->pumpEvents(Game::input);
            if (key) Game::input->setKey(key, true);
            manager->update();
            if (key) Game::input->setKey(key, false);
        };
        update(0);
        mark("first update");
        manager->draw();
        Game::window->swapBuffers();
        glFinish();
        mark("first draw");
        if (run == GameRun::Walk) {
            CallTimer timer;
            Walk walk;
            for (int i = 0; i < WalkFrames; ++i)
                walk.frame(
                    timer, i,
                    [&] {
                        update(walkKey(i));
                        manager->draw();
                        snapshot("game", i);
                    },
                    nullptr);
            walk.reportAll();
        } else if (run == GameRun::Record) {
            framerecording::FrameRecorder recorder;
            for (int i = 0; i < WalkFrames; ++i) {
                update(walkKey(i));
                Demo* demo = currentDemo(program);
                recorder.beginFrame(demo && demo->getCamera() ? demo->getCamera()->getViewProjectionMatrix()
                                                              : Matrix());
                manager->draw();
                Game::window->swapBuffers();
                glFinish();
            }
            // A recording that leaves out part of the game's work would make the peer's figures
            // those of other work: it is not saved, and the benchmark fails.
            for (const std::string& problem : recorder.problems)
                fail("the recording cannot replay this: " + problem);
            if (!recorder.isInstalled())
                fail("the recording could not be made");
            else if (recorder.problems.empty() && !recorder.recording.save(recordingPath()))
                fail("the recording could not be saved at " + recordingPath());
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

void pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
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

// The fair peer: the recorded walk replayed in plain GL.
void runReplay() {
    lastMark = startTime;
    framerecording::Recording recording;
    if (!recording.load(recordingPath()) || recording.frames.empty()) {
        fail("no recording at " + recordingPath());
        return;
    }
    SDL_Window* window = openWindow();
    framerecording::FrameReplay replay(recording);
    std::string reason;
    if (!replay.isReady(&reason)) {
        fail(reason);
        return;
    }
    CallTimer timer;
    Walk walk;
    for (size_t i = 0; i < recording.frames.size(); ++i)
        walk.frame(
            timer, int(i),
            [&] {
                pollEvents();
                replay.draw(int(i));
                snapshot("peer", int(i));
            },
            window);
    walk.reportAll();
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

// The world model's meshes drawn with one flat shader straight from vertex buffers; walking, the
// camera follows the game's recorded path.
void runMinimal(bool walk) {
    lastMark = startTime;
    framerecording::Recording recording;
    if (walk && (!recording.load(recordingPath()) || recording.frames.empty())) {
        fail("no recording at " + recordingPath());
        return;
    }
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
    glClearColor(0.5f, 0.7f, 0.9f, 1);
    glUseProgram(program);
    const GLint transform = glGetUniformLocation(program, "transform");
    Camera start(90, float(Width) / Height, 0.1f, 200);
    start.lookAt(vec3(6, 1.6f, 13), vec3(6, 1.6f, 12), vec3(0, 1, 0));
    start.updateFrustum();
    auto draw = [&](const Matrix& viewProjection) {
        pollEvents();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUniformMatrix4fv(transform, 1, GL_FALSE, viewProjection.m);
        for (const Drawn& mesh : meshes) {
            glBindBuffer(GL_ARRAY_BUFFER, mesh.buffer);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            glDrawArrays(GL_TRIANGLES, 0, mesh.count);
        }
    };
    draw(walk ? recording.frames[0].viewProjection : start.getViewProjectionMatrix());
    SDL_GL_SwapWindow(window);
    glFinish();
    mark("first frame");
    if (!walk) return;
    CallTimer timer;
    Walk figures;
    figures.checksums = false;
    for (const framerecording::Frame& frame : recording.frames)
        figures.frame(
            timer, int(&frame - recording.frames.data()),
            [&] {
                draw(frame.viewProjection);
                snapshot("flat", int(&frame - recording.frames.data()));
            },
            window);
    figures.reportAll();
}

// ---- Parent side ----

std::string selfPath;

using Figures = std::map<std::string, double>;

// What a child reported: its figures, the checksums of its checked frames (by frame) and why its
// figures are not valid, when they are not.
struct Run {
    Figures figures;
    std::map<int, std::string> checksums;
    std::vector<std::string> failures;
};

// Runs "<self> --child <what> <start>" and reads what it reports; its notes go to standard error.
// A child that ends other than by returning normally has failed.
Run runChild(const char* what) {
    Run run;
    const std::string who = std::string(what) + ": ";
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        run.failures.push_back(who + "could not be started");
        return run;
    }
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
    for (ssize_t n; child > 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        run.failures.push_back(who + "could not be started");
        return run;
    }
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        char name[64];
        double value = 0;
        int frame = 0;
        if (line.empty()) continue;
        if (line[0] == '#') {
            std::fprintf(stderr, "%s%s\n", who.c_str(), line.c_str() + 1);
        } else if (line[0] == '!') {
            run.failures.push_back(who + line.substr(1));
        } else if (line[0] == '=' && std::sscanf(line.c_str() + 1, "%d\t%63s", &frame, name) == 2) {
            run.checksums[frame] = name;
        } else if (std::sscanf(line.c_str(), "%63[^\t]\t%lf", name, &value) == 2) {
            std::string key(name);
            std::replace(key.begin(), key.end(), ' ', '_');
            run.figures[key] = value;
        }
    }
    if (WIFSIGNALED(status))
        run.failures.push_back(who + "ended by signal " + std::to_string(WTERMSIG(status)));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.failures.push_back(who + "exited with status " + std::to_string(WEXITSTATUS(status)));
    return run;
}

// Why the fair peer's frames are not the game's: for every checked frame, both checksums and
// equal ones.
std::vector<std::string> compareFrames(const Run& game, const char* gameName, const Run& peer,
                                       const char* peerName) {
    std::vector<std::string> differences;
    for (int frame : CheckedFrames) {
        auto a = game.checksums.find(frame), b = peer.checksums.find(frame);
        const std::string which = "frame " + std::to_string(frame) + " of the walk";
        if (a == game.checksums.end() || b == peer.checksums.end())
            differences.push_back(which + ": no checksum from " +
                                  (a == game.checksums.end() ? gameName : peerName));
        else if (a->second != b->second)
            differences.push_back(which + " differs: " + gameName + " " + a->second + ", " + peerName + " " +
                                  b->second);
    }
    return differences;
}

bool failed = false; // a benchmark's figures were not valid: the exit status tells

// Fails the benchmark with the reasons: each on standard error, the first as its error, and no
// counters.
void failBenchmark(benchmark::State& state, const std::vector<std::string>& reasons) {
    for (const std::string& reason : reasons) std::fprintf(stderr, "bench_game: %s\n", reason.c_str());
    state.SkipWithError(reasons.front().c_str());
    failed = true;
}

int rounds() {
    const char* text = std::getenv("BENCH_GAME_ROUNDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : 3;
}

// Runs the children in turn, round after round, and gives each one's figures as medians over
// the rounds: counters "<prefix>_<figure>" (milliseconds for times, counts as they are). In every
// round the checked frames of the two runs of `sameFrames` (when given) must be equal.
void runRounds(benchmark::State& state, const std::vector<std::pair<const char*, const char*>>& runs,
               std::pair<const char*, const char*> sameFrames = {}) {
    std::map<std::string, std::vector<double>> collected;
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            std::map<std::string, Run> done;
            std::vector<std::string> failures;
            for (const auto& [what, prefix] : runs) {
                Run& run = done[what] = runChild(what);
                failures.insert(failures.end(), run.failures.begin(), run.failures.end());
                if (run.figures.empty() && run.failures.empty())
                    failures.push_back(std::string(what) + ": reported nothing");
                double total = 0;
                for (const auto& [name, value] : run.figures) {
                    const bool count = name == "calls" || name == "error_polls";
                    collected[std::string(prefix) + "_" + name + (count ? "" : "_ms")].push_back(
                        count ? value : value * 1000);
                    if (!count && name.find("cpu") == std::string::npos && name != "median" && name != "p95")
                        total += value;
                }
                if (total > 0) collected[std::string(prefix) + "_to_first_swap_ms"].push_back(total * 1000);
            }
            if (sameFrames.first && failures.empty()) {
                const auto& [game, peer] = sameFrames;
                failures = compareFrames(done[game], game, done[peer], peer);
            }
            if (!failures.empty()) {
                failBenchmark(state, failures);
                break;
            }
        }
    }
    if (state.error_occurred()) return;
    for (const auto& [name, values] : collected) state.counters[name] = percentile(values, 50);
    auto ratio = [&](const char* name, const char* over, const char* under) {
        auto a = state.counters.find(over), b = state.counters.find(under);
        if (a != state.counters.end() && b != state.counters.end() && double(b->second) > 0)
            state.counters[name] = double(a->second) / double(b->second);
    };
    ratio("median_vs_peer", "game_median_ms", "peer_median_ms");
    ratio("p95_vs_peer", "game_p95_ms", "peer_p95_ms");
    ratio("calls_vs_peer", "game_calls", "peer_calls");
    // The engine polls GL errors after its GL work, as its error reporting asks; the peer does not.
    for (const char* run : {"game", "peer"}) {
        auto calls = state.counters.find(std::string(run) + "_calls"),
             polls = state.counters.find(std::string(run) + "_error_polls");
        if (calls != state.counters.end() && polls != state.counters.end())
            state.counters[std::string(run) + "_calls_but_polls"] =
                double(calls->second) - double(polls->second);
    }
    ratio("calls_but_polls_vs_peer", "game_calls_but_polls", "peer_calls_but_polls");
    // The engine's and the game's own work: the fair peer's thread issues the same GL work.
    auto game = state.counters.find("game_cpu_ms"), peer = state.counters.find("peer_cpu_ms");
    if (game != state.counters.end() && peer != state.counters.end())
        state.counters["game_cpu_over_peer_ms"] = double(game->second) - double(peer->second);
    state.counters["cores"] = double(sysconf(_SC_NPROCESSORS_ONLN));
    double load[3] = {};
    if (getloadavg(load, 3) > 0) state.counters["load"] = load[0];
}

void GameFirstFrame(benchmark::State& state) {
    runRounds(state, {{"game-first", "game"}, {"minimal-first", "flat"}, {"empty", "empty"}});
}

void GameWalk(benchmark::State& state) {
    // The game's walk as GL work, recorded once for both peers.
    if (!fs::exists(recordingPath())) {
        const Run record = runChild("record");
        if (!record.failures.empty()) return failBenchmark(state, record.failures);
    }
    runRounds(state, {{"game-walk", "game"}, {"replay-walk", "peer"}, {"flat-walk", "flat"}},
              {"game-walk", "replay-walk"});
}

BENCHMARK(GameFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GameWalk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        startTime = std::atof(argv[3]);
        figures = fdopen(dup(1), "w");
        // The game's own lines would mix with the figures.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        const std::string what = argv[2];
        if (what == "game-first") runGame(GameRun::First);
        if (what == "game-walk") runGame(GameRun::Walk);
        if (what == "record") runGame(GameRun::Record);
        if (what == "replay-walk") runReplay();
        if (what == "minimal-first" || what == "flat-walk") runMinimal(what == "flat-walk");
        if (what == "empty") runEmpty();
        std::fclose(figures);
        _exit(0);
    }
    selfPath = fs::read_symlink("/proc/self/exe").string();
    // A recording of this build's game, made by the first walk and removed at the end.
    const std::string recording =
        (fs::temp_directory_path() / ("bench_game_recording_" + std::to_string(getpid()) + ".bin")).string();
    if (!std::getenv("BENCH_GAME_RECORDING")) setenv("BENCH_GAME_RECORDING", recording.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove(recording, ignored);
    if (failed) std::fprintf(stderr, "bench_game: the figures are not valid\n");
    return failed ? 1 : 0;
}
