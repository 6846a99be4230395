// Built with -ffp-contract=off and without fast-math: these doubles must round the same on every build.
#include "engine/base/VCoordTransform.h"

#include <cmath>
#include <cstdint>

namespace zazengine {

namespace {

constexpr double kMercatorLimit = 20037508.342;

// Exclusive lower bounds of absolute latitude, in falling order: entry i selects row i of
// kToMercator, so the two tables must stay in step.
constexpr double kToMercatorThresholds[6] = {75.0, 60.0, 45.0, 30.0, 15.0, 0.0};
// Each row holds offset and scale for x, then the constant and six power coefficients for y, then
// the divisor applied to |y| before the powers.
constexpr double kToMercator[6][10] = {
    {-0.0015702102444, 111320.7020616939, 1704480524535203.0, -1.033898737604234e+16, 2.611266785660388e+16,
     -3.51496691766537e+16, 2.659570071840392e+16, -1.072501245418824e+16, 1800819912950474.0, 82.5},
    {0.0008277824516172526, 111320.7020463578, 647795574.6671607, -4082003173.641316, 10774905663.51142,
     -15171875531.51559, 12053065338.62167, -5124939663.577472, 913311935.9512032, 67.5},
    {0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662, 79682215.47186455, -115964993.2797253,
     97236711.15602145, -43661946.33752821, 8477230.501135234, 52.5},
    {0.00220636496208, 111320.7020209128, 51751.86112841131, 3796837.749470245, 992013.7397791013, -1221952.21711287,
     1340652.697009075, -620943.6990984312, 144416.9293806241, 37.5},
    {-0.0003441963504368392, 111320.7020576856, 278.2353980772752, 2485758.690035394, 6070.750963243378,
     54821.18345352118, 9540.606633304236, -2710.55326746645, 1405.483844121726, 22.5},
    {-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
     2351.343141331292, 1.58060784298199, 8.77738589078284, 0.37238884252424, 7.45},
};

constexpr double kToDegreesThresholds[6] = {12890594.86, 8362377.87, 5591021.0, 3481989.83, 1678043.12, 0.0};
constexpr double kToDegrees[6][10] = {
    {1.410526172116255e-08, 8.98305509648872e-06, -1.9939833816331, 200.9824383106796, -187.2403703815547,
     91.6087516669843, -23.38765649603339, 2.57121317296198, -0.03801003308653, 17337981.2},
    {-7.435856389565537e-09, 8.983055097726239e-06, -0.78625201886289, 96.32687599759846, -1.85204757529826,
     -59.36935905485877, 47.40033549296737, -16.50741931063887, 2.28786674699375, 10260144.86},
    {-3.030883460898826e-08, 8.98305509983578e-06, 0.30071316287616, 59.74293618442277, 7.357984074871,
     -25.38371002664745, 13.45380521110908, -3.29883767235584, 0.32710905363475, 6856817.37},
    {-1.981981304930552e-08, 8.983055099779535e-06, 0.03278182852591, 40.31678527705744, 0.65659298677277,
     -4.44255534477492, 0.85341911805263, 0.12923347998204, -0.04625736007561, 4482777.06},
    {3.09191371068437e-09, 8.983055096812155e-06, 6.995724062e-05, 23.10934304144901, -0.00023663490511,
     -0.6321817810242, -0.00663494467273, 0.03430082397953, -0.00466043876332, 2555164.4},
    {2.890871144776878e-09, 8.983055095805407e-06, -3.068298e-08, 7.47137025468032, -3.53937994e-06, -0.02145144861037,
     -1.234426596e-05, 0.00010322952773, -3.23890364e-06, 826088.5},
};

// Returns the first row whose bound lies strictly below m: 60 is not above 60 but is above 45, so
// it gives 2. Zero and NaN fall through to 5.
int band(const double* thresholds, double m) {
    for (int i = 0; i < 6; ++i)
        if (m > thresholds[i]) return i;
    return 5;
}

double clampMercator(double v) {
    if (v > kMercatorLimit) return kMercatorLimit;
    if (v < -kMercatorLimit) return -kMercatorLimit;
    return v;
}

// NaN fails the range test too and gives 0. An input of 3e9 becomes 3000000000 - 4294967296 =
// -1294967296.
int32_t truncI32(double v) {
    // Out-of-range values wrap the way a 64-bit truncation then a 32-bit narrowing does.
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return int32_t(uint32_t(uint64_t(int64_t(v))));
}

uint32_t truncU32(double v) {
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return uint32_t(uint64_t(int64_t(v)));
}

// x1, y1 and t1 are the reference that distance and elapsed time are measured from; x2 and y2 wait
// to replace it; r is the generator's last value.
struct OffsetState {
    uint32_t t1 = 0, t2 = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double f = 0;
    double r = 0;
};
// Shared by every OffsetGpsCoord call without a lock, so calls must not overlap, and a result
// depends on the calls before it.
OffsetState g_offset;

}  // namespace

// Works on absolute values and puts the signs back. Longitude 116 with the last kToMercator row
// gives x of about 12913201.44. Inputs are read before out is written, so both may be one object.
void EvalMercatorBand(_VDPoint& out, const _VDPoint& in, const double* c) {
    double a = in.x, b = in.y;
    double x = c[0] + c[1] * std::fabs(a);
    double t = std::fabs(b) / c[9];
    double y = c[2] + c[3] * t + c[4] * t * t + c[5] * t * t * t + c[6] * t * t * t * t + c[7] * t * t * t * t * t +
               c[8] * t * t * t * t * t * t;
    out.x = a < 0 ? -x : x;
    out.y = b < 0 ? -y : y;
}

// Latitude 39.9 exceeds 30 but not 45, so it uses row 3. m only picks the row; the point itself is
// evaluated unchanged.
void LatLonToMercator(_VDPoint& out, const _VDPoint& lonLat) {
    double m = std::fabs(lonLat.y);
    if (m < 1e-7) m = 1e-7;
    EvalMercatorBand(out, lonLat, kToMercator[band(kToMercatorThresholds, m)]);
}

void MercatorToLatLon(_VDPoint& out, const _VDPoint& xy) {
    _VDPoint in{clampMercator(xy.x), xy.y};
    if (in.y >= 0 && in.y < 1e-6)
        in.y = 1e-6;
    else if (in.y < 0 && in.y > -1e-6)
        in.y = -1e-6;
    in.y = clampMercator(in.y);
    EvalMercatorBand(out, in, kToDegrees[band(kToDegreesThresholds, std::fabs(in.y))]);
}

// Goes to polar form, ripples the radius by at most 2e-5 and the angle by at most 3e-6, then
// returns with a fixed shift. Each ripple repeats every 360 / 3000 = 0.12 input units.
int PolarOffsetTransform(const _VDPoint& in, _VDPoint* out) {
    if (!out) return 0;
    const double k = 0.0174532925194;
    double x = in.x, y = in.y;
    double r = std::sqrt(x * x + y * y) + 2e-5 * std::sin(y * 3000 * k);
    double theta = std::atan2(y, x) + 3e-6 * std::cos(x * 3000 * k);
    out->x = r * std::cos(theta) + 0.0065;
    out->y = r * std::sin(theta) + 0.006;
    return 1;
}

// Power series up to a^11 on 0 to pi: 4 is reduced to 0.8584 with the sign flipped, giving about
// -0.7568. Near pi the error reaches about 0.00045, so std::sin would give different offsets.
double SeriesSin(double a) {
    bool negative = a < 0;
    if (negative) a = -a;
    a = a - std::trunc(a / 6.28318530717959) * 6.28318530717959;
    if (a > 3.141592653589793) {
        a = a - 3.141592653589793;
        negative = !negative;
    }
    double a2 = a * a;
    double a3 = a2 * a, a5 = a3 * a2, a7 = a5 * a2, a9 = a7 * a2, a11 = a9 * a2;
    double s = a - 0.166666666666667 * a3 + 0.00833333333333333 * a5 - 0.000198412698412698 * a7 +
               2.75573192239859e-6 * a9 - 2.50521083854417e-8 * a11;
    return negative ? -s : s;
}

// x and y are degrees from longitude 105, latitude 35, where the result is 300; it is a length in
// the unit of N in OffsetGpsCoord.
double OffsetGpsDeltaX(double x, double y) {
    const double f = 0.6667;
    return 300 + x + 2 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::sqrt(x * x)) +
           f * (20 * SeriesSin(18.849555921538762 * x) + 20 * SeriesSin(6.283185307179588 * x)) +
           f * (20 * SeriesSin(3.141592653589794 * x) + 40 * SeriesSin(1.047197551196598 * x)) +
           f * (150 * SeriesSin(0.2617993877991495 * x) + 300 * SeriesSin(0.1047197551196598 * x));
}

