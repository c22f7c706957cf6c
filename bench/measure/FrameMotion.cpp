#include "measure/FrameMotion.h"

extern "C" {
#include <libavutil/tx.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace fm_measure {

namespace {

using Complex = std::complex<double>;

// The correlation surface is climbed on frequencies up to kPassBand cycles per pixel and
// faded out by kStopBand: the finest detail of a rendered frame carries its resampling's
// aliasing, not the move.
constexpr double kPassBand = 0.25;
constexpr double kStopBand = 0.40;
constexpr int kNewtonSteps = 30;
constexpr double kConverged = 1e-10;

double bandWeight(double frequency)
{
    if (frequency <= kPassBand) {
        return 1.0;
    }
    if (frequency >= kStopBand) {
        return 0.0;
    }
    const double c = std::cos(0.5 * std::numbers::pi * (frequency - kPassBand) / (kStopBand - kPassBand));
    return c * c;
}

// Index k of an FFT of size n as a signed frequency in -n/2 .. n/2 - 1.
int signedIndex(int k, int n)
{
    return k < n / 2 ? k : k - n;
}

// Lanczos with three lobes: the resampling of a patch shrunk back by a frame's zoom,
// faithful in position for detail well below the sampling limit.
double lanczos(double x)
{
    if (x == 0.0) {
        return 1.0;
    }
    if (std::abs(x) >= 3.0) {
        return 0.0;
    }
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

// One direction of a square 2-D FFT through libavutil's transforms.
struct PatchCorrelator::Transform {
    Transform(int n, bool inverse)
        : n(n)
        , line(static_cast<std::size_t>(n))
        , out(static_cast<std::size_t>(n))
    {
        const double scale = 1.0;
        if (av_tx_init(&context, &fn, AV_TX_DOUBLE_FFT, inverse ? 1 : 0, n, &scale, 0) < 0 || !context) {
            throw std::runtime_error("FrameMotion: no FFT of this size");
        }
    }
    ~Transform() { av_tx_uninit(&context); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    void run(std::vector<Complex>& data)
    {
        const auto stride = static_cast<ptrdiff_t>(sizeof(AVComplexDouble));
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < n; ++i) {
                // Rows on the first pass, columns on the second.
                for (int j = 0; j < n; ++j) {
                    line[static_cast<std::size_t>(j)] = data[pass == 0 ? static_cast<std::size_t>(i) * n + j
                                                                       : static_cast<std::size_t>(j) * n + i];
                }
                fn(context, out.data(), line.data(), stride);
                for (int j = 0; j < n; ++j) {
                    data[pass == 0 ? static_cast<std::size_t>(i) * n + j
                                   : static_cast<std::size_t>(j) * n + i]
                        = out[static_cast<std::size_t>(j)];
                }
            }
        }
    }

    int n;
    AVTXContext* context = nullptr;
    av_tx_fn fn = nullptr;
    std::vector<Complex> line;
    std::vector<Complex> out;
};

PatchCorrelator::PatchCorrelator(int size)
    : size_(size)
{
    if (!isPowerOfTwo(size) || size < 16) {
        throw std::invalid_argument("FrameMotion: the patch size must be a power of two of at least 16");
    }
    window_.resize(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        const double s = std::sin(std::numbers::pi * (i + 0.5) / size);
        window_[static_cast<std::size_t>(i)] = s * s;
    }
    const double unit = 2.0 * std::numbers::pi / size;
    band_.resize(static_cast<std::size_t>(size) * size);
    for (int ky = 0; ky < size; ++ky) {
        const int fy = signedIndex(ky, size);
        for (int kx = 0; kx < size; ++kx) {
            const int fx = signedIndex(kx, size);
            const int index = ky * size + kx;
            const double weight = bandWeight(std::hypot(double(fx), double(fy)) / size);
            band_[static_cast<std::size_t>(index)] = weight;
            if (weight > 0) {
                bins_.push_back({index, unit * fx, unit * fy, weight});
            }
        }
    }
    forward_ = std::make_unique<Transform>(size, false);
    inverse_ = std::make_unique<Transform>(size, true);
}

PatchCorrelator::~PatchCorrelator() = default;

void PatchCorrelator::spectrum(
    const LumaPlane& plane, double centreX, double centreY, double scale, Spectrum& out) const
{
    const int n = size_;
    std::vector<double>& values = values_;
    values.resize(static_cast<std::size_t>(n) * n);
    const double x0 = centreX - n / 2.0;
    const double y0 = centreY - n / 2.0;
    const bool whole = scale == 1.0 && x0 == std::floor(x0) && y0 == std::floor(y0);
    if (whole) {
        for (int y = 0; y < n; ++y) {
            const int row = std::clamp(static_cast<int>(y0) + y, 0, plane.height - 1);
            for (int x = 0; x < n; ++x) {
                const int column = std::clamp(static_cast<int>(x0) + x, 0, plane.width - 1);
                values[static_cast<std::size_t>(y) * n + x] = plane.at(column, row);
            }
        }
    } else {
        // Pixel i of the patch samples the plane at centre + scale (i + 0.5 - n / 2): the
        // same spacing on both axes, so the resampling is separable.
        const std::vector<Taps> columns = tapsAlong(centreX, scale);
        const std::vector<Taps> rows = tapsAlong(centreY, scale);
        // Across first, each plane row the patch needs once; then down.
        const int top = rows.front().first;
        const int count = rows.back().first + kTaps - top;
        across_.resize(static_cast<std::size_t>(count) * n);
        for (int r = 0; r < count; ++r) {
            const int row = std::clamp(top + r, 0, plane.height - 1);
            for (int x = 0; x < n; ++x) {
                const Taps& c = columns[static_cast<std::size_t>(x)];
                double v = 0;
                for (int i = 0; i < kTaps; ++i) {
                    v += c.weights[i] * plane.at(std::clamp(c.first + i, 0, plane.width - 1), row);
                }
                across_[static_cast<std::size_t>(r) * n + x] = v;
            }
        }
        for (int y = 0; y < n; ++y) {
            const Taps& t = rows[static_cast<std::size_t>(y)];
            double* out = values.data() + static_cast<std::ptrdiff_t>(y) * n;
            std::fill(out, out + n, 0.0);
            for (int j = 0; j < kTaps; ++j) {
                const double* in = across_.data() + static_cast<std::ptrdiff_t>(t.first - top + j) * n;
                for (int x = 0; x < n; ++x) {
                    out[x] += t.weights[j] * in[x];
                }
            }
        }
    }
    double mean = 0;
    for (double v : values) {
        mean += v;
    }
    mean /= static_cast<double>(values.size());
    out.resize(values.size());
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * n + x;
            out[k] = (values[k] - mean) * window_[static_cast<std::size_t>(x)]
                * window_[static_cast<std::size_t>(y)];
        }
    }
    forward_->run(out);
}

