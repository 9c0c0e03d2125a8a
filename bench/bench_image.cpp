// PNG decoding against libpng and libspng, PNG encoding against libpng at level 6, and BC1/BC3
// block decoding against libsquish, on the same generated 2048 x 2048 inputs. libsquish spreads
// its work over OpenMP threads: block figures are wall time; OMP_NUM_THREADS=1 compares one core.

#include "lumtar/core/image.h"
#include "lumtar/core/png.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>
#include <squish.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// Every image has 2048 x 2048 = 4,194,304 pixels.
constexpr int Size = 2048;

// Grey and palette images both give 1 byte per pixel; for palette, that byte is an index.
int channelsOf(int colourType) {
    return colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
}

// Smooth gradients with noise and flat patches: every filter type wins somewhere.
Bytes generatePixels(int colourType) {
    // The fixed seed makes every call produce identical pixels, so the encoders and the cached
    // test files see the same data.
    std::mt19937 random(42);
    int channels = channelsOf(colourType);
    Bytes pixels(size_t(Size) * Size * channels);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            for (int c = 0; c < channels; ++c) {
                // For example, x = 64, y = 0, c = 0 gives (64 * 1 + 0) / 8 = 8. The result wraps
                // through uint8_t, which gives repeating ramps.
                uint8_t value = uint8_t((x * (c + 1) + y * (3 - c)) / 8);
                // The image is split into 64-pixel tiles; one diagonal band in three gets noise of
                // 0 to 31 added.
                if ((x / 64 + y / 64) % 3 == 0) value = uint8_t(value + (random() & 31));
                if (colourType == PNG_COLOR_TYPE_PALETTE)
                    value = uint8_t((x / 16 + y / 16 * 7 + (random() & 3)));
                pixels[(size_t(y) * Size + x) * channels + c] = value;
            }
    return pixels;
}

void appendToVector(png_structp png, png_bytep data, png_size_t size) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Writes to the given FILE when there is one. Otherwise it appends the output to the returned
// vector through appendToVector.
Bytes encodeWithLibpng(const Bytes& pixels, int colourType, FILE* file = nullptr) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (file)
        png_init_io(png, file);
    else
        png_set_write_fn(png, &out, appendToVector, nullptr);
    png_set_IHDR(png, info, Size, Size, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        // A full 256-entry palette, so any 8-bit index from generatePixels has a colour.
        for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
        png_set_PLTE(png, info, palette, 256);
    }
    png_write_info(png, info);
    // For RGB this is 2048 * 3 = 6,144 bytes per row.
    size_t rowBytes = size_t(Size) * channelsOf(colourType);
    for (int y = 0; y < Size; ++y) png_write_row(png, pixels.data() + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

const Bytes& testFile(int colourType) {
    // The slots are indexed by PNG colour type (RGB is 2, palette 3, RGBA 6), so 7 slots cover
    // every type. Each file is encoded once, on first use.
    static Bytes files[7];
    if (files[colourType].empty())
        files[colourType] = encodeWithLibpng(generatePixels(colourType), colourType);
    return files[colourType];
}

// A read cursor over an in-memory file, handed to libpng as its I/O pointer.
struct Reader {
    const Bytes* file;
    size_t pos;
};

void readFromVector(png_structp png, png_bytep data, png_size_t size) {
    Reader* reader = static_cast<Reader*>(png_get_io_ptr(png));
    std::memcpy(data, reader->file->data() + reader->pos, size);
    // Advancing pos makes each libpng read continue where the last one stopped.
    reader->pos += size;
}

void decodeLumtar(benchmark::State& state, int colourType) {
    const Bytes& file = testFile(colourType);
    for (auto _ : state) {
        lumtar::Image image = lumtar::decodePNG(file.data(), file.size());
        benchmark::DoNotOptimize(image.levels.get());
        if (!image.levels) state.SkipWithError("decode failed");
    }
    // Type 3 is palette, which is decoded to RGB, so it counts 3 bytes per pixel. RGB counts 2048
    // * 2048 * 3 = 12,582,912 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * int64_t(Size) * Size *
                            (colourType == 3 ? 3 : channelsOf(colourType)));
}

void decodeLibpng(benchmark::State& state, int colourType) {
    const Bytes& file = testFile(colourType);
    Bytes pixels;
    std::vector<png_bytep> rows(Size);
    for (auto _ : state) {
        Reader reader{&file, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &reader, readFromVector);
        png_read_info(png, info);
        // Expanding the palette to RGB makes libpng produce the same 3-byte output that spng
        // produces with SPNG_FMT_RGB8.
        if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        png_read_update_info(png, info);
        size_t rowBytes = png_get_rowbytes(png, info);
        // The buffer is sized every time, and then freed below by the swap with an empty vector.
        // This makes each iteration pay for its own allocation, as the spng loop does with its
        // local vector.
        pixels.resize(rowBytes * Size); // the buffer is the decoder's own work: sized every time
        for (int y = 0; y < Size; ++y) rows[y] = pixels.data() + y * rowBytes;
        png_read_image(png, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
        Bytes().swap(pixels);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Size) * Size *
                            (colourType == 3 ? 3 : channelsOf(colourType)));
}