double OffsetGpsDeltaY(double x, double y) {
    const double f = 0.6667;
    return -100 + 2 * x + 3 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::sqrt(x * x)) +
           f * (20 * SeriesSin(18.849555921538762 * x) + 20 * SeriesSin(6.283185307179588 * x)) +
           f * (20 * SeriesSin(3.141592653589794 * y) + 40 * SeriesSin(1.047197551196598 * y)) +
           f * (160 * SeriesSin(0.2617993877991495 * y) + 320 * SeriesSin(0.1047197551196598 * y));
}

// Coordinates are in 1/3686400 degree, so 105 degrees is 387072000. A call with flag 0 seeds the
// state and returns the position unshifted; other calls shift it. The range refusal comes before
// any state changes.
int OffsetGpsCoord(int flag, uint32_t lng, uint32_t lat, int32_t height, uint32_t /*week*/, uint32_t time,
                   uint32_t* outLng, uint32_t* outLat) {
    const double k = 0.0174532925199433;
    auto refuse = [&] {
        if (outLng) *outLng = 0;
        if (outLat) *outLat = 0;
        return kOffsetGpsRefused;
    };
    double L = lng / 3686400.0, B = lat / 3686400.0;
    if (height > 5000 || L < 72.004 || L > 137.8347 || B < 0.8293 || B > 55.8271) return refuse();
    OffsetState& s = g_offset;
    if (flag == 0) {
        s.t1 = s.t2 = time;
        s.r = time == 0 ? 0.3 : time - 0.357 * truncI32(time / 0.357);
        s.x1 = s.x2 = lng;
        s.y1 = s.y2 = lat;
        s.f = 3;
        if (outLng) *outLng = lng;
        if (outLat) *outLat = lat;
        return 0;
    }
    s.t2 = time;
    // Unsigned subtraction survives a wrap of the counter: t1 4294967000 and time 704 differ by
    // 1000, so dt is 1.
    double dt = double(uint32_t(time - s.t1)) / 1000.0;
    if (dt == 0) {
        s.t1 = time;
        s.f = s.f + 3;
        s.x1 = s.x2;
        s.y1 = s.y2;
    } else if (dt > 120) {
        // The distance check runs only while f is exactly 3. A dt above 0 and up to 120 leaves the
        // reference as it is.
        if (s.f == 3) {
            s.f = 0;
            s.x2 = lng;
            s.y2 = lat;
            double dx = lng - s.x1, dy = lat - s.y1;
            // Refusing here keeps the old reference but leaves f at 0 and the new position in x2
            // and y2; if the next call's dt is above 120, that position becomes the reference.
            if (std::sqrt(dx * dx + dy * dy) / dt > 3185) return refuse();
            s.t1 = time;
            s.x1 = lng;
            s.y1 = lat;
            s.f = 3;
        } else {
            s.t1 = time;
            s.x1 = s.x2;
            s.y1 = s.y2;
            s.f = s.f + 3;
        }
    }
    double dx = OffsetGpsDeltaX(L - 105, B - 35);
    double dy = OffsetGpsDeltaY(L - 105, B - 35);
    auto step = [&] {
        double v = s.r * 314159269 + 453806245;
        // Takes v modulo 2 and halves it: 5.5 gives 0.75. An r from 0 to below 1 stays in that
        // range.
        s.r = (v - 2 * double(truncI32(v / 2))) / 2;
        return s.r;
    };
    // Longitude draws first; swapping or skipping a draw changes this and later results.
    double r1 = step();
    double r2 = step();
    double sb = SeriesSin(B * k);
    double w = 1 - 0.00669342 * sb * sb;
    double N = 6378245 / std::sqrt(w);
    // N is the east-west radius of curvature, M the north-south one; 6335552.7273521 is 6378245 *
    // (1 - 0.00669342).
    double M = 6335552.7273521 / (w * std::sqrt(w));
    double e = height * 0.001 + SeriesSin(time * k);
    // Dividing by the parallel's radius, N * cos(B), turns the length into an angle, which is then
    // scaled back to 1/3686400 degree.
    double outL = (L + (dx + e + r1) * 180 / (N * std::cos(B * k) * 3.1415926)) * 3686400;
    double outB = (B + (dy + e + r2) * 180 / (M * 3.1415926)) * 3686400;
    if (outLng) *outLng = truncU32(outL);
    if (outLat) *outLat = truncU32(outB);
    return 0;
}

}  // namespace zazengine