std::vector<PatchCorrelator::Taps> PatchCorrelator::tapsAlong(double centre, double scale) const
{
    const int n = size_;
    std::vector<Taps> taps(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // In pixel indices: pixel k's centre lies at k + 0.5.
        const double at = centre + scale * (i + 0.5 - n / 2.0) - 0.5;
        const int base = static_cast<int>(std::floor(at));
        Taps& t = taps[static_cast<std::size_t>(i)];
        t.first = base - kTaps / 2 + 1;
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            t.weights[k] = lanczos(t.first + k - at);
            sum += t.weights[k];
        }
        for (double& w : t.weights) {
            w /= sum;
        }
    }
    return taps;
}

Shift PatchCorrelator::shift(
    const Spectrum& before, const Spectrum& after, bool refine, const Shift* near) const
{
    const int n = size_;
    // The cross-power spectrum, whose phase for after(p) = before(p - d) is the ramp
    // -2 pi k.d / n: its inverse transform peaks at d. Each frequency weighs by the
    // square root of its power, halfway between plain correlation (where the strong
    // coarse detail, poor in position, rules) and pure phase correlation (where faint
    // fine detail counts as much, noise and rounding included): the steadiest of the
    // three on exactly moved test pictures.
    Spectrum& surface = surface_;
    surface.assign(before.size(), Complex());
    for (const Bin& b : bins_) {
        const auto k = static_cast<std::size_t>(b.index);
        const Complex c = std::conj(before[k]) * after[k];
        const double magnitude = std::abs(c);
        surface[k] = magnitude > 1e-12 ? c / std::sqrt(magnitude) * b.weight : Complex();
    }
    double dx = 0;
    double dy = 0;
    if (near) {
        dx = near->x;
        dy = near->y;
    } else {
        // The whole-pixel peak of the band-limited surface.
        peak_ = surface;
        inverse_->run(peak_);
        std::size_t best = 0;
        for (std::size_t k = 1; k < peak_.size(); ++k) {
            if (peak_[k].real() > peak_[best].real()) {
                best = k;
            }
        }
        dx = signedIndex(static_cast<int>(best % static_cast<std::size_t>(n)), n);
        dy = signedIndex(static_cast<int>(best / static_cast<std::size_t>(n)), n);
    }
    if (!refine) {
        return {dx, dy};
    }

    // Newton steps on C(d) = sum_k w_k Re(P_k exp(2 pi i k.d / n)), the surface between
    // its samples.
    const double unit = 2.0 * std::numbers::pi / n;
    std::vector<Complex> ex(static_cast<std::size_t>(n));
    std::vector<Complex> ey(static_cast<std::size_t>(n));
    for (int iteration = 0; iteration < kNewtonSteps; ++iteration) {
        for (int k = 0; k < n; ++k) {
            ex[static_cast<std::size_t>(k)] = std::polar(1.0, unit * signedIndex(k, n) * dx);
            ey[static_cast<std::size_t>(k)] = std::polar(1.0, unit * signedIndex(k, n) * dy);
        }
        double gx = 0, gy = 0, hxx = 0, hyy = 0, hxy = 0;
        for (const Bin& b : bins_) {
            const Complex z = surface[static_cast<std::size_t>(b.index)]
                * ex[static_cast<std::size_t>(b.index % n)] * ey[static_cast<std::size_t>(b.index / n)];
            gx -= z.imag() * b.fx;
            gy -= z.imag() * b.fy;
            hxx -= z.real() * b.fx * b.fx;
            hyy -= z.real() * b.fy * b.fy;
            hxy -= z.real() * b.fx * b.fy;
        }
        const double det = hxx * hyy - hxy * hxy;
        if (!(det > 0) || !(hxx < 0)) {
            break; // not at a maximum's cap: keep the whole-pixel peak
        }
        const double sx = -(hyy * gx - hxy * gy) / det;
        const double sy = -(hxx * gy - hxy * gx) / det;
        // A step beyond a pixel has left the peak it started on.
        if (std::abs(sx) > 1.0 || std::abs(sy) > 1.0) {
            break;
        }
        dx += sx;
        dy += sy;
        if (std::abs(sx) < kConverged && std::abs(sy) < kConverged) {
            break;
        }
    }
    return {dx, dy};
}

