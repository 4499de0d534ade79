// The software renderer's scaling, worked out once per row and column instead of per pixel.
#include "platform/display/window_scaling.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sv {
namespace {

constexpr int one = 128;  // the filter's weights are 7-bit fractions

}  // namespace

// The filter steps through the intermediate picture in 16.16 fixed point from the centre of the
// first pixel (rounded as the renderer rounds it); before the first pixel and past the next to last
// it reads the edge pixel alone. The intermediate's pixels are whole screen pixels.
std::vector<PictureScaler::Tap> PictureScaler::taps(int screenSide, int intermediateSide, int rectangleSide) {
  const int factor = intermediateSide / screenSide;
  const std::int64_t step =
      (static_cast<std::uint32_t>(intermediateSide) << 16) / static_cast<std::uint32_t>(rectangleSide);
  const std::int64_t start = ((step + 1) >> 1) - (1 << 15);
  std::vector<Tap> taps(static_cast<std::size_t>(rectangleSide));
  for (int i = 0; i < rectangleSide; ++i) {
    const std::int64_t position = start + i * step;
    int index = 0, weight = 0;
    if (position >= 0) {
      index = static_cast<int>(position >> 16);
      if (index > intermediateSide - 2) {
        index = intermediateSide - 1;
      } else {
        weight = static_cast<int>((position >> 9) & (one - 1));
      }
    }
    Tap& tap = taps[static_cast<std::size_t>(i)];
    tap.first = index / factor;
    tap.second = weight ? (index + 1) / factor : tap.first;
    tap.weight = tap.second == tap.first ? 0 : weight;  // one screen pixel twice: the weight cannot matter
  }
  return taps;
}

void PictureScaler::prepare(Size screen, Size intermediate, Size rectangle) {
  if (screen.width == screen_.width && screen.height == screen_.height && intermediate.width == intermediate_.width &&
      intermediate.height == intermediate_.height && rectangle.width == rectangle_.width &&
      rectangle.height == rectangle_.height) {
    return;
  }
  screen_ = screen;
  intermediate_ = intermediate;
  rectangle_ = rectangle;
  rows_.clear();
  columnFirst_.clear();
  unweighted_.clear();
  weighted_.clear();
  if (screen.width <= 0 || screen.height <= 0 || intermediate.width < screen.width ||
      intermediate.height < screen.height || rectangle.width <= 0 || rectangle.height <= 0) {
    return;
  }
  rows_ = taps(screen.height, intermediate.height, rectangle.height);
  const std::vector<Tap> columns = taps(screen.width, intermediate.width, rectangle.width);
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const Tap& tap = columns[x];
    const auto first = static_cast<std::uint32_t>(tap.first);
    if (tap.weight == 0) {
      unweighted_.push_back({static_cast<std::uint32_t>(x), first});
    } else {
      weighted_.push_back(
          {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(tap.first),
           static_cast<std::uint32_t>(tap.weight) << 16 | static_cast<std::uint32_t>(one - tap.weight)});
    }
  }
  if (weighted_.empty()) {
    for (const Column& column : unweighted_) columnFirst_.push_back(column.first);
    unweighted_.clear();
  }
  const auto width = static_cast<std::size_t>(screen.width);
  wide_.assign(4 * width, 0);
  blended_.assign(width, 0);
}

void PictureScaler::scale(const std::uint32_t* screen, std::uint32_t* out, int pitch) {
  const std::size_t width = static_cast<std::size_t>(screen_.width);
  const std::size_t rowBytes = static_cast<std::size_t>(rectangle_.width) * sizeof(std::uint32_t);
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    std::uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * pitch;
    const Tap vertical = rows_[y];
    // Neighbouring rows that read the same screen rows alike are the same row.
    if (y > 0 && vertical == rows_[y - 1]) {
      std::memcpy(row, row - pitch, rowBytes);
      continue;
    }
    const std::uint32_t* upper = screen + static_cast<std::size_t>(vertical.first) * width;
    const std::uint32_t* blended = upper;  // one screen row alone is itself
    if (vertical.weight != 0 || !weighted_.empty()) {
      // The vertical step, component by component (the compiler makes these loops wide).
      const auto* upperBytes = reinterpret_cast<const unsigned char*>(upper);
      const auto* lowerBytes =
          reinterpret_cast<const unsigned char*>(screen + static_cast<std::size_t>(vertical.second) * width);
      const auto upperWeight = static_cast<std::uint16_t>(one - vertical.weight);
      const auto lowerWeight = static_cast<std::uint16_t>(vertical.weight);
      std::uint16_t* wide = wide_.data();
      for (std::size_t i = 0; i < 4 * width; ++i) {
        wide[i] = static_cast<std::uint16_t>(upperBytes[i] * upperWeight + lowerBytes[i] * lowerWeight);
      }
      auto* blendedBytes = reinterpret_cast<unsigned char*>(blended_.data());
      for (std::size_t i = 0; i < 4 * width; ++i) blendedBytes[i] = static_cast<unsigned char>(wide[i] >> 7);
      blended = blended_.data();
    }
    for (std::size_t x = 0; x < columnFirst_.size(); ++x) row[x] = blended[columnFirst_[x]];
    for (const Column& column : unweighted_) row[column.x] = blended[column.first];
    if (weighted_.empty()) continue;
    if (loops_ == Loops::plain) {
      filterAcrossPlain(row);
    } else {
      filterAcross(row);
    }
  }
}

// The horizontal step for the weighted columns, at the vertical step's full precision: each
// component weighted, summed, and both 7-bit fractions dropped at once.
void PictureScaler::filterAcrossPlain(std::uint32_t* row) const {
  for (const WeightedColumn& column : weighted_) {
    const std::uint16_t* left = &wide_[4 * column.first];
    const std::uint32_t leftWeight = column.weights & 0xFFFF, rightWeight = column.weights >> 16;
    auto* pixel = reinterpret_cast<unsigned char*>(row + column.x);
    for (int k = 0; k < 4; ++k) {
      pixel[k] = static_cast<unsigned char>((left[k] * leftWeight + left[k + 4] * rightWeight) >> 14);
    }
  }
}

void PictureScaler::filterAcross(std::uint32_t* row) const {
#if defined(__SSE2__)
  // Both pixels' four components in one load, paired up, and multiplied and summed pairwise; the
  // components (at most 255 * 128) and the weights fit the signed 16-bit lanes.
  const std::uint16_t* wide = wide_.data();
  for (const WeightedColumn& column : weighted_) {
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wide + 4 * column.first));
    const __m128i paired = _mm_unpacklo_epi16(both, _mm_unpackhi_epi64(both, both));
    const __m128i sums = _mm_madd_epi16(paired, _mm_set1_epi32(static_cast<int>(column.weights)));
    const __m128i components = _mm_srli_epi32(sums, 14);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(components, components), components);
    const int pixel = _mm_cvtsi128_si32(bytes);
    std::memcpy(row + column.x, &pixel, sizeof pixel);
  }
#else
  filterAcrossPlain(row);
#endif
}

}  // namespace sv