void decodeSpng(benchmark::State& state, int colourType) {
    const Bytes& file = testFile(colourType);
    // SPNG_FMT_PNG keeps the file's own layout; palette images are expanded to RGB to match the
    // other decoders.
    int format = colourType == PNG_COLOR_TYPE_PALETTE ? SPNG_FMT_RGB8 : SPNG_FMT_PNG;
    for (auto _ : state) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, file.data(), file.size());
        size_t size = 0;
        // Asks spng how large the decoded image is in the chosen format, so the output buffer can
        // be sized before decoding.
        spng_decoded_image_size(ctx, format, &size);
        Bytes pixels(size);
        if (spng_decode_image(ctx, pixels.data(), size, format, 0) != 0) state.SkipWithError("spng failed");
        benchmark::DoNotOptimize(pixels.data());
        spng_ctx_free(ctx);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Size) * Size *
                            (colourType == 3 ? 3 : channelsOf(colourType)));
}

void encodeLumtar(benchmark::State& state, int colourType) {
    // RGB is given format 3 and every other type format 4. The memcpy below fills the level with
    // pixels.size() bytes.
    int format = colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    lumtar::Image image = lumtar::Image::create2D(format, Size, Size);
    Bytes pixels = generatePixels(colourType);
    std::memcpy(image.levels[0].get(), pixels.data(), pixels.size());
    // /dev/shm is a memory-backed file system on Linux, so both encoders write to memory rather
    // than disk.
    std::string path = "/dev/shm/bench_image_lumtar.png";
    for (auto _ : state)
        if (!image.savePNG(path.c_str())) state.SkipWithError("save failed");
    FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    // Reports the size of the last file written, so compression can be compared along with speed.
    state.counters["file_bytes"] = double(std::ftell(file));
    std::fclose(file);
    std::remove(path.c_str());
}

void encodeLibpng(benchmark::State& state, int colourType) {
    Bytes pixels = generatePixels(colourType);
    std::string path = "/dev/shm/bench_image_libpng.png";
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        encodeWithLibpng(pixels, colourType, file);
        std::fclose(file);
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    state.counters["file_bytes"] = double(std::ftell(file));
    std::fclose(file);
    std::remove(path.c_str());
}

// Fills a whole level with random bytes. BC1 and BC3 decode any bit pattern, so random data is
// valid input.
Bytes randomBlocks(int format) {
    std::mt19937 random(7);
    Bytes blocks(lumtar::Image::levelSize(format, Size, Size, 1));
    for (uint8_t& b : blocks) b = uint8_t(random());
    return blocks;
}

void blocksLumtar(benchmark::State& state, int format) {
    Bytes blocks = randomBlocks(format);
    lumtar::Image image(0, format, Size, Size, 1, 1);
    std::memcpy(image.levels[0].get(), blocks.data(), blocks.size());
    // The captures below register format 5 as bc1 and 7 as bc3; bc1 converts to target 3 and bc3
    // to target 4.
    int target = format == 5 ? 3 : 4;
    for (auto _ : state) {
        lumtar::LevelBuffer out = image.convertLevel(image.levels[0].get(), Size, Size, 1, target, nullptr);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Size) * Size);
}

void blocksSquish(benchmark::State& state, int format) {
    Bytes blocks = randomBlocks(format);
    for (auto _ : state) {
        // The output is allocated inside the loop, just as convertLevel returns a new buffer for
        // each call in blocksLumtar.
        Bytes rgba(size_t(Size) * Size * 4);
        squish::DecompressImage(rgba.data(), Size, Size, blocks.data(),
                                format == 5 ? squish::kDxt1 : squish::kDxt5);
        benchmark::DoNotOptimize(rgba.data());
    }
    // Counts decoded pixels, 4,194,304 per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(Size) * Size);
}

} // namespace

// Each capture passes the colour type that selects the generated input, and the matching test file
// for decoders.
BENCHMARK_CAPTURE(decodeLumtar, rgb, PNG_COLOR_TYPE_RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeLibpng, rgb, PNG_COLOR_TYPE_RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeSpng, rgb, PNG_COLOR_TYPE_RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeLumtar, rgba, PNG_COLOR_TYPE_RGB_ALPHA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeLibpng, rgba, PNG_COLOR_TYPE_RGB_ALPHA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeSpng, rgba, PNG_COLOR_TYPE_RGB_ALPHA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeLumtar, palette, PNG_COLOR_TYPE_PALETTE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeLibpng, palette, PNG_COLOR_TYPE_PALETTE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeSpng, palette, PNG_COLOR_TYPE_PALETTE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeLumtar, rgb, PNG_COLOR_TYPE_RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeLibpng, rgb, PNG_COLOR_TYPE_RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeLumtar, rgba, PNG_COLOR_TYPE_RGB_ALPHA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeLibpng, rgba, PNG_COLOR_TYPE_RGB_ALPHA)->Unit(benchmark::kMillisecond);
// Real time is used because libsquish works on several threads; the main thread's CPU time would
// count only part of its work.
BENCHMARK_CAPTURE(blocksLumtar, bc1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(blocksSquish, bc1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(blocksLumtar, bc3, 7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(blocksSquish, bc3, 7)->Unit(benchmark::kMillisecond)->UseRealTime();
