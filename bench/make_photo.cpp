// Writes a camera-like test photograph as binary PPM to stdout: smooth colour shading, a few
// hard-edged shapes and per-pixel sensor-like noise, so that JPEG coding costs about what it
// costs for a real photograph of that size. Deterministic for a given seed.
// Usage: make_photo WIDTH HEIGHT SEED [NOISE]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A small, fast generator; quality does not matter here, repeatability does.
struct Random {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    double Unit() { return Next() / 2147483648.0; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_photo WIDTH HEIGHT SEED [NOISE]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    Random random{static_cast<std::uint64_t>(std::atoll(argv[3])) * 2654435761ULL + 1};
    const double noise = argc > 4 ? std::atof(argv[4]) : 9.0;

    // Shading: per channel, a sum of a few slanted waves of random direction and length.
    struct Wave {
        double fx, fy, phase, amplitude;
    };
    std::vector<Wave> waves[3];
    for (auto& channel : waves) {
        for (int i = 0; i < 6; ++i) {
            const double angle = random.Unit() * 6.2832;
            const double length = (0.05 + random.Unit() * 0.6) * width;
            channel.push_back({std::cos(angle) / length * 6.2832, std::sin(angle) / length * 6.2832,
                               random.Unit() * 6.2832, 15 + random.Unit() * 35});
        }
    }
    const double cx = width * (0.2 + 0.3 * random.Unit()),
                 cy = height * (0.3 + 0.4 * random.Unit());
    const double radius = height * (0.1 + 0.15 * random.Unit());
    const int rx0 = static_cast<int>(width * (0.55 + 0.1 * random.Unit()));
    const int ry0 = static_cast<int>(height * (0.15 + 0.1 * random.Unit()));
    const int rx1 = rx0 + width / 5, ry1 = ry0 + height / 3;

    std::printf("P6\n%d %d\n255\n", width, height);
    // sin(fx x + fy y + phase) = sin(fx x) cos(fy y + phase) + cos(fx x) sin(fy y + phase):
    // the column parts are worked out once, the row parts once per row.
    std::vector<double> columnSin[3], columnCos[3];
    for (int c = 0; c < 3; ++c) {
        for (const Wave& w : waves[c]) {
            for (int x = 0; x < width; ++x) {
                columnSin[c].push_back(w.amplitude * std::sin(w.fx * x));
                columnCos[c].push_back(w.amplitude * std::cos(w.fx * x));
            }
        }
    }
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        double rowCos[3][8], rowSin[3][8];
        for (int c = 0; c < 3; ++c) {
            for (std::size_t i = 0; i < waves[c].size(); ++i) {
                rowCos[c][i] = std::cos(waves[c][i].fy * y + waves[c][i].phase);
                rowSin[c][i] = std::sin(waves[c][i].fy * y + waves[c][i].phase);
            }
        }
        for (int x = 0; x < width; ++x) {
            const bool inCircle = (x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius;
            const bool inRectangle = x >= rx0 && x < rx1 && y >= ry0 && y < ry1;
            // Sensor noise: the sum of three uniform values is close enough to a bell curve.
            const double grain = (random.Unit() + random.Unit() + random.Unit() - 1.5) * noise;
            for (int c = 0; c < 3; ++c) {
                double value = 128;
                for (std::size_t i = 0; i < waves[c].size(); ++i) {
                    const std::size_t at = i * static_cast<std::size_t>(width) + x;
                    value += columnSin[c][at] * rowCos[c][i] + columnCos[c][at] * rowSin[c][i];
                }
                if (inCircle) value = 0.2 * value + 0.8 * (c == 0 ? 250 : c == 1 ? 240 : 220);
                if (inRectangle) value = 0.3 * value + 0.7 * (c == 2 ? 60 : 25);
                value += grain + (random.Unit() - 0.5) * noise * 0.5;
                row[static_cast<std::size_t>(x) * 3 + c] =
                    static_cast<unsigned char>(value < 0     ? 0
                                               : value > 255 ? 255
                                                             : value);
            }
        }
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    return 0;
}