FrameMotionTracker::FrameMotionTracker(int width, int height)
    : width_(width)
    , height_(height)
{
    int size = kLargestPatch;
    while (size >= 16 && (size * kColumns > width || size * kRows > height)) {
        size /= 2;
    }
    if (size < 16) {
        return;
    }
    correlator_ = std::make_unique<PatchCorrelator>(size);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // Centred in its cell of the 4 x 2 grid.
            const double cx = width * (2.0 * column + 1.0) / (2.0 * kColumns);
            const double cy = height * (2.0 * row + 1.0) / (2.0 * kRows);
            const int x0 = static_cast<int>(std::lround(cx - size / 2.0));
            const int y0 = static_cast<int>(std::lround(cy - size / 2.0));
            patches_.push_back({x0, y0, x0 + size / 2.0 - width / 2.0, y0 + size / 2.0 - height / 2.0});
        }
    }
}

FrameMotionTracker::~FrameMotionTracker() = default;

int FrameMotionTracker::patchSize() const
{
    return correlator_ ? correlator_->size() : 0;
}

FrameMotionTracker::Fit FrameMotionTracker::fit(const std::vector<Shift>& shifts) const
{
    // d_p = t + k c_p by least squares; the grid is symmetric about the centre, so t is
    // the mean shift and k the shifts' projection on the centres (less the centres' own
    // mean, 0 up to rounding).
    double sx = 0, sy = 0, cx = 0, cy = 0, along = 0, norm = 0;
    for (std::size_t i = 0; i < patches_.size(); ++i) {
        sx += shifts[i].x;
        sy += shifts[i].y;
        cx += patches_[i].cx;
        cy += patches_[i].cy;
        along += patches_[i].cx * shifts[i].x + patches_[i].cy * shifts[i].y;
        norm += patches_[i].cx * patches_[i].cx + patches_[i].cy * patches_[i].cy;
    }
    const double count = static_cast<double>(patches_.size());
    const Fit f {sx / count, sy / count, 0.0};
    along -= cx * f.tx + cy * f.ty;
    return {f.tx, f.ty, norm > 0 ? along / norm : 0.0};
}

