#pragma once
// FrameMotion: the motion between consecutive frames of a movie, measured from the
// pictures alone, with no knowledge of how they were made: a yardstick for how smoothly
// a pan-and-zoom moves, independent of the renderer under test.
//
// Eight square patches (four across, two down, each at most 256 pixels) are phase-
// correlated between each frame and the next. The peak of each correlation is refined
// below a pixel by climbing the band-limited correlation surface itself (Newton steps on
// its Fourier sum), not by fitting a parabola to three samples, whose bias moves with the
// fractional shift. A zoom-plus-translation model (one scale about the frame's centre
// and one shift) is fitted to the eight shifts: a step of the frame's motion.
//
// Over a run of steps where the move's speed is steady, a quadratic in time is fitted to
// each of the step's translation (x, y) and zoom; what is left is jitter. The zoom is
// given as the move of the frame's left and right edges it causes (half the frame width
// times the scale's change), so both are output pixels per frame.
//
// Plain values and functions; any thread; a tracker belongs to one thread at a time.
// Failure: a frame too small for a 16-pixel patch, or of another size than the first,
// gives no step.

#include <complex>
#include <memory>
#include <optional>
#include <vector>

namespace fm_measure {

// The luma of one frame, rows from the top.
struct LumaPlane {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;

    float at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A move in image axes: x to the right, y down, in pixels.
struct Shift {
    double x = 0;
    double y = 0;
};

// Phase correlation of square patches of one size (a power of two).
class PatchCorrelator {
public:
    using Spectrum = std::vector<std::complex<double>>;

    explicit PatchCorrelator(int size);
    ~PatchCorrelator();
    PatchCorrelator(const PatchCorrelator&) = delete;
    PatchCorrelator& operator=(const PatchCorrelator&) = delete;

    int size() const { return size_; }
    // The spectrum of the patch centred at (centreX, centreY) (pixel edges are whole
    // numbers), its samples `scale` pixels apart (resampled with Lanczos unless they fall
    // on pixels), its mean taken away and faded to its edges (Hann window), into `out`.
    // Samples beyond the plane repeat its edge.
    void spectrum(const LumaPlane& plane, double centreX, double centreY, double scale, Spectrum& out) const;
    // How far the content moved from `before` to `after`: after(p) ~ before(p - shift).
    // Without `refine`, to the nearest whole pixel only; with `near`, the search starts
    // there instead of at the correlation's highest whole-pixel peak.
    Shift shift(
        const Spectrum& before, const Spectrum& after, bool refine = true, const Shift* near = nullptr) const;

private:
    struct Transform;

    // A frequency the correlation is climbed on, and its weight in the band.
    struct Bin {
        int index; // in the n x n spectrum
        double fx, fy; // radians per pixel
        double weight;
    };

    static constexpr int kTaps = 6;
    struct Taps {
        int first; // the first pixel
        double weights[kTaps];
    };
    std::vector<Taps> tapsAlong(double centre, double scale) const;

    int size_;
    std::vector<double> window_;
    std::vector<double> band_; // the weight of every frequency, n x n
    std::vector<Bin> bins_; // the frequencies of weight above 0
    std::unique_ptr<Transform> forward_;
    std::unique_ptr<Transform> inverse_;
    // Working memory kept from call to call: fresh blocks this size cost a page fault
    // per page.
    mutable std::vector<double> values_;
    mutable std::vector<double> across_;
    mutable Spectrum surface_;
    mutable Spectrum peak_;
};

// One step of the frame's motion, from a frame to the next, output pixels per frame.
struct FrameStep {
    double x = 0; // translation
    double y = 0;
    double zoom = 0; // the move of the frame's side edges caused by the scale's change
};

// Feeds consecutive frames; answers each frame's step from the one before.
class FrameMotionTracker {
public:
    static constexpr int kColumns = 4;
    static constexpr int kRows = 2;
    static constexpr int kLargestPatch = 256;

    FrameMotionTracker(int width, int height);
    ~FrameMotionTracker();

    int patchSize() const;
    // The step from the frame added before; none for the first frame (or after a frame of
    // another size, which starts the track again).
    std::optional<FrameStep> add(const LumaPlane& frame);
    // Forget the frame before: the next one starts a new track.
    void restart() { previous_.clear(); }

private:
    struct Fit {
        double tx, ty; // the shift at the frame's centre
        double k; // the scale's change: 1 + k from this frame to the next
    };
    Fit fit(const std::vector<Shift>& shifts) const;

    struct Patch {
        int x0, y0; // top-left pixel
        double cx, cy; // centre, from the frame's centre
    };

    int width_;
    int height_;
    std::unique_ptr<PatchCorrelator> correlator_;
    std::vector<Patch> patches_;
    std::vector<PatchCorrelator::Spectrum> previous_;
    std::vector<PatchCorrelator::Spectrum> current_;
    PatchCorrelator::Spectrum moved_;
};

// What is left of the values after the least-squares quadratic in their index.
std::vector<double> quadraticResidual(const std::vector<double>& values);

struct Jitter {
    double translationRms = 0; // RMS of the translation's residual (as a vector)
    double zoomRms = 0; // RMS of the zoom's residual
    double stepMax = 0; // the largest residual of a single step, translation or zoom
};
// The jitter of a run of steps taken at a steady speed (at least 4 steps; zeros below).
Jitter jitterOf(const std::vector<FrameStep>& steps);

} // namespace fm_measure