std::optional<FrameStep> FrameMotionTracker::add(const LumaPlane& frame)
{
    if (!correlator_ || frame.width != width_ || frame.height != height_
        || frame.pixels.size() != static_cast<std::size_t>(width_) * height_) {
        previous_.clear();
        return std::nullopt;
    }
    const int n = correlator_->size();
    current_.resize(patches_.size());
    for (std::size_t i = 0; i < patches_.size(); ++i) {
        correlator_->spectrum(frame, patches_[i].x0 + n / 2.0, patches_[i].y0 + n / 2.0, 1.0, current_[i]);
    }
    std::optional<FrameStep> step;
    if (previous_.size() == current_.size()) {
        // First the patches where they lie, for the frame's scale change.
        std::vector<Shift> shifts;
        for (std::size_t i = 0; i < patches_.size(); ++i) {
            shifts.push_back(correlator_->shift(previous_[i], current_[i]));
        }
        const Fit first = fit(shifts);
        // Then each patch again, taken from this frame where its content went (to the
        // whole pixel) and shrunk back by the scale change about its own centre: what is
        // left is a pure shift under a pixel. Left scaled, a patch's shift would be read
        // at the middle of its detail, which wanders from the patch's centre as the
        // picture moves; and the window would fade in and out more than a pixel's worth.
        const double scale = 1.0 + first.k;
        for (std::size_t i = 0; i < patches_.size(); ++i) {
            const Patch& p = patches_[i];
            const double ox = std::round(shifts[i].x);
            const double oy = std::round(shifts[i].y);
            correlator_->spectrum(frame, p.x0 + n / 2.0 + ox, p.y0 + n / 2.0 + oy, scale, moved_);
            const Shift near {(shifts[i].x - ox) / scale, (shifts[i].y - oy) / scale};
            const Shift rest = correlator_->shift(previous_[i], moved_, true, &near);
            shifts[i] = {ox + scale * rest.x, oy + scale * rest.y};
        }
        const Fit second = fit(shifts);
        step = FrameStep {second.tx, second.ty, second.k * width_ / 2.0};
    }
    std::swap(previous_, current_);
    return step;
}

std::vector<double> quadraticResidual(const std::vector<double>& values)
{
    const std::size_t n = values.size();
    std::vector<double> residual(n, 0.0);
    if (n < 4) {
        return residual;
    }
    // Abscissa centred and scaled to -1..1, for a well-conditioned system.
    const double half = (n - 1) / 2.0;
    std::array<std::array<double, 4>, 3> a {};
    for (std::size_t i = 0; i < n; ++i) {
        const double x = (i - half) / half;
        const std::array<double, 3> basis {1.0, x, x * x};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                a[r][c] += basis[r] * basis[c];
            }
            a[r][3] += basis[r] * values[i];
        }
    }
    // Gauss-Jordan on the 3 x 3 normal equations (positive definite: no pivoting needed).
    for (int r = 0; r < 3; ++r) {
        const double pivot = a[r][r];
        for (int c = r; c < 4; ++c) {
            a[r][c] /= pivot;
        }
        for (int o = 0; o < 3; ++o) {
            if (o == r) {
                continue;
            }
            const double f = a[o][r];
            for (int c = r; c < 4; ++c) {
                a[o][c] -= f * a[r][c];
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double x = (i - half) / half;
        residual[i] = values[i] - (a[0][3] + a[1][3] * x + a[2][3] * x * x);
    }
    return residual;
}

Jitter jitterOf(const std::vector<FrameStep>& steps)
{
    Jitter jitter;
    if (steps.size() < 4) {
        return jitter;
    }
    std::vector<double> xs, ys, zs;
    for (const FrameStep& s : steps) {
        xs.push_back(s.x);
        ys.push_back(s.y);
        zs.push_back(s.zoom);
    }
    const std::vector<double> rx = quadraticResidual(xs);
    const std::vector<double> ry = quadraticResidual(ys);
    const std::vector<double> rz = quadraticResidual(zs);
    double translation = 0, zoom = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double t2 = rx[i] * rx[i] + ry[i] * ry[i];
        translation += t2;
        zoom += rz[i] * rz[i];
        jitter.stepMax = std::max({jitter.stepMax, std::sqrt(t2), std::abs(rz[i])});
    }
    jitter.translationRms = std::sqrt(translation / steps.size());
    jitter.zoomRms = std::sqrt(zoom / steps.size());
    return jitter;
}

} // namespace fm_measure
